#!/usr/bin/env bash
# Installs what is missing, builds, and starts ShoalMark in a working directory
# laid out the way the program expects: build/run/work (with fishT.png) beside
# build/run/data and build/run/settings, which hold the bundled examples.
# The program reads no options; any arguments go to Qt (e.g. -style fusion).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${SHOALMARK_BUILD_DIR:-$root/build}"
bash "$root/scripts/install-deps.sh"
bash "$root/scripts/build.sh"
if [ ! -x "$build/shoalmark" ]; then
  echo "The program was not built ($build/shoalmark is missing)." >&2
  exit 1
fi

run="$build/run"
mkdir -p "$run/work" "$run/data" "$run/settings"
# Examples are copied without replacing what the user saved there.
cp -n "$root"/examples/data/* "$run/data/" 2>/dev/null || true
cp -n "$root"/examples/settings/* "$run/settings/" 2>/dev/null || true
if [ -f "$root/examples/fishT.png" ]; then
  cp -f "$root/examples/fishT.png" "$run/work/"
fi

if [ -z "${DISPLAY:-}" ]; then
  echo "No X display (DISPLAY is empty). Start ShoalMark from a desktop session, or try:" >&2
  echo "  xvfb-run -a -s \"-screen 0 1280x1024x24\" $0" >&2
  exit 1
fi
cd "$run/work"
echo "Starting ShoalMark in $run/work; \"Add data set...\" (Ctrl+O) finds the examples in ../data/"
exec "$build/shoalmark" "$@"
