#!/usr/bin/env bash
# Redraws two of the pictures in docs/, main-window.png and about-box.png,
# with the offscreen platform (tests/screenshot_test.cpp). The other three,
# file-dialog.png, message-box.png and window-during-erase.png, were taken by
# hand from a running program; this script leaves them as they are. The
# pictures of a transfer, of Stop and of each message that says what to do
# come from scripts/window-pictures.sh (Xvfb and a real mouse).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${ZORVAN_SHOT_BUILD:-$root/build-shots}"
"$root/scripts/setup.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZORVAN_BENCH=OFF
cmake --build "$build" --target screenshot_test
QT_QPA_PLATFORM=offscreen ZORVAN_SCREENSHOT_DIR="$root/docs" "$build/tests/screenshot_test"
echo "main-window.png and about-box.png written to $root/docs"
