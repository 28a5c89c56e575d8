#!/usr/bin/env bash
# Proves that the frame and the programs are freestanding: every source
# outside the platform layer compiles for 16-bit real mode without a
# library or a coprocessor, and no object needs a symbol that neither
# another object of the core nor the platform seam (or the compiler's
# memory helpers) provides. The compiler's calls for double operations
# must be ones that the MS-DOS platform's soft double routines answer.
set -euo pipefail
# Arguments: the source root, a work folder, then every source of the
# frame and the programs (the build passes them from the program records).
source_dir=${1:?source folder}
work=${2:?work folder}
shift 2
sources=("$@")
[ ${#sources[@]} -gt 0 ] || { echo "no sources given" >&2; exit 2; }
rm -rf "$work"
mkdir -p "$work"

flags=(-I"$source_dir" -m16 -march=i386 -msoft-float -Os -std=c++17 -ffreestanding -fno-exceptions -fno-rtti
       -nostdlib -fno-pic -fno-asynchronous-unwind-tables -fno-threadsafe-statics
       -fno-stack-protector -ffp-contract=off -Wall -Wextra -Werror)

objects=()
for src in "${sources[@]}"; do
  obj="$work/$(echo "${src#"$source_dir"/}" | tr / _).o"
  g++ "${flags[@]}" -c "$src" -o "$obj"
  objects+=("$obj")
done

soft_double="$work/soft_double.o"
g++ "${flags[@]}" -DVANTOR_SOFT_DOUBLE_LIBCALLS -c "$source_dir/platform/msdos/soft_double.cpp" \
  -o "$soft_double"
defined=$(nm --defined-only -C "${objects[@]}" "$soft_double" |
  awk 'NF >= 3 {$1=""; $2=""; sub(/^  /, ""); print}' | sort -u)
undefined=$(nm -u -C "${objects[@]}" | awk '$1 == "U" {$1=""; sub(/^ /, ""); print}' | sort -u)
missing=()
while IFS= read -r symbol; do
  [ -n "$symbol" ] || continue
  case "$symbol" in
    platform::*|memcpy|memset|memmove|frameMain|"programMain()") continue ;;
  esac
  grep -qxF -- "$symbol" <<<"$defined" && continue
  missing+=("$symbol")
done <<<"$undefined"

echo "compiled ${#objects[@]} sources freestanding for 16-bit real mode"
if [ ${#missing[@]} -ne 0 ]; then
  echo "symbols the platform seam does not provide:"
  printf '  %s\n' "${missing[@]}"
  exit 1
fi
echo "no undefined symbol outside the platform seam"
