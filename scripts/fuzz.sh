#!/usr/bin/env bash
# Coverage-guided fuzzing of the parsers of outside input (tests/fuzz/):
# builds the libFuzzer targets with clang in their own build folder, then
# runs them for a bounded time on their seed corpora.
#
#   scripts/fuzz.sh TARGET [SECONDS]   one target (telnet_fuzz, ...), 300 s by default
#   scripts/fuzz.sh --all [SECONDS]    every target, two side by side, 30 s each by default
#   scripts/fuzz.sh --list             the targets
#
# New inputs that widen coverage stay in the build folder (fuzz-work/);
# tests/fuzz/corpus/ keeps the seeds and a few dozen found inputs a target
# at most, found-HASH (taken in with -merge=1 -use_counters=0; for the
# line-based targets several joined by line ends into one file), since
# ctest replays them. An input that makes a target fail is copied there as
# corpus/TARGET/regression-HASH, so that ctest replays it from then on, and
# the script exits 1: commit that file with the mend. ZORVAN_FUZZ_BUILD
# names the build folder (build-fuzz).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${ZORVAN_FUZZ_BUILD:-$root/build-fuzz}"
targets=(telnet_fuzz url_fuzz symbol_map_fuzz settings_text_fuzz station_events_fuzz
         handheld_answers_fuzz history_import_fuzz cradle_label_fuzz)
# Side by side: CI has two cores.
parallel=2

usage() { sed -n '5,9p' "$0" | sed 's/^# \{0,1\}//' >&2; exit 2; }
[ $# -ge 1 ] || usage
case "$1" in
  --list) printf '%s\n' "${targets[@]}"; exit 0 ;;
  --all) chosen=("${targets[@]}"); seconds="${2:-30}" ;;
  -*) usage ;;
  *)
    printf '%s\n' "${targets[@]}" | grep -qx "$1" || { echo "fuzz.sh: no target '$1'" >&2; exit 2; }
    chosen=("$1"); seconds="${2:-300}" ;;
esac
[[ "$seconds" =~ ^[0-9]+$ ]] || usage

if [ ! -f "$build/build.ninja" ]; then
  CXX=clang++-14 CC=clang-14 cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DZORVAN_FUZZ=ON -DZORVAN_TESTS=OFF -DZORVAN_BENCH=OFF >/dev/null
fi
cmake --build "$build" -j "$(nproc)" --target "${chosen[@]}"

# A small quarantine: a long run stays within its memory and its leak
# checks scan a small heap.
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:quarantine_size_mb=32"
export LSAN_OPTIONS="suppressions=$root/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

# Runs one target; prints one line, keeps its log, copies what failed it.
run_one() {
  local name="$1" work="$build/fuzz-work/$1"
  mkdir -p "$work/corpus" "$work/artifacts"
  rm -f "$work/artifacts"/*
  local status=0 extra=()
  # The dialog's caches (the toolkit's, the catalogue's memo, the layer's
  # retired window objects) grow on most inputs, which libFuzzer would take
  # for a leak to scan the whole heap for after each: leaks are looked for
  # by the other targets and by ctest's LeakSanitizer instead.
  [ "$name" = handheld_answers_fuzz ] && extra=(-detect_leaks=0)
  "$build/tests/fuzz/$name" "${extra[@]}" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$work/artifacts/" \
    "$work/corpus" "$root/tests/fuzz/corpus/$name" >"$work/log" 2>&1 || status=$?
  local runs cov
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$work/log" | grep -o '[0-9]*$' || echo "?")
  cov=$(grep -Eo 'cov: [0-9]+' "$work/log" | tail -1 || true)
  if [ "$status" -ne 0 ]; then
    for found in "$work/artifacts"/*; do
      [ -f "$found" ] || continue
      cp "$found" "$root/tests/fuzz/corpus/$name/regression-$(sha1sum "$found" | cut -c1-12)"
    done
    echo "$name: FAILED (status $status) after ${runs} runs; see $work/log"
    grep -E '^(==[0-9]+==ERROR|SUMMARY)|runtime error' "$work/log" | head -5 | sed 's/^/  /'
    return 1
  fi
  echo "$name: ${runs} runs in ${seconds} s, ${cov}, $(ls "$work/corpus" | wc -l) inputs found"
}
export -f run_one
export build root seconds

start=$(date +%s)
if printf '%s\n' "${chosen[@]}" | xargs -P "$parallel" -I{} bash -c 'run_one "$@"' _ {}; then
  echo "fuzzing: ${#chosen[@]} targets passed in $(( $(date +%s) - start )) s"
else
  echo "fuzzing: a target failed; its input is in tests/fuzz/corpus/ now" >&2
  exit 1
fi
