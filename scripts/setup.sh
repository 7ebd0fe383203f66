#!/usr/bin/env bash
# Installs what building, testing and the demo need on Debian 12, when it is
# missing. Runs apt-get as root or through sudo. With --pictures, also what
# the scripts that draw the documentation's pictures need (xdotool and
# ImageMagick; no test needs them).
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev qt6-base-dev-tools libgl-dev qt6-translations-l10n qt6-l10n-tools
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  nlohmann-json3-dev python3-jsonschema
  fonts-wqy-microhei
  xvfb xauth
  python3
  ser2net
  libsqlite3-dev libpq-dev postgresql openssl
  dpkg-dev desktop-file-utils groff-base lintian
  systemd appstream
  clang-14 libclang-rt-14-dev
)
if [ "${1:-}" = "--pictures" ]; then packages+=(xdotool imagemagick); fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  if [ "$(id -u)" -eq 0 ]; then SUDO=""; else SUDO="sudo"; fi
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
