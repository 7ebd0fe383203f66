#!/usr/bin/env bash
# Checks the line PC's systemd unit with systemd-analyze verify: an instance
# of the template (zorvan-line@test.service) naming the program at BINDIR.
# Fails on any complaint, a warning (an unknown key, a value it ignores)
# included, since verify exits 0 for those.
#
# Usage: check_unit.sh UNIT_TEMPLATE.in BINDIR
set -euo pipefail
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
unit="$tmp/zorvan-line@test.service"
sed "s|@ZORVAN_BINDIR@|$2|g" "$1" >"$unit"
status=0
out="$(cd "$tmp" && systemd-analyze verify --man=no "$unit" 2>&1)" || status=$?
if [ "$status" -ne 0 ] || [ -n "$out" ]; then
  echo "systemd-analyze verify (exit $status):"
  echo "$out"
  exit 1
fi
