#!/usr/bin/env bash
# Every test of the project, as CI runs it: the normal build with its whole
# suite (POSIX and, where DOSBox is present, MS-DOS), the calculators built
# for the x87 against the normal build (where g++-i686-linux-gnu is present),
# the same suite under AddressSanitizer and UndefinedBehaviorSanitizer, each
# fuzz target for a bounded time (FUZZ_SECONDS, default 30 each), the
# Raspberry Pi builds (arm64, armhf) with their suites under qemu-user, the
# build without the test tools, and the Debian package round (built from a
# clean clone of HEAD, lintian; installed, run and purged when run as root).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

# timed NAME COMMAND...: runs a step and prints how long it took.
timed() {
  local name=$1 begin tenths
  shift
  begin=$(date +%s%N)
  "$@"
  tenths=$(( ($(date +%s%N) - begin) / 100000000 ))
  echo "== $name took $((tenths / 10)).$((tenths % 10)) s"
}

echo "== normal build"
cmake -B build -S . >/dev/null
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"

echo "== x87 build"
status=0
tests/x87/check_x87.sh build/bin build-x87 || status=$?
if [ "$status" -eq 77 ]; then
  echo "x87 build skipped"
elif [ "$status" -ne 0 ]; then
  exit "$status"
fi

echo "== sanitizer build"
cmake -B build-asan -S . -DVANTOR_SANITIZE=ON >/dev/null
cmake --build build-asan -j "$jobs"
ctest --test-dir build-asan --output-on-failure -j "$jobs"

echo "== fuzzing"
fuzz/run_fuzzers.sh "${FUZZ_SECONDS:-30}"

echo "== Raspberry Pi builds under qemu-user"
timed "arm64 build and tests" tests/cross/cross_round.sh aarch64
timed "armhf build and tests" tests/cross/cross_round.sh armhf

echo "== build without the test tools"
timed "build without the test tools" tests/package/build_without_tests.sh

echo "== Debian package"
timed "Debian package round" tests/package/deb_round.sh
