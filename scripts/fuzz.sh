#!/usr/bin/env bash
# Builds one libFuzzer target with clang and runs it for a number of seconds.
#   scripts/fuzz.sh <target> <seconds> [extra libFuzzer options...]
# The build goes to ${SHOALMARK_FUZZ_BUILD_DIR:-build-fuzz} (relative to the source root
# unless absolute). The run starts from a copy of fuzz/corpus/<target> merged with
# fuzz/regressions/<target>, so the checked-in seeds are never modified; new inputs and
# crash files land in the build directory. Exits non-zero when the target crashes,
# leaks, hangs or runs out of memory.
set -euo pipefail
if [ $# -lt 2 ]; then
  echo "usage: $0 <target> <seconds> [libFuzzer options...]" >&2
  exit 2
fi
target="$1"
seconds="$2"
shift 2
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${SHOALMARK_FUZZ_BUILD_DIR:-build-fuzz}"
case "$build" in
  /*) ;;
  *) build="$root/$build" ;;
esac

CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DSHOALMARK_FUZZ=ON -DSHOALMARK_GUI=OFF -DSHOALMARK_TESTS=OFF -DSHOALMARK_BENCH=OFF >/dev/null
cmake --build "$build" --target "$target" -j"${SHOALMARK_FUZZ_JOBS:-4}"

work="$build/fuzz-run/$target"
corpus="$work/corpus"
artifacts="$work/artifacts"
mkdir -p "$corpus" "$artifacts"
for seeds in "$root/fuzz/corpus/$target" "$root/fuzz/regressions/$target"; do
  if [ -d "$seeds" ]; then
    find "$seeds" -maxdepth 1 -type f -exec cp -f {} "$corpus/" \;
  fi
done

# Known leaks inside system libraries (see the file) are not the target's.
export LSAN_OPTIONS="suppressions=$root/fuzz/lsan.supp:print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"

# The regressions first, one by one, so a known finding fails loudly.
if [ -d "$root/fuzz/regressions/$target" ] && [ -n "$(ls -A "$root/fuzz/regressions/$target" 2>/dev/null)" ]; then
  "$build/fuzz/$target" -rss_limit_mb="${SHOALMARK_FUZZ_RSS_MB:-2048}" -timeout=10 \
    "$root/fuzz/regressions/$target"/*
fi

exec "$build/fuzz/$target" "$corpus" \
  -max_total_time="$seconds" \
  -max_len="${SHOALMARK_FUZZ_MAX_LEN:-4096}" \
  -rss_limit_mb="${SHOALMARK_FUZZ_RSS_MB:-2048}" \
  -timeout=10 \
  -print_final_stats=1 \
  -artifact_prefix="$artifacts/" \
  "$@"
