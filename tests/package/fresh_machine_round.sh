#!/usr/bin/env bash
# Would the one package step work on a fresh machine today? A minimal
# Debian 12 root from this machine's own apt sources (the private root of
# tests/package/private_root.sh, with whatever point release the archive
# holds today), the checkout's files copied in, and there, chrooted,
# `tests/install-packages.sh --simulate`, which must resolve the whole
# package set without changing the root's C library; before that, the
# README's test command run there by a user without the packages must
# print the one line that installs them and end with exit 2. Nothing is
# installed, in the root or on the machine.
#
#   tests/package/fresh_machine_round.sh [WORK_DIR]      (default build-fresh)
#
# The root is the tarball VANTOR_ROOT_TARBALL (default
# build-root/bookworm.tar.gz), made when missing. Needs root.
set -euo pipefail
cd "$(dirname "$0")/../.."
work=$(realpath -m "${1:-build-fresh}")
tarball=$(realpath -m "${VANTOR_ROOT_TARBALL:-build-root/bookworm.tar.gz}")
if [ "$(id -u)" -ne 0 ]; then
  echo "== fresh machine: skipped: the private root needs root"
  exit 0
fi
begin=$(date +%s%N)
tests/package/private_root.sh make "$tarball"
tests/package/private_root.sh unpack "$tarball" "$work/root"
# The checkout as it is, without build trees: the files git knows.
mkdir -p "$work/root/src"
git ls-files -z --cached --others --exclude-standard \
  | tar --null --no-recursion --ignore-failed-read -T - -c 2>/dev/null | tar -x -C "$work/root/src"
# The README's test command there, as a user without the packages: the one
# line that installs them, and exit 2, before anything is built.
code=0
said=$(tests/package/private_root.sh run "$work/root" \
         setpriv --reuid=nobody --regid=nogroup --clear-groups sh -c 'cd /src && HOME=/tmp tests/run-all.sh' \
         2>"$work/run-all.err") || code=$?
if [ "$code" -ne 2 ] || [ "$said" != "sudo /src/tests/install-packages.sh" ]; then
  cat "$work/run-all.err" >&2
  echo "FAIL: fresh machine: tests/run-all.sh as nobody ended with $code and said: $said" >&2
  exit 1
fi
echo "ok    fresh machine: tests/run-all.sh as a user without the packages says \"$said\" and ends with 2"
status=0
tests/package/private_root.sh run "$work/root" sh -c 'cd /src && tests/install-packages.sh --simulate' \
  || status=$?
rm -rf "$work"
tenths=$(( ($(date +%s%N) - begin) / 100000000 ))
if [ "$status" -ne 0 ]; then
  echo "FAIL: fresh machine: the package set does not install on a fresh Debian 12 machine today (above)" >&2
  exit 1
fi
echo "ok    fresh machine: the package set resolves on a fresh Debian 12 root, in $((tenths / 10)).$((tenths % 10)) s"
