#!/usr/bin/env bash
# Every test of the project, as CI runs it: the normal build with its whole
# suite (POSIX and, where DOSBox is present, MS-DOS), the same suite under
# AddressSanitizer and UndefinedBehaviorSanitizer, and each fuzz target for
# a bounded time (FUZZ_SECONDS, default 30 each).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

echo "== normal build"
cmake -B build -S . >/dev/null
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"

echo "== sanitizer build"
cmake -B build-asan -S . -DVANTOR_SANITIZE=ON >/dev/null
cmake --build build-asan -j "$jobs"
ctest --test-dir build-asan --output-on-failure -j "$jobs"

echo "== fuzzing"
fuzz/run_fuzzers.sh "${FUZZ_SECONDS:-30}"
