#!/usr/bin/env bash
# The demo: builds zorvan, starts the simulated handheld on a pseudo-terminal
# mapped to COM1, and opens the window where there is a display (press Start)
# or runs one exchange headless where there is none.
#
#   scripts/demo.sh [--mode '$'|'#'|'%'] [--headless] [--adapter MS] [--network [KIND]]
#   scripts/demo.sh --stations N [--headless]
#
#   $  firmware download: a demo image and its symbol map are made for you
#   #  data file to the handheld: it asks for demo.dat from zorvan's folder
#   %  data file from the handheld: it sends upload.dat into zorvan's folder
#   --adapter MS  the handheld answers through a simulated USB serial adapter
#                 whose latency timer is MS milliseconds (1 and 16 are usual)
#   --network [rfc2217|socket]  the handheld's line is served by ser2net on
#                 loopback, as a cradle on a serial device server, and COM1
#                 stands for its URL (rfc2217 when KIND is not given)
#   --stations N  N handhelds at once (2 to 9) on COM1..COMN, taking turns at
#                 $, # and %: on the station board where there is a display
#                 (press Start all, 全部启动; tick Keep serving, 连续服务, and
#                 each handheld comes back 5 s after its exchange), else one
#                 headless command with a --port per handheld
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build"
mode='$'
headless=0
adapter=()
stations=0
network=
while [ $# -gt 0 ]; do
  case "$1" in
    --mode) mode="$2"; shift 2 ;;
    --headless) headless=1; shift ;;
    --adapter) adapter=(--adapter-latency "$2"); shift 2 ;;
    --stations) stations="$2"; shift 2 ;;
    --network)
      network=rfc2217; shift
      case "${1:-}" in rfc2217|socket) network="$1"; shift ;; esac ;;
    -h|--help) sed -n '2,21p' "$0"; exit 0 ;;
    *) echo "demo.sh: unknown option $1" >&2; exit 2 ;;
  esac
done

"$root/scripts/setup.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZORVAN_TESTS=OFF -DZORVAN_BENCH=OFF
cmake --build "$build" -j "$(nproc)"

zorvan="$build/zorvan"
sim="$build/sim/handheld-sim"
appdir="$(dirname "$zorvan")"
demo="$build/demo"
mkdir -p "$demo/config/zorvan/dosdevices" "$demo/handheld"
export XDG_CONFIG_HOME="$demo/config"

# A small firmware image with its symbol map, and the data files.
python3 - "$demo" "$appdir" <<'PY'
import os, sys, random
demo, appdir = sys.argv[1], sys.argv[2]
rng = random.Random(7)
with open(os.path.join(demo, "main.bin"), "wb") as f:
    f.write(bytes(rng.randrange(256) for _ in range(40000)))
with open(os.path.join(demo, "main.nm"), "w") as f:
    f.write("00050000 T _reset\n0005000c T _start\n00050100 t helper\n")
with open(os.path.join(appdir, "demo.dat"), "wb") as f:
    f.write(bytes(rng.randrange(256) for _ in range(5000)))
with open(os.path.join(demo, "handheld", "upload.dat"), "wb") as f:
    f.write(b"".join(("line %d from the handheld\r\n" % i).encode() for i in range(200)))
PY

# First demo run: COM1 chosen and the demo image in the file box, so that
# Start is all the window needs.
if [ ! -e "$demo/config/zorvan/registry.reg" ]; then
  escaped="$(printf '%s' "$demo/main.bin" | sed 's/\\/\\\\/g; s/"/\\"/g')"
  printf 'REGEDIT4\n\n[HKEY_USERS\\.DEFAULT\\Software\\kelmit]\n"PORT"=dword:00000000\n"FILENAME"="%s"\n' \
    "$escaped" > "$demo/config/zorvan/registry.reg"
fi

has_display() {
  [ "$headless" -eq 0 ] && { [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; }
}

if [ "$stations" -ne 0 ]; then
  if [ "$stations" -lt 2 ] || [ "$stations" -gt 9 ]; then
    echo "demo.sh: --stations takes 2 to 9" >&2; exit 2
  fi
  reg="$demo/config/zorvan/registry.reg"
  if ! grep -q 'kelmit\\Stations\]' "$reg"; then
    ports="$(seq -s ';' -f 'COM%g' 1 "$stations")"
    escaped="$(printf '%s' "$demo/main.bin" | sed 's/\\/\\\\/g; s/"/\\"/g')"
    printf '\n[HKEY_USERS\\.DEFAULT\\Software\\kelmit\\Stations]\n"PORTS"="%s"\n"IMAGE"="%s"\n"SERVE"=dword:00000000\n' \
      "$ports" "$escaped" >> "$reg"
  fi
  modes=('$' '#' '%')
  simpids=()
  trap 'for p in "${simpids[@]}"; do kill "$p" 2>/dev/null; wait "$p" 2>/dev/null || true; done' EXIT
  ports=()
  for n in $(seq "$stations"); do
    m="${modes[$(( (n - 1) % 3 ))]}"
    case "$m" in
      '$') simargs=(--mode '$' --flash "$demo/flash$n.bin") ;;
      '#') simargs=(--mode '#' --name demo.dat --folder "$demo/handheld") ;;
      '%') simargs=(--mode '%' --name upload.dat --folder "$demo/handheld" --upload-mode overwrite) ;;
    esac
    link="$demo/config/zorvan/dosdevices/com$n"
    "$sim" --link "$link" --line-rate --away 5000 --log "$demo/sim$n.log" "${adapter[@]}" \
      "${simargs[@]}" 2>>"$demo/sim.err" &
    simpids+=($!)
    for _ in $(seq 100); do [ -e "$link" ] && break; sleep 0.1; done
    echo "Simulated handheld on COM$n ($(readlink "$link")), mode $m"
    ports+=(--port "COM$n")
  done
  if has_display; then
    echo "Opening the station board: press 全部启动 (Start all)."
    "$zorvan" --stations
  else
    status=0
    "$zorvan" --start "${ports[@]}" --file "$demo/main.bin" || status=$?
    echo "Exit status $status (0: every station succeeded)"
    exit $status
  fi
  exit 0
fi

case "$mode" in
  '$') simargs=(--mode '$' --flash "$demo/flash.bin") ;;
  '#') simargs=(--mode '#' --name demo.dat --folder "$demo/handheld") ;;
  '%') simargs=(--mode '%' --name upload.dat --folder "$demo/handheld" --upload-mode overwrite) ;;
  *) echo "demo.sh: --mode takes \$, # or %" >&2; exit 2 ;;
esac

link="$demo/config/zorvan/dosdevices/com1"
# On the network the handheld's line is ser2net's device and COM1 stands for
# the server's URL.
line="$link"
[ -n "$network" ] && line="$demo/line"
"$sim" --link "$line" --line-rate --log "$demo/sim.log" "${adapter[@]}" "${simargs[@]}" &
simpid=$!
serverpid=
trap 'kill $simpid $serverpid 2>/dev/null; wait $simpid $serverpid 2>/dev/null || true' EXIT
for _ in $(seq 100); do [ -e "$line" ] && break; sleep 0.1; done

if [ -n "$network" ]; then
  command -v ser2net >/dev/null || { echo "demo.sh: ser2net is not installed (scripts/setup.sh)" >&2; exit 1; }
  port="$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')"
  accepter="tcp,127.0.0.1,$port"
  [ "$network" = rfc2217 ] && accepter="telnet(rfc2217),$accepter"
  cat > "$demo/ser2net.yaml" <<YAML
%YAML 1.1
---
connection: &cradle
  accepter: $accepter
  connector: serialdev,$line,115200n81,local
  options:
    chardelay: false
YAML
  ser2net -n -u -c "$demo/ser2net.yaml" > "$demo/ser2net.log" 2>&1 &
  serverpid=$!
  for _ in $(seq 100); do
    python3 -c 'import socket,sys; socket.create_connection(("127.0.0.1", int(sys.argv[1])), 1).close()' "$port" 2>/dev/null && break
    sleep 0.1
  done
  ln -sfn "$network://127.0.0.1:$port" "$link"
  # The check above took the server's one connection for a moment: let it go.
  sleep 0.2
  echo "ser2net serves the handheld's line ($demo/ser2net.yaml)"
fi

echo "Simulated handheld on COM1 ($(readlink "$link")), mode $mode"
if has_display; then
  echo "Opening the window: press 启动 (Start) with COM1 chosen."
  "$zorvan"
else
  args=(--start --port COM1)
  [ "$mode" = '$' ] && args+=(--file "$demo/main.bin")
  status=0
  "$zorvan" "${args[@]}" || status=$?
  case "$mode" in
    '$') echo "Flash image of the simulated handheld: $demo/flash.bin" ;;
    '#') echo "The handheld received: $demo/handheld/demo.dat" ;;
    '%') echo "Stored on the PC: $appdir/upload.dat" ;;
  esac
  exit $status
fi
