#!/usr/bin/env bash
# Builds the Debian package (a Release build without sanitizers), checks it
# with lintian (no error and no warning that is not explained by an override
# of the package), installs it, checks what it holds, and runs the installed
# programs as a user who cannot
# write /usr/bin ('nobody', with a home of its own in a temporary folder): one
# exchange of each kind against the installed handheld-sim, their records,
# then the desktop entry's "open the data folder" action. The package is purged again at the
# end, also when a step fails.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${ZORVAN_PACKAGE_BUILD:-$root/build-package}"
if [ "$(id -u)" -eq 0 ]; then SUDO=""; else SUDO="sudo"; fi
# Bound for the simulated handheld to link its line, in tenths of a second.
link_wait=100

fail() { echo "package-test: $*" >&2; exit 1; }

# 1. The package.
launcher=()
if command -v ccache >/dev/null; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZORVAN_SANITIZE=OFF \
  -DZORVAN_TESTS=OFF -DZORVAN_BENCH=OFF "${launcher[@]}" >/dev/null
cmake --build "$build" -j "${ZORVAN_JOBS:-$(nproc)}"
rm -f "$build"/zorvan_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
debs=("$build"/zorvan_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "cpack made no single zorvan_*.deb"
deb="${debs[0]}"
version="$(dpkg-deb -f "$deb" Version)"
depends="$(dpkg-deb -f "$deb" Depends)"
echo "package-test: $(basename "$deb"), Depends: $depends"
for dep in libqt6widgets6 libc6 fonts-wqy-microhei libsqlite3-0 libpq5; do
  grep -q "$dep" <<<"$depends" || fail "Depends lacks $dep"
done
# Debian's checks of a package. Info tags are shown, not judged.
lintian_out="$(lintian --fail-on error,warning --display-info "$deb" 2>&1)" \
  || fail "lintian: $lintian_out"
[ -z "$lintian_out" ] || echo "$lintian_out"

tmp="$(mktemp -d /tmp/zorvan-package-XXXXXX)"
simpid=""
cleanup() {
  local status=$?
  if [ -n "$simpid" ]; then kill "$simpid" 2>/dev/null || true; wait "$simpid" 2>/dev/null || true; fi
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq zorvan >/dev/null 2>&1 || true
  $SUDO rm -rf "$tmp"
  if [ "$status" -eq 0 ]; then echo "package-test: passed"; else echo "package-test: FAILED" >&2; fi
  exit "$status"
}
trap cleanup EXIT

# 2. Install it; every dependency is already there (scripts/setup.sh).
$SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "$deb" >/dev/null
for f in /usr/bin/zorvan /usr/bin/handheld-sim /usr/share/applications/zorvan.desktop \
  /usr/share/icons/hicolor/16x16/apps/zorvan.png /usr/share/icons/hicolor/32x32/apps/zorvan.png \
  /usr/share/man/man1/zorvan.1.gz /usr/share/man/man1/handheld-sim.1.gz \
  /usr/share/doc/zorvan/README.md /usr/share/doc/zorvan/copyright \
  /usr/share/doc/zorvan/changelog.gz /lib/udev/rules.d/70-zorvan-cradles.rules \
  /lib/systemd/system/zorvan-line@.service /etc/zorvan/line.conf \
  /usr/share/metainfo/org.example.zorvan.metainfo.xml; do
  dpkg -L zorvan | grep -qx "$f" || fail "the package does not hold $f"
done
# A line PC's files: the configuration is the engineer's (kept on upgrade),
# the installed unit names the installed program and passes systemd's
# check, the rules udev's syntax.
dpkg-deb --ctrl-tarfile "$deb" | tar -xO ./conffiles | grep -qx /etc/zorvan/line.conf \
  || fail "/etc/zorvan/line.conf is not a conffile"
grep -q '^ExecStart=/usr/bin/zorvan --start --serve --cradles ' /lib/systemd/system/zorvan-line@.service \
  || fail "the unit does not start /usr/bin/zorvan --start --serve --cradles"
verify="$(systemd-analyze verify --man=no zorvan-line@line.service 2>&1)" \
  || fail "systemd-analyze verify: $verify"
[ -z "$verify" ] || fail "systemd-analyze verify: $verify"
python3 "$root/tests/check_udev_rules.py" /lib/udev/rules.d/70-zorvan-cradles.rules --cradles \
  || fail "the installed udev rules"
# Every document and picture an installed document links is installed where
# the link finds it (web addresses and anchors within a page aside).
for doc in $(dpkg -L zorvan | grep '^/usr/share/doc/zorvan/.*\.md$'); do
  for target in $(grep -o '](\([^)]*\))' "$doc" | sed 's/^](//; s/)$//; s/#.*//' | grep -v '://'); do
    [ -z "$target" ] || [ -e "$(dirname "$doc")/$target" ] \
      || fail "$doc links $target, which is not installed"
  done
done
# The copyright file in the machine-readable form, the changelog's newest
# entry this package's version.
head -n 1 /usr/share/doc/zorvan/copyright \
  | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' \
  || fail "the copyright file is not in the machine-readable form"
changelog_version="$(zcat /usr/share/doc/zorvan/changelog.gz | dpkg-parsechangelog -l - -S Version)"
[ "$changelog_version" = "$version" ] \
  || fail "the changelog's newest entry is $changelog_version, the package $version"
desktop-file-validate /usr/share/applications/zorvan.desktop
for page in zorvan handheld-sim; do
  warnings="$(zcat "/usr/share/man/man1/$page.1.gz" | groff -man -Tutf8 -ww -z 2>&1)"
  [ -z "$warnings" ] || fail "manual page $page(1): $warnings"
done
for size in 16 32; do
  python3 - "/usr/share/icons/hicolor/${size}x${size}/apps/zorvan.png" "$size" <<'PY' \
    || fail "the ${size} px icon is not a ${size} x ${size} PNG"
import struct, sys
head = open(sys.argv[1], "rb").read(24)
size = int(sys.argv[2])
sys.exit(0 if head[:8] == b"\x89PNG\r\n\x1a\n" and struct.unpack(">II", head[16:24]) == (size, size) else 1)
PY
done

[ "$(/usr/bin/zorvan --version)" = "zorvan $version" ] || fail "zorvan --version"
[ "$(/usr/bin/handheld-sim --version)" = "handheld-sim $version" ] || fail "handheld-sim --version"

# 3. A user of its own: nobody, who cannot write /usr/bin.
uid="$(id -u nobody)"
gid="$(id -g nobody)"
home="$tmp/home"
data="$home/.local/share/zorvan"
link="$home/.config/zorvan/dosdevices/com1"
chmod 755 "$tmp"
mkdir -p "$home/.config/zorvan/dosdevices" "$tmp/runtime" "$tmp/handheld" "$tmp/handheld-down" \
  "$tmp/fw" "$tmp/bin"
chmod 700 "$tmp/runtime"
python3 - "$tmp" <<'PY'
import os, random, sys
tmp = sys.argv[1]
rng = random.Random(3)
with open(os.path.join(tmp, "handheld", "up.dat"), "wb") as f:
    f.write(bytes(rng.randrange(256) for _ in range(5000)))
with open(os.path.join(tmp, "fw", "main.bin"), "wb") as f:
    f.write(bytes(rng.randrange(256) for _ in range(20000)))
with open(os.path.join(tmp, "fw", "main.nm"), "w") as f:
    f.write("00050000 T _reset\n0005000c T _start\n")
PY
# A stand-in for xdg-open that notes the folder it was asked to open.
cat >"$tmp/bin/xdg-open" <<EOF
#!/bin/sh
[ -d "\$1" ] && printf '%s' "\$1" > "$tmp/opened"
EOF
chmod 755 "$tmp/bin/xdg-open"
chown -R "$uid:$gid" "$tmp"
as_nobody() {
  $SUDO setpriv --reuid="$uid" --regid="$gid" --clear-groups \
    env -i PATH="${EXTRA_PATH:-}/usr/bin:/bin" HOME="$home" XDG_RUNTIME_DIR="$tmp/runtime" \
    LANG=C.UTF-8 "$@"
}
if as_nobody test -w /usr/bin; then fail "nobody can write /usr/bin"; fi

# One exchange: the handheld (as nobody, on a pty of its own) with its
# options, then zorvan headless with its own; both must end with status 0.
exchange() {
  local mode="$1"; shift
  local simargs=()
  while [ "$1" != "--" ]; do simargs+=("$1"); shift; done
  shift
  rm -f "$link"
  as_nobody /usr/bin/handheld-sim --link "$link" --once --mode "$mode" "${simargs[@]}" \
    >"$tmp/sim.out" 2>"$tmp/sim.err" &
  simpid=$!
  for _ in $(seq "$link_wait"); do [ -e "$link" ] && break; sleep 0.1; done
  [ -e "$link" ] || fail "handheld-sim did not link its line: $(cat "$tmp/sim.err")"
  local status=0
  as_nobody /usr/bin/zorvan --start --port COM1 "$@" >"$tmp/zorvan.out" 2>"$tmp/zorvan.err" \
    || status=$?
  local simstatus=0
  wait "$simpid" || simstatus=$?
  simpid=""
  [ "$status" -eq 0 ] || fail "'$mode' exchange: zorvan exit $status: $(cat "$tmp/zorvan.out" "$tmp/zorvan.err")"
  [ "$simstatus" -eq 0 ] || fail "'$mode' exchange: handheld-sim exit $simstatus: $(cat "$tmp/sim.err")"
}

# 4. '%': the handheld's file lands in nobody's data folder, made at start.
[ ! -e "$data" ] || fail "$data exists before the first run"
exchange '%' --folder "$tmp/handheld" --name up.dat --upload-mode overwrite --
cmp "$tmp/handheld/up.dat" "$data/up.dat" || fail "the uploaded file differs"
grep -q "Data files: $data " "$tmp/zorvan.err" || fail "stderr does not name $data"
[ ! -e /usr/bin/up.dat ] || fail "a data file landed in /usr/bin"

# 5. '#': the handheld asks for that file and gets it from the data folder.
exchange '#' --folder "$tmp/handheld-down" --name up.dat --
cmp "$data/up.dat" "$tmp/handheld-down/up.dat" || fail "the downloaded file differs"

# 6. '$': the image is in the flash behind the packet's 12-byte header.
exchange '$' --flash "$tmp/handheld/flash.bin" -- --file "$tmp/fw/main.bin"
cmp -n "$(stat -c %s "$tmp/fw/main.bin")" -i 12:0 "$tmp/handheld/flash.bin" "$tmp/fw/main.bin" \
  || fail "the flash does not hold the image"

# The three exchanges are nobody's records, in its own state folder.
as_nobody /usr/bin/zorvan --history --csv >"$tmp/history.csv" 2>"$tmp/history.err" \
  || fail "zorvan --history: $(cat "$tmp/history.err")"
[ -f "$home/.local/state/zorvan/runs.sqlite" ] || fail "no run database in nobody's state folder"
[ "$(grep -c ',succeeded,' "$tmp/history.csv")" -eq 3 ] \
  || fail "the records are not the three exchanges: $(cat "$tmp/history.csv")"

# 7. The desktop entry's action opens the data folder: its Exec line
# unquoted by the desktop entry rules and run as nobody.
rm -rf "$data"
mapfile -d '' action < <(python3 - /usr/share/applications/zorvan.desktop <<'PY'
import re, sys
section, line = None, None
for text in open(sys.argv[1], encoding="utf-8").read().splitlines():
    if text.startswith("["):
        section = text
    elif section == "[Desktop Action open-data-folder]" and text.startswith("Exec="):
        line = text[len("Exec="):]
# String escapes first, then the quoting of Exec arguments.
line = re.sub(r"\\(.)", lambda m: {"s": " ", "n": "\n", "t": "\t", "r": "\r", "\\": "\\"}
              .get(m.group(1), "\\" + m.group(1)), line)
args, cur, quoted, started, i = [], "", False, False, 0
while i < len(line):
    c = line[i]
    if quoted and c == "\\" and i + 1 < len(line) and line[i + 1] in '"`$\\':
        cur += line[i + 1]; i += 2; continue
    if c == '"':
        quoted, started = not quoted, True
    elif c == " " and not quoted:
        if started: args.append(cur)
        cur, started = "", False
    else:
        cur, started = cur + c, True
    i += 1
if started: args.append(cur)
sys.stdout.write("\0".join(args) + "\0")
PY
)
[ ${#action[@]} -gt 0 ] || fail "the desktop entry has no open-data-folder action"
EXTRA_PATH="$tmp/bin:" as_nobody "${action[@]}"
[ "$(cat "$tmp/opened" 2>/dev/null)" = "$data" ] || fail "the action did not open $data"
