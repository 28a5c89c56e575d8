#!/usr/bin/env bash
# The Debian package round: builds the packages with dpkg-buildpackage from
# clean clones of this checkout's HEAD (commit first): for amd64 with the
# test suite and the MS-DOS package (Architecture: all), cross-built for the
# Raspberry Pi, arm64, armhf and armel (-aARCH -Pcross,nocheck -B), and the
# previous release (tests/package/previous_release) from its commit, all
# side by side; checks each with lintian (no error, no warning) and the
# size of each packaged program. Then, never on the machine itself, each in
# a private Debian root (tests/package/private_root.sh): installs the
# amd64 packages, runs the installed programs from their installed paths,
# purges them; installs each Pi package in turn, runs the same calls under
# emulation (binfmt_misc in a private namespace,
# tests/support/binfmt_namespace.py; armel as the Pi 1's ARM1176), compares
# every byte and exit code with the amd64 package's, and purges it; upgrades
# a set-up previous release to this one; checks the call-sign question
# (tests/package/check_debconf.sh); and, side by side with those,
# piuparts (install, purge, and the upgrade from the previous release) and
# the package's autopkgtest (debian/tests) with autopkgtest's chroot runner
# in a private root. Before and after, the machine's own vantor-tools and
# every byte under /etc/vantor are recorded: the round fails if it changed
# them.
#
#   tests/package/deb_round.sh [--sysop-machine] [WORK_DIR]     (default build-deb)
#
# --sysop-machine: where vantor-tools is not installed, the round first
# installs the amd64 package on the machine with a sysop's edited
# vantor.conf and config.run, as on a node, checks at its end that the
# package is still installed and /etc/vantor unchanged, and then purges it
# again, leaving the machine as it was.
#
# The private root is the tarball VANTOR_ROOT_TARBALL (default
# build-root/bookworm.tar.gz), made when missing. Building and lintian need
# no root; the rest does, and is skipped with a message without it. Each
# step prints its time.
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
sysop_machine=0
if [ "${1:-}" = --sysop-machine ]; then sysop_machine=1; shift; fi
work=$(realpath -m "${1:-build-deb}")
tarball=$(realpath -m "${VANTOR_ROOT_TARBALL:-build-root/bookworm.tar.gz}")
jobs=$(nproc)
pi_archs=(arm64 armhf armel)
version=$(tests/support/project_version.sh)
read -r previous previous_commit < <(grep -v '^#' tests/package/previous_release)

step() { step_name=$1; step_start=$(date +%s%N); echo "== package: $step_name"; }
done_step() {
  local tenths=$(( ($(date +%s%N) - step_start) / 100000000 ))
  echo "== package: $step_name took $((tenths / 10)).$((tenths % 10)) s"
}
fail() { echo "FAIL: $*" >&2; exit 1; }
deb_of() { echo "$work/$1/vantor-tools_${version}_$1.deb"; }

# The Pi architecture's qemu and processor, from its toolchain file (the
# same the cross round's tests run under).
toolchain_of() {
  case $1 in arm64) echo cmake/toolchain-aarch64.cmake ;; *) echo "cmake/toolchain-$1.cmake" ;; esac
}
toolchain_value() { sed -n "s/^set($2 \\(.*\\))$/\\1/p" "$(toolchain_of "$1")"; }
namespace_for() {
  local cpu
  cpu=$(toolchain_value "$1" VANTOR_CROSS_QEMU_CPU)
  echo python3 "$root/tests/support/binfmt_namespace.py" --qemu "$(toolchain_value "$1" VANTOR_CROSS_QEMU)" \
    ${cpu:+--cpu "$cpu"}
}

step "build from clean clones: amd64 (-b, with its tests), ${pi_archs[*]} (-aARCH -Pcross,nocheck -B), $previous (-B, nocheck)"
# piuparts and autopkgtest mount into their roots under the work folder
# while they run; a folder with a mount below it is never removed.
if awk -v w="$work/" 'index($2, w) == 1 { found = 1 } END { exit !found }' /proc/mounts; then
  fail "something is still mounted below $work (a check still running?); nothing removed"
fi
rm -rf "$work"
mkdir -p "$work"
for arch in amd64 "${pi_archs[@]}"; do
  mkdir -p "$work/$arch"
  git clone -q --no-local . "$work/$arch/src"
done
mkdir -p "$work/previous"
git clone -q --no-local . "$work/previous/src"
git -C "$work/previous/src" checkout -q "$previous_commit"
# Until this tree names a newer version, the previous release's commit is
# packaged a little below it (VERSION~previous), so that installing this
# tree's package over it is an upgrade all the same.
if [ "$previous" = "$version" ]; then
  previous=$version~previous
  echo "   this tree is still $version: the release commit is packaged as $previous for the upgrade"
  { printf 'vantor-tools (%s) unstable; urgency=medium\n\n  * The release commit, packaged below it for the upgrade test.\n\n' "$previous"
    printf ' -- The Vantor tools authors <vantor-tools@example.org>  Wed, 23 Dec 2026 12:00:00 +0000\n\n'
    cat "$work/previous/src/debian/changelog"; } >"$work/previous/changelog"
  mv "$work/previous/changelog" "$work/previous/src/debian/changelog"
fi
# nocheck in DEB_BUILD_OPTIONS as well as the profile, as Debian asks: the
# build machine cannot run the target's tests itself (the cross rounds run
# them under qemu).
(cd "$work/amd64/src" && dpkg-buildpackage -us -uc -b -j"$jobs") >"$work/amd64/build.log" 2>&1 &
pids=($!)
builds=(amd64)
for arch in "${pi_archs[@]}"; do
  (cd "$work/$arch/src" && DEB_BUILD_OPTIONS=nocheck \
     dpkg-buildpackage -a"$arch" -Pcross,nocheck -B -us -uc -j"$jobs") >"$work/$arch/build.log" 2>&1 &
  pids+=($!)
  builds+=("$arch")
done
(cd "$work/previous/src" && DEB_BUILD_OPTIONS=nocheck \
   dpkg-buildpackage -Pnocheck -B -us -uc -j"$jobs") >"$work/previous/build.log" 2>&1 &
pids+=($!)
builds+=(previous)
for i in "${!pids[@]}"; do
  build=${builds[i]}
  wait "${pids[i]}" || { tail -60 "$work/$build/build.log"; fail "dpkg-buildpackage for $build, log in $work/$build/build.log"; }
  grep -E '^dpkg-deb: building package' "$work/$build/build.log"
done
grep -E 'tests passed|tests failed' "$work/amd64/build.log" || true
for arch in amd64 "${pi_archs[@]}"; do
  [ -f "$(deb_of "$arch")" ] || fail "no package vantor-tools $version for $arch"
done
dos_deb=$work/amd64/vantor-tools-dos_${version}_all.deb
[ -f "$dos_deb" ] || fail "no package vantor-tools-dos $version"
previous_deb=$work/previous/vantor-tools_${previous}_amd64.deb
[ -f "$previous_deb" ] || fail "no package vantor-tools $previous from $previous_commit"
done_step

step "lintian (--fail-on error,warning) of each build"
lint_failed=()
for arch in amd64 "${pi_archs[@]}"; do
  lintian --display-info --display-experimental --pedantic --tag-display-limit 0 \
    --fail-on error,warning "$work/$arch"/vantor-tools_*.changes >"$work/$arch/lintian.log" 2>&1 \
    || echo "$arch" >"$work/$arch/lintian.failed" &
done
wait
for arch in amd64 "${pi_archs[@]}"; do
  grep -v 'running with root privileges' "$work/$arch/lintian.log" | sed "s/^/   $arch: /" || true
  [ ! -e "$work/$arch/lintian.failed" ] || lint_failed+=("$arch")
done
[ ${#lint_failed[@]} -eq 0 ] || fail "lintian reports an error or a warning for ${lint_failed[*]}"
echo "lintian: no error, no warning, for amd64, ${pi_archs[*]}"
done_step

step "the 32-bit packages: ARMv6 code with VFPv2 for every Pi"
for arch in armhf armel; do
  python3 tests/package/check_arm_elf.py --symbols "$work/$arch/vantor-tools-dbgsym_${version}_$arch.deb" \
    "$(deb_of "$arch")" >/dev/null || fail "the $arch package is not ARMv6 code for every Pi"
  echo "ok    vantor-tools for $arch: every ELF file ARMv6, VFPv2 at most, no Thumb-2"
done
done_step

step "the packaged programs, stripped, within 64 KiB"
printf '   %-24s' "file"; printf ' %8s' amd64 "${pi_archs[@]}"; echo
too_big=0
for path in usr/bin/Dipol usr/bin/Kreis usr/lib/vantor/RUN usr/bin/vantor-node usr/bin/vantor-host usr/bin/vantor-agw; do
  printf '   %-24s' "/$path"
  for arch in amd64 "${pi_archs[@]}"; do
    size=$(dpkg-deb -c "$(deb_of "$arch")" | awk -v p="./$path" '$6 == p { print $3 }')
    printf ' %8s' "$size"
    [ "$size" -le 65536 ] || too_big=1
  done
  echo
done
[ "$too_big" -eq 0 ] || fail "a packaged program is over 64 KiB"
for arch in amd64 "${pi_archs[@]}"; do
  dpkg-deb -f "$(deb_of "$arch")" Built-Using | grep -q '^musl (= ' \
    || fail "vantor-tools for $arch names no musl in Built-Using"
done
echo "ok    Built-Using: $(dpkg-deb -f "$(deb_of amd64)" Built-Using) on every architecture"
done_step

if [ "$(id -u)" -ne 0 ]; then
  echo "== package: installs, upgrade, runs, purges, piuparts and autopkgtest skipped: the private root needs root"
  exit 0
fi

# The machine's own vantor-tools and /etc/vantor, to compare at the end.
machine_state() {
  dpkg-query -W -f='${Package} ${Version} ${Status}\n' 'vantor-tools*' 2>/dev/null || true
  if [ -e /etc/vantor ]; then
    find /etc/vantor -printf '%p %y %m %U:%G %l\n' | sort
    find /etc/vantor -type f -exec sha256sum {} + | sort
  fi
}
restore_machine=0
checks=()
restore() {
  # The checks in their own roots end first, so that they unmount there.
  local pid
  for pid in "${checks[@]}"; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  if [ "$restore_machine" -eq 1 ]; then
    dpkg --purge vantor-tools >/dev/null && echo "   the machine's vantor-tools of this round purged again"
  fi
}
trap restore EXIT
if [ "$sysop_machine" -eq 1 ]; then
  step "the machine as a sysop's node: vantor-tools installed, vantor.conf and config.run edited"
  if dpkg-query -W -f='${Status}' vantor-tools 2>/dev/null | grep -q 'ok installed'; then
    echo "   vantor-tools $(dpkg-query -W -f='${Version}' vantor-tools) is installed here: the round keeps to it"
  else
    restore_machine=1
    dpkg -i "$(deb_of amd64)" >/dev/null || fail "dpkg -i on the machine"
    sed -i 's/^HOST_CALL=N0CALL$/HOST_CALL=DL0OWN/' /etc/vantor/vantor.conf
    printf '/srv/own/programs\r\n73 de DL0OWN\r\n' >/etc/vantor/config.run
    echo "   installed $(deb_of amd64) on the machine; HOST_CALL=DL0OWN and config.run edited"
  fi
  done_step
fi
machine_before=$(machine_state)

step "the private root: $tarball"
tests/package/private_root.sh make "$tarball"
done_step

# Checks of their own roots, side by side with the installs below: piuparts
# (install and purge, then the upgrade from the previous release, which it
# finds in a local repository) and autopkgtest.
mkdir -p "$work/repository"
cp "$previous_deb" "$work/repository/"
(cd "$work/repository" && dpkg-scanpackages --multiversion . >Packages 2>/dev/null)
mirror=$(sed -n 's/^URIs: *\([^ ]*\).*/\1/p; s/^deb \(\[[^]]*\] \)\{0,1\}\([^ ]*\) .*/\2/p' \
           $(tests/package/private_root.sh sources) | head -n 1)
# The root's apt-utils (for autopkgtest) makes apt leave debconf's scratch
# folder behind at any install: not the package's file.
checks_begin=$(date +%s)
piuparts --ignore=/var/cache/debconf/tmp.ci/ --basetgz="$tarball" --distribution=bookworm --mirror="$mirror main" \
  --bindmount="$work/repository" --extra-repo="deb [trusted=yes] file://$work/repository ./" \
  --tmpdir="$work" --warn-on-debsums-errors "$(deb_of amd64)" >"$work/piuparts.log" 2>&1 &
piuparts_pid=$!
checks+=("$piuparts_pid")
# autopkgtest's chroot runner in a root of its own, with a /proc of its own
# (RUN finds its config.run through /proc/self/exe) in a private mount
# namespace: its unshare runner would need subordinate ids for root
# (/etc/subuid), which a machine need not have.
tests/package/private_root.sh unpack "$tarball" "$work/autopkgtest-root"
unshare --mount --propagation private \
  sh -c 'mount -t proc proc "$0/proc" && exec autopkgtest --output-dir="$1" "$2" "$3" -- chroot "$0"' \
  "$work/autopkgtest-root" "$work/autopkgtest" "$(deb_of amd64)" "$work/amd64/src" >"$work/autopkgtest.log" 2>&1 &
autopkgtest_pid=$!
checks+=("$autopkgtest_pid")

# Nobody answers debconf's questions there: the package's call sign keeps
# its placeholder, and ucf keeps an edited file.
in_root() { DEBIAN_FRONTEND=noninteractive tests/package/private_root.sh run "$@"; }
system=$work/root
purged() {
  for path in /usr/bin/Dipol /usr/bin/RUN /usr/bin/vantor-node /usr/lib/vantor /etc/vantor \
              /usr/share/vantor /usr/share/doc/vantor-tools; do
    [ ! -e "$system$path" ] && [ ! -L "$system$path" ] || fail "$path is still there after the purge"
  done
}
# The sysop's first set-up in the root: the station's call, the programs folder.
set_up() {
  sed -i 's/^HOST_CALL=N0CALL$/HOST_CALL=DB0VTR/' "$system/etc/vantor/vantor.conf"
  mkdir -p "$system/srv/vantor/programs"
  ln -sf /usr/bin/Dipol "$system/srv/vantor/programs/Dipol.exe"
}

step "amd64 in a private root: dpkg -i, the installed programs, dpkg --purge"
tests/package/private_root.sh unpack "$tarball" "$system"
mkdir -p "$system/tmp/debs/amd64" "$system/tmp/tests"
cp "$(deb_of amd64)" "$dos_deb" "$system/tmp/debs/amd64/"
cp tests/package/check_installed.sh tests/package/run_installed.sh tests/package/check_upgrade.sh "$system/tmp/tests/"
in_root "$system" sh -c 'dpkg -i /tmp/debs/amd64/*.deb >/dev/null' || fail "dpkg -i in the private root"
in_root "$system" /tmp/tests/check_installed.sh
in_root "$system" /tmp/tests/run_installed.sh /tmp/bytes/amd64 >/dev/null
in_root "$system" /tmp/tests/check_installed.sh --reinstall /tmp/debs/amd64
in_root "$system" dpkg --purge vantor-tools vantor-tools-dos >/dev/null || fail "dpkg --purge"
purged
echo "ok    purged: no file of the packages is left"
done_step

for arch in "${pi_archs[@]}"; do
  step "$arch in the private root: dpkg -i, the installed programs under emulation, dpkg --purge"
  in_root "$system" dpkg --add-architecture "$arch"
  mkdir -p "$system/tmp/debs/$arch"
  cp "$(deb_of "$arch")" "$system/tmp/debs/$arch/"
  in_root "$system" sh -c 'dpkg -i /tmp/debs/$0/*.deb >/dev/null' "$arch" || fail "dpkg -i ($arch)"
  [ "$(in_root "$system" dpkg-query -W -f='${Architecture}' vantor-tools)" = "$arch" ] || fail "not the $arch package"
  echo "ok    installed: /usr/bin/Dipol is $(file -b "$system/usr/bin/Dipol" | cut -d, -f1-3)"
  multiarch=$(dpkg-architecture -a"$arch" -qDEB_HOST_MULTIARCH 2>/dev/null)
  grep -q "/usr/lib/$multiarch/fbb/pg/dipol" "$system/usr/share/doc/vantor-tools/fbb-pg.txt" \
    || fail "the FBB example of $arch does not name /usr/lib/$multiarch/fbb/pg"
  echo "ok    the FBB example names the PG folder /usr/lib/$multiarch/fbb/pg"
  read -r -a namespace <<<"$(namespace_for "$arch")"
  if reason=$("${namespace[@]}" --check); then
    set_up
    "${namespace[@]}" -- tests/package/private_root.sh run "$system" /tmp/tests/run_installed.sh \
      "/tmp/bytes/$arch" >/dev/null
    for name in $(ls "$system/tmp/bytes/amd64"); do
      cmp -s "$system/tmp/bytes/amd64/$name" "$system/tmp/bytes/$arch/$name" \
        || { diff <(od -c "$system/tmp/bytes/amd64/$name") <(od -c "$system/tmp/bytes/$arch/$name") | head -20
             fail "$arch: $name differs from the amd64 package's bytes"; }
    done
    echo "ok    under ${namespace[*]:2}: $(ls "$system/tmp/bytes/amd64" | tr '\n' ' ')give the amd64 package's bytes and exit codes"
  else
    echo "SKIP  running the $arch package: $reason"
  fi
  in_root "$system" dpkg --purge vantor-tools >/dev/null || fail "dpkg --purge ($arch)"
  purged
  echo "ok    purged: no file of the $arch package is left"
  done_step
done
cp -r "$system/tmp/bytes" "$work/bytes"

step "upgrade in a private root: $previous, set up by the sysop, to $version"
tests/package/private_root.sh unpack "$tarball" "$system"
mkdir -p "$system/tmp/tests"
cp tests/package/check_upgrade.sh "$system/tmp/tests/"
cp "$previous_deb" "$(deb_of amd64)" "$system/tmp/"
in_root "$system" /tmp/tests/check_upgrade.sh "/tmp/$(basename "$previous_deb")" "/tmp/$(basename "$(deb_of amd64)")"
rm -rf "$system"
done_step

step "the call sign asked at install, in a private root: debconf, ucf, the upgrade from $previous"
tests/package/private_root.sh unpack "$tarball" "$system"
mkdir -p "$system/tmp/tests"
cp tests/package/check_debconf.sh tests/package/refused_call_signs.txt "$system/tmp/tests/"
cp "$previous_deb" "$(deb_of amd64)" "$system/tmp/"
in_root "$system" /tmp/tests/check_debconf.sh "/tmp/$(basename "$previous_deb")" "/tmp/$(basename "$(deb_of amd64)")" \
  /tmp/tests/refused_call_signs.txt
rm -rf "$system"
done_step

step "piuparts and autopkgtest (their own roots)"
failed=()
if wait "$piuparts_pid"; then
  grep -E 'INFO: *(PASS|Installation of|Upgrade|Purge)' "$work/piuparts.log" | sed 's/^/   /' | tail -8 || true
  echo "ok    piuparts: install, purge, and the upgrade from $previous ($(($(date +%s) - checks_begin)) s since they began)"
else
  tail -30 "$work/piuparts.log"; failed+=("piuparts (log $work/piuparts.log)")
fi
if wait "$autopkgtest_pid"; then
  sed 's/^/   /' "$work/autopkgtest/installed-programs-stdout" "$work/autopkgtest/summary"
  echo "ok    autopkgtest (debian/tests) with the chroot runner ($(($(date +%s) - checks_begin)) s since they began)"
else
  tail -30 "$work/autopkgtest.log"; failed+=("autopkgtest (log $work/autopkgtest.log)")
fi
rm -rf "$work/autopkgtest-root"
checks=()
[ ${#failed[@]} -eq 0 ] || fail "${failed[*]}"
done_step

step "the machine's own vantor-tools and /etc/vantor"
machine_after=$(machine_state)
if [ "$machine_before" != "$machine_after" ]; then
  diff <(echo "$machine_before") <(echo "$machine_after") | head -20
  fail "the round changed the machine's own vantor-tools or /etc/vantor"
fi
if [ "$sysop_machine" -eq 1 ]; then
  echo "ok    the machine's vantor-tools still installed, every byte under /etc/vantor unchanged" \
       "($(find /etc/vantor -type f | wc -l) files)"
else
  echo "ok    the machine's vantor-tools and /etc/vantor as they were"
fi
done_step
