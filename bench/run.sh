#!/usr/bin/env bash
# Measures the programs against the true floor of a run: per run it makes a
# static program without any C library that writes the same bytes with one
# write(2) and exit_group(2), checks its bytes against the program's, and
# times both in rotating rounds (the ratio is the median of the per-round
# ratios). Also: a static glibc floor as a second column, RUN against a
# launcher floor, the node path against the program alone, peak memory
# (VmHWM, private and file-backed pages), stripped sizes and the MS-DOS
# executables. Prints Markdown tables and the goals (bench/bench.py).
#   bench/run.sh [ROUNDS] [-DOPTION=VALUE...]   a release build in build-bench/
#                                               (with options: build-bench-OPTIONS/)
#   bench/run.sh --smoke BUILD_DIR              quick check of an existing build:
#                                               floors byte for byte, size limits
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

smoke=()
if [ "${1:-}" = "--smoke" ]; then
  build=$(cd "${2:?bench/run.sh --smoke BUILD_DIR}" && pwd)
  rounds=20
  memory_runs=3
  smoke=(--smoke)
else
  rounds=2000
  if [[ "${1:-}" =~ ^[0-9]+$ ]]; then
    rounds=$1
    shift
  fi
  memory_runs=25
  build=$top/build-bench
  if [ $# -gt 0 ]; then
    build=$top/build-bench-$(printf '%s' "$*" | sed 's/-D//g' | tr -c 'A-Za-z0-9=_' '_')
  fi
  cmake -B "$build" -S "$top" -DCMAKE_BUILD_TYPE=Release -DVANTOR_STATIC=ON "$@" >/dev/null
  cmake --build "$build" -j "$(nproc)" --target Dipol Kreis RUN >/dev/null
  # The node adapter, where this tree has one.
  if grep -qs '/vantor-node\.dir$' "$build/CMakeFiles/TargetDirectories.txt"; then
    cmake --build "$build" -j "$(nproc)" --target vantor-node >/dev/null
  fi
fi
bin=$build/bin
libc=$(sed -n 's/^VANTOR_PROGRAMS_LIBC:INTERNAL=//p' "$build/CMakeCache.txt")

gcc -O2 -Wall -Wextra -Werror -o "$work/timing_loop" "$top/bench/timing_loop.c"
# The node path: the adapter, where the build has it.
node=()
if [ -x "$bin/vantor-node" ]; then node+=(--node "$bin/vantor-node"); fi
echo "bench: $(nproc) processors, load average $(cut -d' ' -f1-3 /proc/loadavg)"
python3 "$top/bench/bench.py" --bin "$bin" --timing-loop "$work/timing_loop" --work "$work" \
  --rounds "$rounds" --memory-runs "$memory_runs" --libc "${libc:-unknown}" \
  "${node[@]}" "${smoke[@]}"

# The MS-DOS executables: size on disk, and the memory RUN.EXE keeps while
# its child runs: the block of PSP, image and the extra memory its header
# asks for (minimum = maximum), in which the 4096-byte stack lies.
if [ ${#smoke[@]} -ne 0 ]; then exit 0; fi
if cmake --build "$build" --target msdos >/dev/null 2>&1 && [ -f "$build/dos/RUN.EXE" ]; then
  printf '\nMS-DOS executables:\n'
  python3 "$top/tests/msdos/check_mz.py" "$build"/dos/DIPOL.EXE "$build"/dos/KREIS.EXE "$build"/dos/RUN.EXE |
    sed "s|$build/dos/||"
  python3 - "$build/dos/RUN.EXE" <<'PY'
import struct, sys
data = open(sys.argv[1], "rb").read()
header_paragraphs, minimum = struct.unpack_from("<HH", data, 8)
resident = 256 + len(data) - header_paragraphs * 16 + minimum * 16
print("RUN.EXE resident while its child runs: %d bytes (%.2f KiB)" % (resident, resident / 1024))
PY
else
  echo "MS-DOS executables: not built here (see the MS-DOS section of the README)"
fi
