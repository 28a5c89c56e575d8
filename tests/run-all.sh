#!/usr/bin/env bash
# Every test of the project, as CI runs it: the normal build with its whole
# suite (POSIX and, where DOSBox is present, MS-DOS), the calculators built
# for the x87 against the normal build (where g++-i686-linux-gnu is present),
# the same suite under AddressSanitizer and UndefinedBehaviorSanitizer, and
# each fuzz target for a bounded time (FUZZ_SECONDS, default 30 each).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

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
