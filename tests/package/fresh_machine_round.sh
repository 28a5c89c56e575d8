#!/usr/bin/env bash
# Would the one package step work on a fresh machine today? A minimal
# Debian 12 root from this machine's own apt sources (the private root of
# tests/package/private_root.sh, with whatever point release the archive
# holds today), the checkout's files copied in, and there, chrooted,
# `tests/install-packages.sh --simulate`, which must resolve the whole
# package set without changing the root's C library; before that, the
# README's test command run there by a user without the packages must
# print the one line that installs them and end with exit 2; and with an
# older libc6 than the archive's newest put into the root, the package step
# itself must refuse and install nothing. Nothing is installed on the
# machine.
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
tenths=$(( ($(date +%s%N) - begin) / 100000000 ))
if [ "$status" -ne 0 ]; then
  echo "FAIL: fresh machine: the package set does not install on a fresh Debian 12 machine today (above)" >&2
  exit 1
fi
echo "ok    fresh machine: the package set resolves on a fresh Debian 12 root, in $((tenths / 10)).$((tenths % 10)) s"

# A machine whose C library is older than the archive's newest: the package
# step, as root and not simulated, must refuse with the reason and install
# nothing, since the compilers would pull the newer libc6 in. Tried where
# the archive holds two versions of libc6 (a point release and a security
# update), by putting the older one into the root.
older=$(tests/package/private_root.sh run "$work/root" apt-cache madison libc6 \
          | awk -F' [|] ' '$1 ~ /libc6$/ { print $2 }' | sort -V | head -n 1)
newest=$(tests/package/private_root.sh run "$work/root" dpkg-query -W -f='${Version}' libc6)
if [ -z "$older" ] || [ "$older" = "$newest" ]; then
  echo "SKIP  fresh machine with an older C library: the archive holds libc6 $newest alone today"
else
  tests/package/private_root.sh run "$work/root" sh -c \
    'apt-get -q -y --allow-downgrades install "libc6=$0" >/dev/null 2>&1' "$older"
  cp "$work/root/var/lib/dpkg/status" "$work/status.before"
  code=0
  tests/package/private_root.sh run "$work/root" sh -c 'cd /src && tests/install-packages.sh' \
    >"$work/refusal.out" 2>&1 || code=$?
  if [ "$code" -ne 1 ] || ! grep -q '^install-packages: the plan would upgrade or downgrade the C library of this machine: Inst libc6 ' \
       "$work/refusal.out" || ! cmp -s "$work/status.before" "$work/root/var/lib/dpkg/status"; then
    cat "$work/refusal.out" >&2
    echo "FAIL: fresh machine with libc6 $older: the package step ended with $code and did not refuse as it should" >&2
    exit 1
  fi
  echo "ok    fresh machine with libc6 $older (the archive has $newest): the package step refuses, nothing installed:"
  grep '^install-packages: the plan would upgrade' "$work/refusal.out" | sed 's/^/      /'
fi
rm -rf "$work"
