#!/usr/bin/env bash
# Installs the outside baselines some benchmarks compare against (not needed to
# build, run or test ShoalMark): R's kohonen package for bench_train, pandas
# for the CSV reading benchmark, OpenBLAS for the matrix-product limit of the
# winner scan and training (bench_winners, bench_train; reconfigure the build
# afterwards so that CMake finds it), Open MPI for the scaling benchmark.
set -euo pipefail
packages=(r-cran-kohonen python3-pandas libopenblas-dev openmpi-bin libopenmpi-dev)
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${packages[@]}"
