#!/usr/bin/env bash
# Installs every Debian 12 package ShoalMark needs to build, test and run.
# Skips apt entirely when everything is already there.
set -euo pipefail
packages=(
  build-essential cmake pkg-config
  qtbase5-dev libqt5opengl5-dev
  libvtk9-dev libvtk9-qt-dev
  zlib1g-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth libgl1-mesa-dri libegl-dev libegl-mesa0
  clang libclang-rt-14-dev
  libfast-float-dev
  libtbb-dev
  python3-dev pybind11-dev python3-numpy python3-pandas python3-pytest
  openmpi-bin libopenmpi-dev
  gzip
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi
echo "Installing: ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
