#!/usr/bin/env bash
# The sizes of the MS-DOS executables and the memory RUN.EXE keeps while
# its child runs, for the working tree or for given revisions, each built
# afresh (the MS-DOS programs only, no tests) in a folder of its own.
#   bench/msdos_sizes.sh                 the working tree (in build-sizes/)
#   bench/msdos_sizes.sh REVISION...     each revision, from git archive
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)

# sizes NAME SOURCE BUILD: builds the msdos target and prints one line.
sizes() {
  local name=$1 source=$2 build=$3
  cmake -B "$build" -S "$source" -DBUILD_TESTING=OFF >/dev/null
  cmake --build "$build" -j "$(nproc)" --target msdos >/dev/null
  python3 - "$name" "$build/dos" <<'PY'
import os, struct, sys
name, folder = sys.argv[1:]
parts = []
for exe in ("DIPOL.EXE", "KREIS.EXE", "RUN.EXE"):
    data = open(os.path.join(folder, exe), "rb").read()
    parts.append("%s %d bytes" % (exe, len(data)))
    if exe == "RUN.EXE":
        header_paragraphs, minimum = struct.unpack_from("<HH", data, 8)
        memory = 256 + len(data) - header_paragraphs * 16 + minimum * 16
print("%s: %s; RUN.EXE keeps %d bytes while its child runs" % (name, ", ".join(parts), memory))
PY
}

if [ $# -eq 0 ]; then
  sizes "working tree" "$top" "$top/build-sizes"
  exit 0
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for revision in "$@"; do
  commit=$(git -C "$top" rev-parse --short "$revision^{commit}")
  mkdir -p "$work/$commit"
  git -C "$top" archive "$commit" | tar -x -C "$work/$commit"
  sizes "$revision ($commit)" "$work/$commit" "$work/$commit/build"
done
