#!/usr/bin/env bash
# A Raspberry Pi build and its whole suite under emulation: configures
# build-TARGET with cmake/toolchain-TARGET.cmake, builds it, and runs ctest
# with every program started through qemu-user, in a private user and mount
# namespace where binfmt_misc hands the target's programs to the same qemu
# (tests/support/binfmt_namespace.py): the programs that RUN, vantor-host,
# vantor-node and the node programs start run as on the board. Then it
# lists each test program's cases: passed, failed, skipped; compares the
# calculators' bytes on 6000 seeded calls with the native build in build/
# where there is one; and makes and tries the build's tarball
# (tests/package/tarball_round.sh).
#
#   tests/cross/cross_round.sh aarch64|armhf|armel
#
# Where the kernel cannot register qemu so (before Linux 6.7), the reason is
# printed and the runs that start another program are skipped. With the
# registration, a skip other than a native-only one (a test no emulator can
# run) fails the round.
set -euo pipefail
cd "$(dirname "$0")/../.."
target=${1:?usage: cross_round.sh aarch64|armhf|armel}
toolchain=cmake/toolchain-$target.cmake
[ -f "$toolchain" ] || { echo "no toolchain file $toolchain" >&2; exit 2; }
build=build-$target
jobs=$(nproc)
start=$(date +%s%N)
elapsed() {
  local tenths=$(( ($(date +%s%N) - start) / 100000000 ))
  echo "$((tenths / 10)).$((tenths % 10)) s"
}

# The toolchain file counts at the first configure only (CMake warns of it after).
if [ -f "$build/CMakeCache.txt" ]; then
  cmake -B "$build" -S . >/dev/null
else
  cmake -B "$build" -S . --toolchain "$toolchain" >/dev/null
fi
cmake --build "$build" -j "$jobs" >/dev/null
echo "== $target: built in $(elapsed): $(file -b "$build/bin/Dipol" | cut -d, -f1-2)"

# The emulator line the build's tests use ("qemu-arm-static -cpu arm1176 -L
# ..."): the same qemu and processor are registered for started programs.
line=$(sed -n 's/^VANTOR_EMULATOR_LINE:INTERNAL=//p' "$build/CMakeCache.txt")
read -r -a words <<<"$line"
qemu=$(basename "${words[0]}")
qemu=${qemu%-static}
namespace=(python3 tests/support/binfmt_namespace.py --qemu "$qemu")
for ((i = 1; i < ${#words[@]} - 1; i++)); do
  [ "${words[i]}" = -cpu ] && namespace+=(--cpu "${words[i + 1]}")
done
strict=()
if "${namespace[@]}" --check; then
  strict=(--strict)
fi

status=0
"${namespace[@]}" -- ctest --test-dir "$build" --output-on-failure -j "$jobs" \
  --output-junit junit.xml --test-output-size-passed 1000000 --test-output-size-failed 1000000 \
  || status=$?
python3 tests/support/ctest_tally.py --title "$target" "${strict[@]}" \
  --show program_sizes --show startup_syscalls "$build/junit.xml" || status=$((status ? status : 1))
echo "== $target: built and tested in $(elapsed)"
[ "$status" -eq 0 ] || exit "$status"
# The calculators' bytes on the target against the native build's (run-all
# makes it first), on the x87 check's seeded calls.
if [ -x build/bin/Dipol ] && [ ${#strict[@]} -ne 0 ]; then
  programs=()
  while IFS= read -r entry; do
    programs+=(--program "$entry")
  done <"$build/real_programs.txt"
  "${namespace[@]}" -- python3 tests/x87/compare_builds.py "${programs[@]}" --reference build/bin \
    --candidate "$build/bin" --calls 3000 --jobs "$jobs"
else
  echo "== $target: not compared with the native build (no build/bin, or no binfmt_misc here)"
fi
# The tarball for a Pi without dpkg, made from this build and tried.
tests/package/tarball_round.sh "$target"
echo "== $target: round done in $(elapsed)"
