#!/usr/bin/env bash
# Installs what is missing, builds, and starts ShoalMark in a working directory
# laid out the way the program expects: build/run/work (with fishT.png) beside
# build/run/data, build/run/settings and build/run/sessions, which hold the
# bundled examples. Without arguments it opens the bundled iris session, whose
# data paths ("../data/...") hold from build/run/work and from the session's
# own folder alike; arguments go to the program instead (files to open,
# --help, "--" for an empty window, Qt's own options such as -style fusion).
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
mkdir -p "$run/work" "$run/data" "$run/settings" "$run/sessions"
# Examples are copied without replacing what the user saved there.
cp -n "$root"/examples/data/* "$run/data/" 2>/dev/null || true
cp -n "$root"/examples/settings/* "$run/settings/" 2>/dev/null || true
cp -n "$root"/examples/sessions/* "$run/sessions/" 2>/dev/null || true
if [ -f "$root/examples/fishT.png" ]; then
  cp -f "$root/examples/fishT.png" "$run/work/"
fi

case "${1:-}" in
  --help | -h | --version) exec "$build/shoalmark" "$1" ;; # no display needed
esac
if [ -z "${DISPLAY:-}" ]; then
  echo "No X display (DISPLAY is empty). Start ShoalMark from a desktop session, or try:" >&2
  echo "  xvfb-run -a -s \"-screen 0 1280x1024x24\" $0" >&2
  exit 1
fi
cd "$run/work"
if [ "$#" -eq 0 ]; then
  echo "Starting ShoalMark in $run/work on the bundled session ../sessions/iris.json;"
  echo "\"Add data set...\" (Ctrl+O) finds the other examples in ../data/, Help > Quick guide (F1) explains the pages."
  exec "$build/shoalmark" ../sessions/iris.json
fi
echo "Starting ShoalMark in $run/work with: $*"
exec "$build/shoalmark" "$@"
