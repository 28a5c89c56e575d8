#!/usr/bin/env bash
# What VFP hardware floating point saves a call on the Pi 1 and Zero, on
# qemu's model of their processor, the ARM1176: the 32-bit ARM build as
# shipped (cmake/arm-every-pi.cmake: ARMv6 with VFPv2) against the same
# ARMv6 code with software floating point (-mfloat-abi=soft, libgcc's
# double routines, as armel's own baseline has it). For each call: the
# guest instructions qemu executes from the first to the last (one per
# translation block with -singlestep, counted in its -d exec log, the same
# on every run), and the wall time of ROUNDS runs under qemu-arm (the
# emulator's time, not a board's). Both builds' bytes must be the same.
# Prints a Markdown table.
#
#   bench/arm_float.sh [ROUNDS]      (default 200; builds in build-bench-arm-*/)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
rounds=${1:-200}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
qemu=(qemu-arm-static -cpu arm1176)

build() {  # build NAME [CMAKE OPTIONS...]: Dipol and Kreis of the armel toolchain file
  local folder=$top/build-bench-arm-$1
  shift
  cmake -B "$folder" -S "$top" --toolchain "$top/cmake/toolchain-armel.cmake" \
    -DBUILD_TESTING=OFF "$@" >/dev/null
  cmake --build "$folder" -j "$(nproc)" --target Dipol Kreis >/dev/null
  echo "$folder/bin"
}
vfp=$(build vfp)
soft=$(build soft "-DCMAKE_C_FLAGS=-march=armv6 -mfloat-abi=soft -marm" \
                  "-DCMAKE_CXX_FLAGS=-march=armv6 -mfloat-abi=soft -marm")
for bin in "$vfp" "$soft"; do
  readelf -A "$bin/Dipol" | grep -q 'Tag_CPU_arch: v6$' || { echo "$bin/Dipol is not ARMv6" >&2; exit 1; }
done
readelf -A "$vfp/Dipol" | grep -q 'Tag_FP_arch: VFPv2' || { echo "$vfp/Dipol has no VFPv2" >&2; exit 1; }
# The soft build's code has no VFP instruction (its doubles are libgcc's).
arm-linux-gnueabi-objdump -d "$soft/Dipol" >"$work/soft.txt"
arm-linux-gnueabi-objdump -d "$vfp/Dipol" >"$work/vfp.txt"
if grep -qE '\sv(add|sub|mul|div|sqrt)\.f64\s' "$work/soft.txt"; then
  echo "$soft/Dipol uses VFP instructions" >&2
  exit 1
fi
grep -qE '\svmul\.f64\s' "$work/vfp.txt" || { echo "$vfp/Dipol uses no VFP instruction" >&2; exit 1; }

instructions() {  # instructions BIN PROGRAM WORDS...
  local bin=$1 program=$2
  shift 2
  "${qemu[@]}" -singlestep -d exec,nochain -D "$work/exec.log" "$bin/$program" "$@" >/dev/null
  grep -c '^Trace' "$work/exec.log"
}
wall() {  # wall BIN PROGRAM WORDS...: milliseconds per run, the mean of ROUNDS runs
  local bin=$1 program=$2 begin end
  shift 2
  begin=$(date +%s%N)
  for ((i = 0; i < rounds; i++)); do "${qemu[@]}" "$bin/$program" "$@" >/dev/null; done
  end=$(date +%s%N)
  awk -v ns=$((end - begin)) -v n="$rounds" 'BEGIN { printf "%.2f", ns / n / 1e6 }'
}

echo "| call (trailer 7 DB0VTR DL1ABC), qemu-arm -cpu arm1176 | instructions, VFPv2 | instructions, soft float | soft / VFP | ms per run under qemu, VFPv2 | soft float |"
echo "|---|---|---|---|---|---|"
for call in "Dipol 3.75 2.4" "Dipol 144.3 1.5" "Kreis 100 x 10"; do
  read -r -a words <<<"$call 7 DB0VTR DL1ABC"
  cmp -s <("${qemu[@]}" "$vfp/${words[0]}" "${words[@]:1}"; echo "exit $?") \
         <("${qemu[@]}" "$soft/${words[0]}" "${words[@]:1}"; echo "exit $?") \
    || { echo "$call: the two builds write different bytes" >&2; exit 1; }
  hard_count=$(instructions "$vfp" "${words[@]}")
  soft_count=$(instructions "$soft" "${words[@]}")
  ratio=$(awk -v s="$soft_count" -v h="$hard_count" 'BEGIN { printf "%.2f", s / h }')
  echo "| \`$call\` | $hard_count | $soft_count | $ratio | $(wall "$vfp" "${words[@]}") | $(wall "$soft" "${words[@]}") |"
done
echo
echo "Emulated: instructions of qemu's ARM1176 model (qemu-user $("${qemu[0]}" --version | sed -n '1s/.*version \([^ ]*\).*/\1/p')), wall time of $rounds runs each on this machine; not measured on a board."
