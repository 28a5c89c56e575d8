#!/usr/bin/env bash
# A private Debian 12 root for the tests that install, upgrade or purge a
# package, so that the machine's own packages and /etc are never touched:
# a minimal root made by mmdebstrap from this machine's own apt sources
# (with apt-utils, which autopkgtest builds its local repository with, and
# ucf, which the package depends on and dpkg -i does not fetch),
# kept as a tarball in the build tree and unpacked afresh for each use.
#
#   tests/package/private_root.sh make TARBALL         made once (kept while it is there); prints its time
#   tests/package/private_root.sh unpack TARBALL DIR   DIR emptied, then the root unpacked there
#   tests/package/private_root.sh run DIR COMMAND...   COMMAND chrooted into DIR, with a /proc of its
#                                                      own in a private mount and PID namespace
#   tests/package/private_root.sh sources              the machine's apt sources files the root is made from
#
# make and unpack need root (mmdebstrap's root mode keeps the device nodes);
# run works as root or inside the user namespace of
# tests/support/binfmt_namespace.py, whose binfmt_misc entry it keeps.
set -euo pipefail

# The machine's own sources: every sources file that names a source.
sources() {
  local file
  for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
    [ -f "$file" ] && grep -qE '^[[:space:]]*(deb|Types:|URIs:)' "$file" && echo "$file"
  done
  return 0
}

case ${1:-} in
  sources)
    sources
    ;;
  make)
    tarball=${2:?usage: private_root.sh make TARBALL}
    if [ -s "$tarball" ]; then
      echo "private root: $tarball is there already"
      exit 0
    fi
    mkdir -p "$(dirname "$tarball")"
    mapfile -t files < <(sources)
    [ ${#files[@]} -gt 0 ] || { echo "private root: this machine has no apt sources" >&2; exit 1; }
    begin=$(date +%s%N)
    log=$tarball.log
    # mmdebstrap takes the format from the name's ending: the partial file keeps it.
    partial=$(dirname "$tarball")/partial-$(basename "$tarball")
    rm -rf "$partial"
    if ! mmdebstrap --variant=apt --include=apt-utils,ucf --mode=root bookworm "$partial" "${files[@]}" >"$log" 2>&1; then
      tail -20 "$log" >&2
      rm -rf "$partial"
      echo "private root: mmdebstrap failed (log $log)" >&2
      exit 1
    fi
    mv "$partial" "$tarball"
    tenths=$(( ($(date +%s%N) - begin) / 100000000 ))
    echo "private root: a minimal Debian 12 root from $(echo "${files[@]}") in $((tenths / 10)).$((tenths % 10)) s," \
         "$(stat -c %s "$tarball") bytes"
    ;;
  unpack)
    tarball=${2:?usage: private_root.sh unpack TARBALL DIR}
    dir=${3:?usage: private_root.sh unpack TARBALL DIR}
    rm -rf "$dir"
    mkdir -p "$dir"
    tar -C "$dir" -xf "$tarball"
    ;;
  run)
    dir=${2:?usage: private_root.sh run DIR COMMAND...}
    shift 2
    [ $# -gt 0 ] || { echo "usage: private_root.sh run DIR COMMAND..." >&2; exit 64; }
    # A PID namespace of its own, so that its /proc may be mounted also
    # inside a user namespace; the mounts end with it.
    exec unshare --mount --pid --fork --propagation private \
      sh -c 'mount -t proc proc "$0/proc" && exec chroot "$0" "$@"' "$(realpath "$dir")" "$@"
    ;;
  *)
    echo "usage: private_root.sh sources | make TARBALL | unpack TARBALL DIR | run DIR COMMAND..." >&2
    exit 64
    ;;
esac
