#!/usr/bin/env bash
# shoalmark-batch train and winners under mpirun with 1 to 4 processes write
# the bytes one process writes (codebook and winners, to a file and to
# standard output), for CSV and native data.
# Usage: mpi_same_results.sh SHOALMARK_BATCH MPIEXEC
set -euo pipefail
batch="$1"
mpiexec="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"
# 3,001 tuples of 4 components from a fixed generator, clustered.
awk 'BEGIN { s = 7; print "a,b,c,d";
  for (i = 0; i < 3001; i++) { line = "";
    for (c = 0; c < 4; c++) { s = (s * 1103515245 + 12345) % 2147483648;
      line = line (c ? "," : "") sprintf("%.4f", (i % 5) + s / 2147483648.0) }
    print line } }' > data.csv
"$batch" convert data.csv data.sm > /dev/null
run() { "$mpiexec" --oversubscribe -n "$@"; }
export OMPI_ALLOW_RUN_AS_ROOT=1 OMPI_ALLOW_RUN_AS_ROOT_CONFIRM=1 OMPI_MCA_rmaps_base_oversubscribe=1
# Open MPI's components stay loaded at the end, so that a leak checker (the
# sanitizer build) can still name the component a leak of Open MPI's comes from.
export OMPI_MCA_mca_base_component_disable_dlclose=1
for data in data.csv data.sm; do
  "$batch" train "$data" -W 6 -H 5 --epochs 6 -o one.sm > one.txt
  "$batch" winners one.sm "$data" -o one.csv > /dev/null
  for k in 1 2 3 4; do
    run "$k" "$batch" train "$data" -W 6 -H 5 --epochs 6 -o "k$k.sm" > "k$k.txt"
    cmp one.sm "k$k.sm" || { echo "$data: the map of $k processes differs"; exit 1; }
    cmp one.txt "k$k.txt" || { echo "$data: the errors of $k processes differ"; exit 1; }
    run "$k" "$batch" winners one.sm "$data" -o "k$k.csv" > /dev/null
    cmp one.csv "k$k.csv" || { echo "$data: the winners of $k processes differ"; exit 1; }
    # Rank 0 alone writes to standard output: the table once, nothing else.
    run "$k" "$batch" winners one.sm "$data" -o - 2> /dev/null > "k$k-out.csv"
    cmp one.csv "k$k-out.csv" || { echo "$data: winners -o - of $k processes differ"; exit 1; }
  done
done
echo "1 passed, 0 failed"
