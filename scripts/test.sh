#!/usr/bin/env bash
# Installs what is missing, builds from scratch with AddressSanitizer and
# UndefinedBehaviorSanitizer, runs every test, fuzzes every parser of outside
# input for 30 s (scripts/fuzz.sh, a clang build of its own), then builds,
# installs, tries and removes the Debian package (scripts/package-test.sh).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${ZORVAN_TEST_BUILD:-$root/build-test}"

"$root/scripts/setup.sh"

rm -rf "$build"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZORVAN_SANITIZE=ON
cmake --build "$build" -j "$(nproc)"

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export LSAN_OPTIONS="suppressions=$root/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export QT_QPA_PLATFORM=offscreen
ctest --test-dir "$build" --output-on-failure -j 2

# Coverage-guided fuzzing, from a fresh build, two targets side by side.
fuzz_build="${ZORVAN_FUZZ_BUILD:-$root/build-fuzz-test}"
rm -rf "$fuzz_build"
ZORVAN_FUZZ_BUILD="$fuzz_build" "$root/scripts/fuzz.sh" --all 30

# The Debian package, installed and run as a user who cannot write /usr/bin,
# then removed again.
"$root/scripts/package-test.sh"
