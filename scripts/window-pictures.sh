#!/usr/bin/env bash
# Pictures of the window as an operator sees it, taken on a virtual X display
# (Xvfb) with a real mouse (xdotool) against the simulated handheld:
#   window-transfer.png         during a firmware download: phase, bar, Stop
#   window-stopped.png          the same download after Stop
#   exchange-done.png           a firmware download that went through
#   message-no-answer.png       a handheld that did not answer, and what to do
#   message-unmapped-port.png   COM1 without a link: what it means, the command
#   message-missing-data-file.png  a data file not in the data folder
#   message-empty-file-box.png  Start with an empty file box
#   message-missing-map.png     an image without its symbol map
# Usage: scripts/window-pictures.sh [OUTPUT_FOLDER]   (default: docs/)
# Needs zorvan and handheld-sim built in $ZORVAN_SHOT_BUILD (default build/),
# Xvfb, xdotool and ImageMagick's import and convert.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${ZORVAN_SHOT_BUILD:-$root/build}"
out="$(realpath -m "${1:-$root/docs}")"
zorvan="$build/zorvan"
sim="$build/sim/handheld-sim"
for tool in Xvfb xdotool import convert; do
  command -v "$tool" >/dev/null || { echo "window-pictures: $tool is missing" >&2; exit 1; }
done
[ -x "$zorvan" ] && [ -x "$sim" ] || { echo "window-pictures: build zorvan and handheld-sim first" >&2; exit 1; }

work="$(mktemp -d)"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# A private display, settings, history and data folder.
display=":$((90 + RANDOM % 100))"
Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp -br >/dev/null 2>&1 &
pids+=($!)
export DISPLAY="$display"
export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_STATE_HOME="$work/state"
export XDG_DATA_HOME="$work/data" XDG_RUNTIME_DIR="$work/run"
mkdir -p "$HOME" "$XDG_CONFIG_HOME/zorvan/dosdevices" "$XDG_RUNTIME_DIR" "$work/app" "$work/hand" \
  "$work/fw/empty"
chmod 700 "$XDG_RUNTIME_DIR"
for _ in $(seq 100); do xdotool getmouselocation >/dev/null 2>&1 && break; sleep 0.1; done

# Firmware images: a long one to watch, a short one that goes through, one
# without its map.
head -c 200000 /dev/urandom >"$work/fw/main.bin"
head -c 20000 /dev/urandom >"$work/fw/small.bin"
head -c 2000 /dev/urandom >"$work/fw/nomap.bin"
for map in main small; do printf '00050000 T _reset\n0003f0c8 T _start\n' >"$work/fw/$map.nm"; done

# Settings for the next window: the port's index (0 is COM1) and the image.
settings() {
  cat >"$XDG_CONFIG_HOME/zorvan/registry.reg" <<EOF
REGEDIT4

[HKEY_USERS\\.DEFAULT\\Software\\kelmit]
"PORT"=dword:0000000$1
"FILENAME"="$2"
"DATADIR"="$work/app"
EOF
}

handheld() {
  "$sim" --link "$XDG_CONFIG_HOME/zorvan/dosdevices/com1" --once "$@" >"$work/sim.log" 2>&1 &
  sim_pid=$!
  pids+=("$sim_pid")
  for _ in $(seq 100); do [ -L "$XDG_CONFIG_HOME/zorvan/dosdevices/com1" ] && return; sleep 0.1; done
  echo "window-pictures: the simulated handheld did not start" >&2
  cat "$work/sim.log" >&2
  exit 1
}

# The pictures are of the Chinese window, whatever this machine's locale.
title='手持机与计算机的通讯程序 '
open_window() {
  "$zorvan" --lang zh >"$work/zorvan.log" 2>&1 &
  window_pid=$!
  pids+=("$window_pid")
  wid="$(xdotool search --sync --pid "$window_pid" --name "^$title\$" | head -1)"
  sleep 1  # the first paint
  eval "$(xdotool getwindowgeometry --shell "$wid")"  # WIDTH, HEIGHT
}

# Clicks at a point given in the template's dialog units (315 x 230).
click_du() {
  xdotool mousemove --window "$wid" $(($1 * WIDTH / 315)) $(($2 * HEIGHT / 230)) click 1
}
start() { click_du 269 164; }
stop() { click_du 269 214; }

window_picture() { import -window "$wid" "$out/$1"; }
# The window with the box over it: the screen without its empty border.
screen_picture() { import -window root "$work/screen.png" && convert "$work/screen.png" -trim +repage "$out/$1"; }

close_window() {
  xdotool key --window "$wid" Escape 2>/dev/null || true
  click_du 269 186 2>/dev/null || true  # Exit
  for _ in $(seq 50); do kill -0 "$window_pid" 2>/dev/null || break; sleep 0.1; done
  kill "$window_pid" 2>/dev/null || true
  [ -z "$sim_pid" ] || kill "$sim_pid" 2>/dev/null || true
  rm -f "$XDG_CONFIG_HOME/zorvan/dosdevices/com1"
}

wait_handheld() { for _ in $(seq "${1:-300}"); do kill -0 "$sim_pid" 2>/dev/null || return 0; sleep 0.1; done; }

mkdir -p "$out"

# 1. A download to watch, then stopped.
settings 0 "$work/fw/main.bin"
handheld --mode '$' --line-rate
open_window
start
sleep 9  # four sectors erased, then blocks going out
window_picture window-transfer.png
stop
sleep 4
window_picture window-stopped.png
close_window

# 2. A download that goes through.
settings 0 "$work/fw/small.bin"
handheld --mode '$' --line-rate
open_window
start
wait_handheld 600
sleep 1
window_picture exchange-done.png
close_window

# 3. No answer on a mapped port, then on COM3, which no link maps.
settings 0 "$work/fw/main.bin"
handheld --silent
open_window
start
sleep 1
window_picture message-no-answer.png
close_window
# COM1 without its link is /dev/ttyS0, which opens on many PCs with nothing
# behind it (where it does not, the box says so instead).
settings 0 "$work/fw/main.bin"
sim_pid=""
open_window
start
sleep 1
if xdotool search --name '^错误$' >/dev/null 2>&1; then
  screen_picture message-unmapped-port.png
  xdotool key Return
else
  window_picture message-unmapped-port.png
fi
close_window

# 4. A data file the handheld asks for that is not in the data folder.
settings 0 "$work/fw/main.bin"
handheld --mode '#' --folder "$work/hand" --name order.dat
open_window
start
sleep 1
window_picture message-missing-data-file.png
close_window

# 5. Firmware asked for with an empty file box, and an image without its map.
settings 0 ""
handheld --mode '$'
open_window
start
xdotool search --sync --name '^错误$' >/dev/null
sleep 1
screen_picture message-empty-file-box.png
xdotool key Return
close_window
settings 0 "$work/fw/nomap.bin"
handheld --mode '$'
open_window
start
xdotool search --sync --name '^错误$' >/dev/null
sleep 1
screen_picture message-missing-map.png
xdotool key Return
close_window

echo "pictures written to $out"
