#!/usr/bin/env bash
# The README's package command as a native build on a Raspberry Pi's own
# system: for each architecture (arm64, armhf and armel unless named), a
# Debian 12 root of that architecture made by mmdebstrap from this
# machine's Debian apt sources with the build dependencies of the short
# path only (build-essential debhelper cmake musl-dev python3, no x86
# compiler), the checkout's tracked files copied in, and inside it, under
# qemu-user,
#   DEB_BUILD_OPTIONS=nocheck dpkg-buildpackage -us -uc -b -Pnocheck
# which must succeed with vantor-tools alone, say that it left
# vantor-tools-dos out (no MS-DOS programs without an x86 compiler), and
# give a package whose Dipol answers under emulation. The architectures run
# side by side; each one's times (root, build) and the whole are printed.
#
#   tests/package/native_build_round.sh [arm64|armhf|armel|arm64+msdos]...
#
# arm64+msdos is the arm64 build with Debian's x86 cross compiler
# (g++-i686-linux-gnu) in the root: it must make vantor-tools-dos too, its
# MS-DOS programs byte for byte those of the native build in build/dos
# where there is one.
#
# qemu runs the root's programs through binfmt_misc registered in a private
# user and mount namespace (tests/support/binfmt_namespace.py), so nothing
# on this machine changes; that needs Linux 6.7 or later, and root for
# mmdebstrap's root mode (otherwise the round says so and exits 77). The
# roots are removed after the checks; each one's output is in
# build-native/ARCH.log.
set -euo pipefail
cd "$(dirname "$0")/../.."
source=$PWD
archs=("$@")
[ ${#archs[@]} -ne 0 ] || archs=(arm64 armhf armel)
version=$(tests/support/project_version.sh)
work=$source/build-native
mkdir -p "$work"
now() { date +%s%N; }
seconds() { local tenths=$(( ($2 - $1) / 100000000 )); echo "$((tenths / 10)).$((tenths % 10)) s"; }
start=$(now)

qemu_of() {
  case $1 in
    arm64|arm64+msdos) echo qemu-aarch64 ;;
    armhf|armel) echo qemu-arm ;;
    *) echo "native_build_round.sh: no qemu known for $1" >&2; return 2 ;;
  esac
}

if [ "$(id -u)" -ne 0 ]; then
  echo "SKIP  native build round: mmdebstrap's root mode needs root"
  exit 77
fi
for arch in "${archs[@]}"; do
  qemu=$(qemu_of "$arch")
  if ! reason=$(python3 tests/support/binfmt_namespace.py --qemu "$qemu" --check); then
    echo "SKIP  native build round: $reason"
    exit 77
  fi
done

# This machine's Debian sources, one "deb URI SUITE COMPONENT" line each.
mapfile -t mirrors < <(apt-get indextargets 'Identifier: Packages' 'Origin: Debian' \
  --format 'deb $(REPO_URI) $(RELEASE) $(COMPONENT)' | sort -u)
[ ${#mirrors[@]} -ne 0 ] || { echo "FAIL: no Debian apt source on this machine" >&2; exit 1; }
suite=$(printf '%s\n' "${mirrors[@]}" | awk '$3 !~ /-/ { print $3; exit }')

# One architecture: the root, the build in it, the checks. Prints its lines
# at the end, so that the side-by-side runs do not mix them.
round() {
  local name=$1 arch=${1%+msdos} qemu root log began made built out include
  qemu=$(qemu_of "$name")
  root=$work/root-$name
  log=$work/$name.log
  include=build-essential,debhelper,cmake,musl-dev,python3
  [ "$name" = "$arch" ] || include+=,g++-i686-linux-gnu
  rm -rf "$root"
  began=$(now)
  # Manual pages and translations are not needed for a build; the
  # packages' copyright files stay (the package takes musl's).
  python3 tests/support/binfmt_namespace.py --qemu "$qemu" -- \
    mmdebstrap --mode=root --arch="$arch" --variant=apt \
      --include="$include" \
      --dpkgopt='path-exclude=/usr/share/man/*' --dpkgopt='path-exclude=/usr/share/locale/*' \
      --aptopt='Acquire::Languages "none"' \
      "$suite" "$root" "${mirrors[@]}" >"$log" 2>&1 \
    || { echo "FAIL: $arch: mmdebstrap (see $log)"; return 1; }
  made=$(now)
  mkdir -p "$root/build/src"
  git ls-files -z | tar --null -T - -cf - | tar -C "$root/build/src" -xf -
  # The README's short path, as a sysop types it on the Pi; its processor
  # time (user and system, of qemu running the build) for the estimate of
  # the time on a board.
  local TIMEFORMAT='%U %S' cpu
  cpu=$( { time python3 tests/support/binfmt_namespace.py --qemu "$qemu" -- \
    sh -c 'mount --rbind /proc "$0/proc" && mount --rbind /dev "$0/dev" && exec chroot "$0" sh -c \
           "cd /build/src && DEB_BUILD_OPTIONS=nocheck dpkg-buildpackage -us -uc -b -Pnocheck"' \
    "$root" >>"$log" 2>&1; } 2>&1 ) || { echo "FAIL: $arch: dpkg-buildpackage (see $log)"; return 1; }
  built=$(now)
  cpu=$(awk '{ printf "%.1f s", $1 + $2 }' <<<"$cpu")
  [ -f "$root/build/vantor-tools_${version}_$arch.deb" ] \
    || { echo "FAIL: $arch: no vantor-tools_${version}_$arch.deb"; return 1; }
  local dos=$root/build/vantor-tools-dos_${version}_all.deb what
  if [ "$name" = "$arch" ]; then
    [ ! -e "$dos" ] || { echo "FAIL: $name: a vantor-tools-dos package without an x86 compiler"; return 1; }
    grep -q '^debian/rules: no MS-DOS programs were built here .*: vantor-tools-dos is left out; vantor-tools is built\.$' "$log" \
      || { echo "FAIL: $name: the build did not say that it left vantor-tools-dos out"; return 1; }
    what="vantor-tools-dos left out and said so"
  else
    [ -e "$dos" ] || { echo "FAIL: $name: no vantor-tools-dos with an x86 compiler"; return 1; }
    rm -rf "$work/dos-$name"
    dpkg-deb -x "$dos" "$work/dos-$name"
    what="vantor-tools-dos_${version}_all.deb"
    if [ -d build/dos ]; then
      for exe in "$work/dos-$name"/usr/share/vantor/dos/*.EXE; do
        cmp -s "$exe" "build/dos/$(basename "$exe")" \
          || { echo "FAIL: $name: $(basename "$exe") differs from build/dos's"; return 1; }
      done
      what+=" (its .EXE files those of build/dos)"
    fi
    rm -rf "$work/dos-$name"
  fi
  rm -rf "$work/deb-$name"
  dpkg-deb -x "$root/build/vantor-tools_${version}_$arch.deb" "$work/deb-$name"
  out=$("$qemu-static" "$work/deb-$name/usr/bin/Dipol" 3.75 2.4 7 DB0VTR DL1ABC | tr -d '\r')
  grep -q '^Dipollaenge..............:     38.980 Meter$' <<<"$out" \
    || { echo "FAIL: $arch: the package's Dipol: $out"; return 1; }
  # Debian armel's own compiler makes ARMv5TE code; the build adds the
  # ARMv6 and VFP flags of the cross build (debian/rules).
  if [ "$arch" = armel ]; then
    python3 tests/package/check_arm_elf.py --symbols "$root/build/vantor-tools-dbgsym_${version}_$arch.deb" \
      "$root/build/vantor-tools_${version}_$arch.deb" >"$work/$name.arm.txt" \
      || { echo "FAIL: $name: not ARMv6 code for every Pi: $(cat "$work/$name.arm.txt")"; return 1; }
    what+=", ARMv6 with VFPv2 (check_arm_elf.py)"
  fi
  rm -rf "$root" "$work/deb-$name"
  echo "ok    $name: root in $(seconds "$began" "$made"), native build in $(seconds "$made" "$built")" \
       "(processor time $cpu): vantor-tools_${version}_$arch.deb, $what, its Dipol answers"
}

pids=()
for arch in "${archs[@]}"; do
  round "$arch" >"$work/$arch.result" 2>&1 &
  pids+=($!)
done
status=0
for i in "${!archs[@]}"; do
  wait "${pids[i]}" || status=1
  cat "$work/${archs[i]}.result"
done
echo "== native build round (${archs[*]}, under qemu-user): $(seconds "$start" "$(now)")"
exit "$status"
