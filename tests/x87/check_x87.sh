#!/usr/bin/env bash
# The x87 check: builds the programs that compute real numbers (the records
# with REALS) for Linux on i686 with their floating
# point on the x87 (Debian's g++-i686-linux-gnu; the programs run natively on
# an x86-64 kernel), once with the x87 at 53-bit precision and once at its
# full 64 bits, as Linux starts a program, and runs against each the
# calculators' case tables and a seeded random corpus compared byte for
# byte with the normal build. (The MS-DOS programs use no x87 at all:
# tests/msdos/check_no_x87.py.)
#
#   tests/x87/check_x87.sh REFERENCE_BIN_DIR [WORK_DIR]
#
# REFERENCE_BIN_DIR holds the normal build's programs (build/bin);
# WORK_DIR (default build-x87) gets one build folder per precision. Exits 77
# when the cross compiler is missing.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
reference=$(cd "$1" && pwd)
work=${2:-$root/build-x87}
jobs=$(nproc)

if ! command -v i686-linux-gnu-g++ >/dev/null; then
  echo "skipped: i686-linux-gnu-g++ not found (Debian package g++-i686-linux-gnu)"
  exit 77
fi

# Size optimisation and link-time inlining, as the MS-DOS build has them:
# results then stay in x87 registers across the inlined operations.
candidates=()
# With glibc (VANTOR_MUSL=OFF): the x87 start-up joins the process entry
# after a musl build has taken its copy of the entry's sources.
for precision in 53 64; do
  dir=$work/pc$precision
  cmake -B "$dir" -S "$root" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-i686-x87.cmake" \
    -DVANTOR_X87_CHECK=ON -DVANTOR_X87_PRECISION=$precision -DVANTOR_MSDOS=OFF -DVANTOR_MUSL=OFF \
    -DBUILD_TESTING=OFF -DCMAKE_BUILD_TYPE=MinSizeRel -DCMAKE_INTERPROCEDURAL_OPTIMIZATION=ON \
    >/dev/null
  cmake --build "$dir" -j "$jobs" --target x87_programs >/dev/null
  # NAME=TABLE lines, written by cmake/x87_check.cmake from the records.
  programs=()
  while IFS='=' read -r program table; do
    if ! result=$(python3 "$root/tests/cases/run_cases.py" --program "$dir/bin/$program" "$table"); then
      echo "$result"
      exit 1
    fi
    echo "x87 at $precision bits: ${result##*$'\n'}"
    programs+=(--program "$program=$table")
  done <"$dir/x87_programs.txt"
  candidates+=(--candidate "$dir/bin")
done
python3 "$root/tests/x87/compare_builds.py" "${programs[@]}" --reference "$reference" \
  "${candidates[@]}" --calls 3000
