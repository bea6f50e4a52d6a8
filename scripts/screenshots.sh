#!/usr/bin/env bash
# Takes the README screenshots of the three pages ("Data sets", "Mapping",
# "Visualization") from the real program under Xvfb, on the bundled examples:
# the end-to-end test's disabled case builds the main window, loads the
# examples through its commands, maps automatically, renders, and grabs each
# page; another one grabs the first window scripts/run.sh opens (the bundled
# iris session). The pictures go to docs/screenshots/.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${SHOALMARK_BUILD_DIR:-$root/build}"
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release
fi
cmake --build "$build" --target gui_test_EndToEnd -j"$(nproc)"

rm -rf "$build/screenshots"
(cd "$build/tests" && xvfb-run -a -s "-screen 0 1280x1024x24" ./gui_test_EndToEnd \
  --gtest_also_run_disabled_tests --gtest_filter='EndToEnd.DISABLED_Screenshots:EndToEnd.DISABLED_FirstRunScreenshot' > "$build/screenshots.log" 2>&1) || {
  echo "taking the screenshots failed; see $build/screenshots.log" >&2
  exit 1
}
mkdir -p "$root/docs/screenshots"
for page in first-run datasets mapping visualization; do
  cp "$build/screenshots/$page.png" "$root/docs/screenshots/$page.png"
done
ls -l "$root/docs/screenshots"
