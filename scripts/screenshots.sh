#!/usr/bin/env bash
# Redraws the pictures in docs/ (main window and About box) with the offscreen
# platform.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${ZORVAN_SHOT_BUILD:-$root/build-shots}"
"$root/scripts/setup.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZORVAN_BENCH=OFF
cmake --build "$build" --target screenshot_test
QT_QPA_PLATFORM=offscreen ZORVAN_SCREENSHOT_DIR="$root/docs" "$build/tests/screenshot_test"
echo "Pictures written to $root/docs"
