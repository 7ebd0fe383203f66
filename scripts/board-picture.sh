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
build="$root/build"
cradles=""
for arg in "$@"; do
  case "$arg" in
    --cradles) cradles=1 ;;
    *) build="$arg" ;;
  esac
done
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
if [ -z "$cradles" ]; then
  stations='"PORTS"="COM1;COM2;COM3;COM4;COM5"\n"SERVE"=dword:00000000\n'
else
  stations='"PORTS"=""\n"SERVE"=dword:00000001\n"FOLLOWCRADLES"=dword:00000001\n'
fi
printf 'REGEDIT4\n\n[HKEY_USERS\\.DEFAULT\\Software\\kelmit]\n"DATADIR"="%s"\n"GRACE"=dword:000000fa\n\n[HKEY_USERS\\.DEFAULT\\Software\\kelmit\\Stations]\n"IMAGE"="%s"\n'"$stations" \
  "$work/data" "$work/main.bin" > "$work/config/zorvan/registry.reg"

handheld() {  # the link, then handheld-sim options
  local link="$1"; shift
  "$sim" --link "$link" --line-rate --folder "$work/hand" "$@" > /dev/null 2>&1 &
  pids+=($!)
}
# A cradle's entry as udev names it (ports 1.n), in the cradle folder.
entry() { echo "$work/serial/by-path/pci-0000:00:14.0-usb-0:1.$1:1.0-port0"; }
if [ -z "$cradles" ]; then
  com="$work/config/zorvan/dosdevices/com"
  handheld "${com}1" --mode '$'
  handheld "${com}2" --mode '#' --name order.dat
  handheld "${com}3" --mode '%' --name stock.dat
  handheld "${com}4" --mode '#' --name bad.dat --fail 'ack@1=14'
  handheld "${com}5" --mode '#' --name order.dat --drop-after 4000
  picture="$root/docs/station-board.png"
else
  mkdir -p "$work/serial/by-path" "$work/sys"
  export ZORVAN_CRADLE_DIR="$work/serial/by-path" ZORVAN_SYSFS_DIR="$work/sys"
  handheld "$(entry 1)" --mode '$' --away 1500
  handheld "$(entry 2)" --mode '#' --name order.dat --away 1500
  handheld "$(entry 3)" --mode '%' --name stock.dat --away 1500
  handheld "$(entry 4)" --mode '#' --name order.dat --away 1500
  picture="$root/docs/station-board-cradles.png"
fi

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
if [ -n "$cradles" ]; then
  # usb-1.3 is unplugged: its row greys while its station waits for it.
  rm "$(entry 3)"
  sleep 2
fi
import -window "$window" "$picture"
echo "written: $picture"
