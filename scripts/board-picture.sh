#!/usr/bin/env bash
# Draws docs/station-board.png: the station board (zorvan --stations) under
# Xvfb with five simulated handhelds, its Start all button pressed with the
# mouse (xdotool), the picture taken while the stations work: COM1 loading
# firmware (the image's short SHA-256 beside its path), COM2 sending a data
# file, COM3 done receiving one, COM4 failed (its handheld reports a check
# error), COM5 lost (its handheld hangs up).
#
#   scripts/board-picture.sh [BUILD_DIR]   (default: build, already built)
#
# Needs Xvfb, xdotool and ImageMagick's import (scripts/setup.sh --pictures
# installs them; the tests do not need them).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
zorvan="$build/zorvan"
sim="$build/sim/handheld-sim"
for tool in Xvfb xdotool import; do
  command -v "$tool" >/dev/null || {
    echo "board-picture: $tool is missing (scripts/setup.sh --pictures)" >&2
    exit 1
  }
done
display="${BOARD_PICTURE_DISPLAY:-:97}"
# Where Start all sits in the board's window, pixels from its top left.
start_all_x=${START_ALL_X:-130}
start_all_y=${START_ALL_Y:-73}
# How long the stations work before the picture, seconds.
settle_s=6

work="$(mktemp -d /tmp/zorvan-board-XXXXXX)"
pids=()
cleanup() {
  # The board first (it stops its stations), the display and the handhelds
  # after it.
  local i
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    kill "${pids[i]}" 2>/dev/null || true
    wait "${pids[i]}" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT

export XDG_CONFIG_HOME="$work/config" XDG_STATE_HOME="$work/state" XDG_RUNTIME_DIR="$work/run"
mkdir -p "$work/config/zorvan/dosdevices" "$work/run" "$work/data" "$work/hand"
chmod 700 "$work/run"
python3 - "$work" <<'PY'
import os, sys, random
work = sys.argv[1]
rng = random.Random(11)
open(os.path.join(work, "main.bin"), "wb").write(bytes(rng.randrange(256) for _ in range(40000)))
open(os.path.join(work, "main.nm"), "w").write("00050000 T _reset\n0005000c T _start\n")
open(os.path.join(work, "data", "order.dat"), "wb").write(bytes(rng.randrange(256) for _ in range(60000)))
open(os.path.join(work, "data", "bad.dat"), "wb").write(bytes(rng.randrange(256) for _ in range(3000)))
open(os.path.join(work, "hand", "stock.dat"), "wb").write(b"item,count\r\n" * 300)
PY
# A generous answer grace (GRACE, 250 ms): five handhelds simulated on the
# same machine as the board may answer late.
printf 'REGEDIT4\n\n[HKEY_USERS\\.DEFAULT\\Software\\kelmit]\n"DATADIR"="%s"\n"GRACE"=dword:000000fa\n\n[HKEY_USERS\\.DEFAULT\\Software\\kelmit\\Stations]\n"PORTS"="COM1;COM2;COM3;COM4;COM5"\n"IMAGE"="%s"\n"SERVE"=dword:00000000\n' \
  "$work/data" "$work/main.bin" > "$work/config/zorvan/registry.reg"

handheld() {  # n, then handheld-sim options
  local n="$1"; shift
  "$sim" --link "$work/config/zorvan/dosdevices/com$n" --line-rate --folder "$work/hand" "$@" \
    > /dev/null 2>&1 &
  pids+=($!)
}
handheld 1 --mode '$'
handheld 2 --mode '#' --name order.dat
handheld 3 --mode '%' --name stock.dat
handheld 4 --mode '#' --name bad.dat --fail 'ack@1=14'
handheld 5 --mode '#' --name order.dat --drop-after 4000

Xvfb "$display" -screen 0 1280x800x24 -nolisten tcp > /dev/null 2>&1 &
pids+=($!)
export DISPLAY="$display"
for _ in $(seq 50); do xdotool getmouselocation > /dev/null 2>&1 && break; sleep 0.1; done

"$zorvan" --stations --lang zh &
pids+=($!)
window="$(xdotool search --sync --name '手持机通讯站点' | head -1)"
sleep 1
if [ -n "${BOARD_PICTURE_BEFORE:-}" ]; then import -window "$window" "$BOARD_PICTURE_BEFORE"; fi
xdotool mousemove --window "$window" "$start_all_x" "$start_all_y" click 1
sleep "$settle_s"
import -window "$window" "$root/docs/station-board.png"
echo "written: $root/docs/station-board.png"
