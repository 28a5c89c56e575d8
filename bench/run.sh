#!/usr/bin/env bash
# Measures the programs against the physical limit of a run: a minimal
# static C program that writes the same bytes with one write and exits.
# Prints median wall time and peak memory ratios, RUN's added cost, and the
# sizes of the POSIX and MS-DOS executables.
#   bench/run.sh [RUNS]        (default 400 runs of each command)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-400}
build=$top/build-bench
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cmake -B "$build" -S "$top" -DCMAKE_BUILD_TYPE=Release -DVANTOR_STATIC=ON >/dev/null
cmake --build "$build" -j "$(nproc)" --target Dipol Kreis RUN >/dev/null
gcc -O2 -Wall -Wextra -Werror -o "$work/timing_loop" "$top/bench/timing_loop.c"
bin=$build/bin
trailer=(7 DB0VTR DL1ABC)

# reference NAME OUTFILE: a static C program that writes OUTFILE's bytes.
reference() {
  python3 - "$2" "$work/$1.c" <<'PY'
import sys
data = open(sys.argv[1], "rb").read()
body = ",".join(str(b) for b in data) or "0"
with open(sys.argv[2], "w") as out:
    out.write("#include <unistd.h>\nstatic const unsigned char text[] = {%s};\n"
              "int main(void) { write(1, text, %d); return 0; }\n" % (body, len(data)))
PY
  gcc -O2 -static -o "$work/$1" "$work/$1.c"
}

ratio() { python3 -c "import sys; print('%.3f' % (float(sys.argv[1]) / float(sys.argv[2])))" "$1" "$2"; }

printf '%-28s %10s %10s %8s %10s %10s %8s\n' "run" "time us" "C us" "ratio" "mem KiB" "C KiB" "ratio"
compare_with_c() {
  local name=$1; shift
  "$@" >"$work/$name.out" || true
  reference "$name-c" "$work/$name.out"
  read -r t_prog m_prog t_c m_c < <("$work/timing_loop" "$runs" "$work/out" -- "$@" -- "$work/$name-c")
  printf '%-28s %10s %10s %8s %10s %10s %8s\n' "$name" "$t_prog" "$t_c" "$(ratio "$t_prog" "$t_c")" \
    "$m_prog" "$m_c" "$(ratio "$m_prog" "$m_c")"
}
compare_with_c "Dipol 3.75 2.4 +trailer" "$bin/Dipol" 3.75 2.4 "${trailer[@]}"
compare_with_c "Kreis 100 x 10 +trailer" "$bin/Kreis" 100 x 10 "${trailer[@]}"
compare_with_c "Dipol (usage)" "$bin/Dipol"

# RUN starting Dipol against Dipol started directly.
mkdir -p "$work/launcher/programs"
cp "$bin/RUN" "$work/launcher/RUN"
cp "$bin/Dipol" "$work/launcher/programs/Dipol.exe"
printf '%s\r\n%s\r\n' "$work/launcher/programs" "73" >"$work/launcher/config.run"
read -r t_run m_run t_dipol m_dipol < <("$work/timing_loop" "$runs" "$work/out" \
  -- "$work/launcher/RUN" Dipol 3.75 2.4 "${trailer[@]}" -- "$bin/Dipol" 3.75 2.4 "${trailer[@]}")
printf '\nRUN + Dipol: %s us, Dipol alone: %s us, ratio %s\n' "$t_run" "$t_dipol" "$(ratio "$t_run" "$t_dipol")"

printf '\nPOSIX executables (bytes): '
for p in Dipol Kreis RUN; do printf '%s %s  ' "$p" "$(stat -c %s "$bin/$p")"; done
printf '\n'
# The MS-DOS executables: size on disk, and the memory RUN.EXE keeps while
# its child runs: the block of PSP, image and the extra memory its header
# asks for (minimum = maximum), in which the 4096-byte stack lies.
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
