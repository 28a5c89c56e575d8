#!/usr/bin/env bash
# The Debian package round: builds the packages with dpkg-buildpackage from
# clean clones of this checkout's HEAD (commit first): for amd64 with the
# test suite and the MS-DOS package (Architecture: all), and cross-built for
# the Raspberry Pi, arm64, armhf and armel (-aARCH -Pcross,nocheck -B, the
# four builds side by side); checks each with lintian (no error, no
# warning) and the size of each packaged program; installs the amd64
# packages with dpkg -i, runs the installed programs from their installed
# paths, and purges them; then installs each Pi package in turn, runs the
# same calls under emulation (binfmt_misc in a private namespace,
# tests/support/binfmt_namespace.py; armel as the Pi 1's ARM1176), compares
# every byte and exit code with the amd64 package's, and purges it.
#
#   tests/package/deb_round.sh [WORK_DIR]     (default build-deb)
#
# Building and lintian need no root; the installs and purges do, and are
# skipped with a message without it. Each step prints its time.
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
work=$(realpath -m "${1:-build-deb}")
jobs=$(nproc)
pi_archs=(arm64 armhf armel)

step() { step_name=$1; step_start=$(date +%s%N); echo "== package: $step_name"; }
done_step() {
  local tenths=$(( ($(date +%s%N) - step_start) / 100000000 ))
  echo "== package: $step_name took $((tenths / 10)).$((tenths % 10)) s"
}
fail() { echo "FAIL: $*" >&2; exit 1; }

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

step "build from clean clones: amd64 (-b, with its tests), ${pi_archs[*]} (-aARCH -Pcross,nocheck -B)"
rm -rf "$work"
mkdir -p "$work"
for arch in amd64 "${pi_archs[@]}"; do
  mkdir -p "$work/$arch"
  git clone -q --no-local . "$work/$arch/src"
done
# nocheck in DEB_BUILD_OPTIONS as well as the profile, as Debian asks: the
# build machine cannot run the target's tests itself (the cross rounds run
# them under qemu).
(cd "$work/amd64/src" && dpkg-buildpackage -us -uc -b -j"$jobs") >"$work/amd64/build.log" 2>&1 &
pids=($!)
for arch in "${pi_archs[@]}"; do
  (cd "$work/$arch/src" && DEB_BUILD_OPTIONS=nocheck \
     dpkg-buildpackage -a"$arch" -Pcross,nocheck -B -us -uc -j"$jobs") >"$work/$arch/build.log" 2>&1 &
  pids+=($!)
done
for i in "${!pids[@]}"; do
  arch=$([ "$i" -eq 0 ] && echo amd64 || echo "${pi_archs[i - 1]}")
  wait "${pids[i]}" || { tail -60 "$work/$arch/build.log"; fail "dpkg-buildpackage for $arch, log in $work/$arch/build.log"; }
  grep -E '^dpkg-deb: building package' "$work/$arch/build.log"
done
grep -E 'tests passed|tests failed' "$work/amd64/build.log" || true
for arch in amd64 "${pi_archs[@]}"; do
  [ -f "$work/$arch/vantor-tools_1.0.0_$arch.deb" ] || fail "no package vantor-tools for $arch"
done
[ -f "$work/amd64/vantor-tools-dos_1.0.0_all.deb" ] || fail "no package vantor-tools-dos"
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

step "the packaged programs, stripped, within 64 KiB"
printf '   %-24s' "file"; printf ' %8s' amd64 "${pi_archs[@]}"; echo
too_big=0
for path in usr/bin/Dipol usr/bin/Kreis usr/lib/vantor/RUN usr/bin/vantor-node; do
  printf '   %-24s' "/$path"
  for arch in amd64 "${pi_archs[@]}"; do
    size=$(dpkg-deb -c "$work/$arch/vantor-tools_1.0.0_$arch.deb" \
           | awk -v p="./$path" '$6 == p { print $3 }')
    printf ' %8s' "$size"
    [ "$size" -le 65536 ] || too_big=1
  done
  echo
done
[ "$too_big" -eq 0 ] || fail "a packaged program is over 64 KiB"
for arch in amd64 "${pi_archs[@]}"; do
  dpkg-deb -f "$work/$arch/vantor-tools_1.0.0_$arch.deb" Built-Using | grep -q '^musl (= ' \
    || fail "vantor-tools for $arch names no musl in Built-Using"
done
echo "ok    Built-Using: $(dpkg-deb -f "$work/amd64/vantor-tools_1.0.0_amd64.deb" Built-Using) on every architecture"
done_step

if [ "$(id -u)" -ne 0 ]; then
  echo "== package: installs, runs and purges skipped: dpkg -i needs root"
  exit 0
fi

# Other installs may hold dpkg's lock for a while; wait for it as apt does.
dpkg_waiting() {
  local tries=0 log
  log=$(mktemp)
  until dpkg "$@" >"$log" 2>&1; do
    if grep -q 'lock' "$log" && [ $tries -lt 120 ]; then
      tries=$((tries + 1)); sleep 5; continue
    fi
    cat "$log"; rm -f "$log"; return 1
  done
  cat "$log"; rm -f "$log"
}

# The sysop's first set-up: the station's call in /etc/vantor/vantor.conf
# (the package's file, which the purge removes), and for RUN the programs
# directory that config.run names, made here only if it was not there, and
# removed again.
made_programs_dir=0
programs_dir() {
  sed -i 's/^HOST_CALL=N0CALL$/HOST_CALL=DB0VTR/' /etc/vantor/vantor.conf
  if [ ! -e /srv/vantor ]; then
    mkdir -p /srv/vantor/programs
    ln -s /usr/bin/Dipol /srv/vantor/programs/Dipol.exe
    made_programs_dir=1
  fi
}
no_programs_dir() {
  if [ "$made_programs_dir" -eq 1 ]; then rm -rf /srv/vantor; made_programs_dir=0; fi
}

purged() {
  for path in /usr/bin/Dipol /usr/bin/RUN /usr/bin/vantor-node /usr/lib/vantor /etc/vantor \
              /usr/share/vantor /usr/share/doc/vantor-tools; do
    [ ! -e "$path" ] && [ ! -L "$path" ] || fail "$path is still there after the purge"
  done
}

debs=("$work/amd64/vantor-tools_1.0.0_amd64.deb" "$work/amd64/vantor-tools-dos_1.0.0_all.deb")
step "install the amd64 packages (dpkg -i)"
dpkg_waiting -i "${debs[@]}" || fail "dpkg -i"
done_step

step "run the installed amd64 programs"
report=$(/usr/bin/vantor-host "//Dipol 3.75 2.4" | od -An -c | tr -s ' \n' ' ')
expected=$(printf 'Berechnung des Halbwellen-Dipols:\r\n' | od -An -c | tr -s ' \n' ' ')
[[ "$report" == "$expected"* ]] || fail "vantor-host //Dipol: $report"
/usr/bin/vantor-host "//Dipol 3.75 2.4" | grep -a -q $'^Dipollaenge..............:     38.980 Meter\r$' \
  || fail "vantor-host //Dipol: no dipole length"
echo 'ok    /usr/bin/vantor-host "//Dipol 3.75 2.4": the dipole report'
greeting=$(/usr/bin/vantor-host "//RUN" | od -An -c | tr -s ' \n' ' ')
expected=$(printf 'Hey DL1ABC, missing Program-Name !!\r\nType: //RUN PROGNAME [PARAS]\r\n' \
           | od -An -c | tr -s ' \n' ' ')
[ "$greeting" == "$expected" ] || fail "vantor-host //RUN: $greeting"
echo 'ok    /usr/bin/vantor-host "//RUN": RUN reads /etc/vantor/config.run through /usr/lib/vantor/config.run'
[ "$(readlink /usr/lib/vantor/config.run)" = /etc/vantor/config.run ] || fail "config.run link"
dpkg-query -W -f='${Conffiles}\n' vantor-tools | grep -q '^ /etc/vantor/config.run ' \
  || fail "/etc/vantor/config.run is not a conffile"
echo "ok    /etc/vantor/config.run is a conffile of vantor-tools"
dpkg-query -W -f='${Conffiles}\n' vantor-tools | grep -q '^ /etc/vantor/vantor.conf ' \
  || fail "/etc/vantor/vantor.conf is not a conffile"
echo "ok    /etc/vantor/vantor.conf is a conffile of vantor-tools"
/usr/bin/vantor-host --version
/usr/bin/vantor-node --version
# As shipped, HOST_CALL is the placeholder: nothing starts, and the caller
# hears one short line.
code=0
refusal=$(/usr/bin/vantor-node call Dipol DL1ABC-7 3.75 2.4 | od -An -c | tr -s ' \n' ' ') || code=$?
expected=$(printf 'vantor-node: this station is not set up yet; nothing started.\r\n' \
           | od -An -c | tr -s ' \n' ' ')
[ "$refusal" == "$expected" ] || fail "vantor-node with the shipped vantor.conf: $refusal"
code=0; /usr/bin/vantor-node call Dipol DL1ABC-7 >/dev/null || code=$?
[ "$code" -eq 78 ] || fail "vantor-node with the shipped vantor.conf ended with $code, not 78"
echo "ok    /usr/bin/vantor-node with the shipped /etc/vantor/vantor.conf: the N0CALL line, exit 78"
programs_dir
/usr/bin/vantor-node call Dipol DL1ABC-7 3.75 2.4 | tr -d '\r' \
  | grep -q '^Dipollaenge..............:     38.980 Meter$' || fail "vantor-node call Dipol"
echo "ok    /usr/bin/vantor-node call Dipol DL1ABC-7 3.75 2.4: the dipole report"
printf 'DL1ABC\rB\r' | /usr/bin/vantor-node session | grep -a -q 'DB0VTR> 73, bye\.' \
  || fail "vantor-node session: the prompt is not HOST_CALL of /etc/vantor/vantor.conf"
echo "ok    /usr/bin/vantor-node reads HOST_CALL=DB0VTR of /etc/vantor/vantor.conf (its session's prompt)"
for example in uronode.conf ax25d.conf inetd.conf vantor-node@.service fbb-pg.txt; do
  grep -q '/usr/bin/vantor-node' "/usr/share/doc/vantor-tools/$example" \
    || fail "/usr/share/doc/vantor-tools/$example does not name /usr/bin/vantor-node"
done
zcat -f /usr/share/man/man7/vantor-node.7* | grep -q '/usr/share/doc/vantor-tools' \
  || fail "vantor-node(7) does not name the package's examples"
echo "ok    the node examples in /usr/share/doc/vantor-tools name the installed adapter, as vantor-node(7) says"
programs_dir
"$root/tests/package/run_installed.sh" "$work/amd64/bytes" >/dev/null
no_programs_dir
if [ -f "$work/amd64/bytes/run-dipol" ]; then
  tr -d '\r' <"$work/amd64/bytes/run-dipol" | grep -q '^Dipollaenge..............:     38.980 Meter$' \
    || fail "RUN Dipol: $(cat "$work/amd64/bytes/run-dipol")"
  grep -q 'EXIT-Code: 0 \*\*\*' "$work/amd64/bytes/run-dipol" || fail "RUN Dipol: no EXIT-Code: 0"
  echo "ok    //RUN Dipol from /srv/vantor/programs: the dipole report, EXIT-Code: 0"
fi
# A sysop's change to the conffile survives a reinstall.
printf '/srv/vantor/programs\r\n73 de DL0XYZ\r\n' >/etc/vantor/config.run
dpkg_waiting -i --force-confold "${debs[@]}" >/dev/null || fail "second dpkg -i"
[ "$(tr -d '\r' </etc/vantor/config.run | sed -n 2p)" = "73 de DL0XYZ" ] \
  || fail "the reinstall replaced the sysop's config.run"
echo "ok    a reinstall keeps the sysop's /etc/vantor/config.run"
grep -q '^HOST_CALL=DB0VTR$' /etc/vantor/vantor.conf || fail "the reinstall replaced the sysop's vantor.conf"
echo "ok    a reinstall keeps the sysop's /etc/vantor/vantor.conf"
done_step

step "purge the amd64 packages (dpkg --purge)"
dpkg_waiting --purge vantor-tools vantor-tools-dos || fail "dpkg --purge"
purged
echo "ok    purged: no file of the packages is left"
done_step

for arch in "${pi_archs[@]}"; do
  step "$arch: dpkg -i, the installed programs under emulation, dpkg --purge"
  dpkg_waiting -i "$work/$arch/vantor-tools_1.0.0_$arch.deb" >/dev/null || fail "dpkg -i ($arch)"
  [ "$(dpkg-query -W -f='${Architecture}' vantor-tools)" = "$arch" ] || fail "not the $arch package"
  echo "ok    installed: /usr/bin/Dipol is $(file -b /usr/bin/Dipol | cut -d, -f1-3)"
  multiarch=$(dpkg-architecture -a"$arch" -qDEB_HOST_MULTIARCH 2>/dev/null)
  grep -q "/usr/lib/$multiarch/fbb/pg/dipol" /usr/share/doc/vantor-tools/fbb-pg.txt \
    || fail "the FBB example of $arch does not name /usr/lib/$multiarch/fbb/pg"
  echo "ok    the FBB example names the PG folder /usr/lib/$multiarch/fbb/pg"
  read -r -a namespace <<<"$(namespace_for "$arch")"
  if reason=$("${namespace[@]}" --check); then
    programs_dir
    "${namespace[@]}" -- "$root/tests/package/run_installed.sh" "$work/$arch/bytes" >/dev/null
    no_programs_dir
    for name in $(ls "$work/amd64/bytes"); do
      cmp -s "$work/amd64/bytes/$name" "$work/$arch/bytes/$name" \
        || { diff <(od -c "$work/amd64/bytes/$name") <(od -c "$work/$arch/bytes/$name") | head -20
             fail "$arch: $name differs from the amd64 package's bytes"; }
    done
    echo "ok    under ${namespace[*]:2}: $(ls "$work/amd64/bytes" | tr '\n' ' ')give the amd64 package's bytes and exit codes"
  else
    echo "SKIP  running the $arch package: $reason"
  fi
  dpkg_waiting --purge vantor-tools >/dev/null || fail "dpkg --purge ($arch)"
  purged
  echo "ok    purged: no file of the $arch package is left"
  done_step
done
