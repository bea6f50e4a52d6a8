#!/usr/bin/env bash
# Installs the outside baselines some benchmarks compare against (not needed to
# build, run or test ShoalMark): R's kohonen package for bench_train, pandas
# for the CSV reading benchmark.
set -euo pipefail
packages=(r-cran-kohonen python3-pandas)
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${packages[@]}"
