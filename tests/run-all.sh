#!/usr/bin/env bash
# Every test of the project, as CI runs it. First the Debian packages they
# need (tests/install-packages.sh): as root, what is missing is installed;
# as another user without them, the one line that installs them is printed
# and the run ends with exit 2. Then the normal build with its whole suite
# (POSIX and MS-DOS in DOSBox), the calculators built for the x87 against
# the normal build, the same suite under AddressSanitizer and
# UndefinedBehaviorSanitizer; side by side, the fuzz targets for a bounded
# time each (FUZZ_SECONDS, default 30), the fresh-machine round (the package
# set must resolve in a fresh Debian 12 root today) and the build without
# the test tools; the Raspberry Pi builds (arm64, armhf, armel) with their
# whole suites and tarballs under emulation, and beside them the README's
# package command as a native build in an emulated root of each Pi
# architecture (as root); and the Debian package rounds
# (amd64 and the three Pi architectures, built from clean clones of HEAD,
# lintian; as root installed, run, upgraded and purged in a private root,
# piuparts, autopkgtest, never touching the machine's own vantor-tools or
# /etc/vantor).
#
# Each round prints its time, wall clock and the CPU time of all its
# processes; the end lists them with an estimate for a machine of 2 cores:
# per round the longer of its wall time and half its CPU time, the rounds
# one after another.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "$(id -u)" -eq 0 ]; then
  tests/install-packages.sh
elif ! missing=$(tests/install-packages.sh --missing); then
  echo "$missing" | sed 's/^/run-all: /' >&2
  echo "run-all: the tests need these first; install them with:" >&2
  echo "sudo $PWD/tests/install-packages.sh"
  exit 2
fi
jobs=$(nproc)
run_begin=$(date +%s%N)
# One private Debian root per run, made from today's archive by the first
# round that needs it.
export VANTOR_ROOT_TARBALL=$PWD/build-root/bookworm.tar.gz
[ "$(id -u)" -ne 0 ] || rm -f "$VANTOR_ROOT_TARBALL"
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

# note_round NAME WALL_MS CPU_MS: one line of the table at the end.
note_round() {
  local two=$(( $2 > $3 / 2 ? $2 : $3 / 2 ))
  total_cpu=$((total_cpu + $3)) total_two=$((total_two + two))
  round_lines+=("$(printf '   %-46s %8s s %8s s %8s s' "$1" "$(seconds "$2")" "$(seconds "$3")" \
                   "$(seconds $two)")")
}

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
  note_round "$name" "$wall" "$cpu"
  echo "== $name took $(seconds $wall) s (CPU $(seconds $cpu) s)"
}

# side_by_side NAME COMMAND [NAME COMMAND...]: rounds that share no state
# (no build tree, no root, no port) run at once; each one's output is kept
# and shown whole when it has ended, in the order given. COMMAND is one
# word (a function or a script), each round's CPU time that of its own
# subshell and children.
side_by_side() {
  local names=() pids=() folder i failed=0 wall cpu status
  folder=$(mktemp -d)
  i=0
  while [ $# -gt 0 ]; do
    names+=("$1")
    ( begin=$(date +%s%N)
      code=0
      $2 >"$folder/$i.out" 2>&1 || code=$?
      echo "$code $(( ($(date +%s%N) - begin) / 1000000 ))" >"$folder/$i.status"
      times >"$folder/$i.times" ) &
    pids+=($!)
    echo "== $1 (side by side)"
    i=$((i + 1))
    shift 2
  done
  for i in "${!names[@]}"; do
    wait "${pids[i]}" || true
    echo "== ${names[i]}"
    cat "$folder/$i.out"
    read -r status wall <"$folder/$i.status"
    cpu=$(awk '{ for (i = 1; i <= 2; i++) { split($i, part, "m"); total += part[1] * 60 + part[2] } }
               END { printf "%d\n", total * 1000 }' "$folder/$i.times")
    note_round "${names[i]}" "$wall" "$cpu"
    echo "== ${names[i]} took $(seconds "$wall") s (CPU $(seconds "$cpu") s)"
    [ "$status" -eq 0 ] || { echo "== ${names[i]} FAILED (exit $status)"; failed=1; }
  done
  rm -rf "$folder"
  [ "$failed" -eq 0 ]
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

fuzzing() { fuzz/run_fuzzers.sh "${FUZZ_SECONDS:-30}"; }
# As root, the package round installs the built package on the machine
# first where vantor-tools is not installed (with a sysop's edited files),
# finds it and /etc/vantor untouched at the end, and purges it again.
package_round() {
  if [ "$(id -u)" -eq 0 ]; then tests/package/deb_round.sh --sysop-machine; else tests/package/deb_round.sh; fi
}

# The three cross rounds one after another (each runs its suite on every
# core); beside them, the native package builds in emulated Pi roots, which
# share no build tree with them.
pi_cross_rounds() {
  local target
  for target in aarch64 armhf armel; do
    echo "== $target build, suite and tarball"
    tests/cross/cross_round.sh "$target"
  done
}
# 77: not root, or no binfmt_misc in a user namespace here.
native_pi_builds() {
  local status=0
  tests/package/native_build_round.sh || status=$?
  if [ "$status" -eq 77 ]; then
    echo "native Pi builds skipped"
  elif [ "$status" -ne 0 ]; then
    return "$status"
  fi
}

timed "normal build and suite (amd64)" native_round
timed "x87 build" x87_round
timed "sanitizer build and suite" sanitizer_round
side_by_side "fuzzing" fuzzing \
  "fresh machine: the package set resolves" tests/package/fresh_machine_round.sh \
  "build without the test tools" tests/package/build_without_tests.sh
side_by_side "Raspberry Pi builds, suites and tarballs (arm64, armhf, armel)" pi_cross_rounds \
  "native package builds in Pi roots (arm64, armhf, armel)" native_pi_builds
timed "Debian packages (amd64, arm64, armhf, armel)" package_round

total_wall=$(( ($(date +%s%N) - run_begin) / 1000000 ))
echo "== the rounds on this machine ($jobs cores): wall, CPU, and at least on 2 cores"
printf '%s\n' "${round_lines[@]}"
printf '   %-46s %8s s %8s s %8s s\n' "all (wall: the whole run)" "$(seconds $total_wall)" "$(seconds $total_cpu)" \
  "$(seconds $total_two)"
echo "== all rounds passed in $(seconds $total_wall) s; on 2 cores about $((total_two / 60000 + 1)) min or more"
