#!/usr/bin/env bash
# A Raspberry Pi build and its tests under qemu-user: configures
# build-TARGET with cmake/toolchain-TARGET.cmake, builds it, runs ctest
# (every program through the emulator), and lists each case table's tally.
#
#   tests/cross/cross_round.sh aarch64|armhf
#
# A case or test that starts another program cannot run under user-mode
# emulation and is reported as skipped, with the reason in its output.
set -euo pipefail
cd "$(dirname "$0")/../.."
target=${1:?usage: cross_round.sh aarch64|armhf}
toolchain=cmake/toolchain-$target.cmake
[ -f "$toolchain" ] || { echo "no toolchain file $toolchain" >&2; exit 2; }
build=build-$target
jobs=$(nproc)
start=$(date +%s%N)
elapsed() {
  local tenths=$(( ($(date +%s%N) - start) / 100000000 ))
  echo "$((tenths / 10)).$((tenths % 10)) s"
}

cmake -B "$build" -S . --toolchain "$toolchain" >/dev/null
cmake --build "$build" -j "$jobs" >/dev/null
echo "== $target: built in $(elapsed): $(file -b "$build/bin/Dipol" | cut -d, -f1-2)"
ctest --test-dir "$build" --output-on-failure -j "$jobs"
# Each test's own tally (cases or tests run, passed, skipped), from the log.
awk '/^[0-9]+\/[0-9]+ Testing: / { name = $3 }
     /^(Dipol|Kreis|RUN): [0-9]+ passed|^Ran [0-9]+ tests|^OK|^FAILED|^all: [0-9]+ cases|^\[  PASSED  \]/ {
       printf "   %-20s %s\n", name, $0 }' "$build/Testing/Temporary/LastTest.log"
echo "== $target: built and tested in $(elapsed)"
