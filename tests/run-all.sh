#!/usr/bin/env bash
# Every test of the project, as CI runs it: the normal build with its whole
# suite (POSIX and, where DOSBox is present, MS-DOS), the calculators built
# for the x87 against the normal build (where g++-i686-linux-gnu is present),
# the same suite under AddressSanitizer and UndefinedBehaviorSanitizer, each
# fuzz target for a bounded time (FUZZ_SECONDS, default 30 each), the
# Raspberry Pi builds (arm64, armhf, armel) with their whole suites and
# tarballs under emulation, the build without the test tools, and the
# Debian package rounds (amd64 and the three Pi architectures, built from
# clean clones of HEAD, lintian; installed, run and purged when run as root).
#
# Each round prints its time, wall clock and the CPU time of all its
# processes; the end lists them with an estimate for a machine of 2 cores:
# per round the longer of its wall time and half its CPU time.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
times_file=$(mktemp)
trap 'rm -f "$times_file"' EXIT
round_lines=()
total_wall=0 total_cpu=0 total_two=0

# cpu_ms: the CPU time of every finished child of this shell so far, in ms.
# `times` must run in this shell, not in a $(...) subshell, which would
# count its own children only.
cpu_ms=0
read_children_cpu() {
  times >"$times_file"
  cpu_ms=$(awk 'NR == 2 {
                  total = 0
                  for (i = 1; i <= 2; i++) { split($i, part, "m"); total += part[1] * 60 + part[2] }
                  printf "%d\n", total * 1000 }' "$times_file")
}

seconds() { echo "$(($1 / 1000)).$((($1 % 1000) / 100))"; }

# timed NAME COMMAND...: runs a round and prints its wall and CPU time.
timed() {
  local name=$1 begin cpu_begin wall cpu two
  shift
  echo "== $name"
  begin=$(date +%s%N)
  read_children_cpu
  cpu_begin=$cpu_ms
  "$@"
  wall=$(( ($(date +%s%N) - begin) / 1000000 ))
  read_children_cpu
  cpu=$((cpu_ms - cpu_begin))
  two=$(( wall > cpu / 2 ? wall : cpu / 2 ))
  total_wall=$((total_wall + wall)) total_cpu=$((total_cpu + cpu)) total_two=$((total_two + two))
  round_lines+=("$(printf '   %-46s %8s s %8s s %8s s' "$name" "$(seconds $wall)" "$(seconds $cpu)" \
                   "$(seconds $two)")")
  echo "== $name took $(seconds $wall) s (CPU $(seconds $cpu) s)"
}

native_round() {
  cmake -B build -S . >/dev/null
  cmake --build build -j "$jobs"
  ctest --test-dir build --output-on-failure -j "$jobs" --output-junit junit.xml \
    --test-output-size-passed 1000000 --test-output-size-failed 1000000
  python3 tests/support/ctest_tally.py --title amd64 --strict \
    --show program_sizes --show startup_syscalls build/junit.xml
}

x87_round() {
  local status=0
  tests/x87/check_x87.sh build/bin build-x87 || status=$?
  if [ "$status" -eq 77 ]; then
    echo "x87 build skipped"
  elif [ "$status" -ne 0 ]; then
    return "$status"
  fi
}

sanitizer_round() {
  cmake -B build-asan -S . -DVANTOR_SANITIZE=ON >/dev/null
  cmake --build build-asan -j "$jobs"
  ctest --test-dir build-asan --output-on-failure -j "$jobs" --output-junit junit.xml \
    --test-output-size-passed 1000000 --test-output-size-failed 1000000
  python3 tests/support/ctest_tally.py --title "amd64, sanitizers" build-asan/junit.xml
}

timed "normal build and suite (amd64)" native_round
timed "x87 build" x87_round
timed "sanitizer build and suite" sanitizer_round
timed "fuzzing" fuzz/run_fuzzers.sh "${FUZZ_SECONDS:-30}"
timed "arm64 build, suite and tarball" tests/cross/cross_round.sh aarch64
timed "armhf build, suite and tarball" tests/cross/cross_round.sh armhf
timed "armel build, suite and tarball" tests/cross/cross_round.sh armel
timed "build without the test tools" tests/package/build_without_tests.sh
timed "Debian packages (amd64, arm64, armhf, armel)" tests/package/deb_round.sh

echo "== the rounds on this machine ($jobs cores): wall, CPU, and at least on 2 cores"
printf '%s\n' "${round_lines[@]}"
printf '   %-46s %8s s %8s s %8s s\n' "all" "$(seconds $total_wall)" "$(seconds $total_cpu)" \
  "$(seconds $total_two)"
echo "== all rounds passed in $(seconds $total_wall) s; on 2 cores about $((total_two / 60000 + 1)) min or more"
