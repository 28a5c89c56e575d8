#!/usr/bin/env bash
# The Debian package round: builds the packages with dpkg-buildpackage from
# a clean clone of this checkout's HEAD (commit first), checks them with
# lintian (no error, no warning), installs them with dpkg -i, runs the
# installed programs from their installed paths, and purges them again.
#
#   tests/package/deb_round.sh [WORK_DIR]     (default build-deb)
#
# Building and lintian need no root; the install and purge do, and are
# skipped with a message without it. Each step prints its time.
set -euo pipefail
cd "$(dirname "$0")/../.."
work=$(realpath -m "${1:-build-deb}")

step() { step_name=$1; step_start=$(date +%s%N); echo "== package: $step_name"; }
done_step() {
  local tenths=$(( ($(date +%s%N) - step_start) / 100000000 ))
  echo "== package: $step_name took $((tenths / 10)).$((tenths % 10)) s"
}
fail() { echo "FAIL: $*" >&2; exit 1; }

step "build from a clean clone (dpkg-buildpackage -us -uc -b)"
rm -rf "$work"
mkdir -p "$work"
git clone -q --no-local . "$work/src"
(cd "$work/src" && dpkg-buildpackage -us -uc -b) >"$work/build.log" 2>&1 \
  || { tail -60 "$work/build.log"; fail "dpkg-buildpackage, log in $work/build.log"; }
grep -E '^dpkg-deb: building package' "$work/build.log"
grep -E 'tests passed|tests failed' "$work/build.log" || true
debs=("$work"/vantor-tools_*.deb "$work"/vantor-tools-dos_*_all.deb)
for deb in "${debs[@]}"; do [ -f "$deb" ] || fail "no package $deb"; done
done_step

step "lintian"
lintian --display-info --display-experimental --pedantic --tag-display-limit 0 \
  --fail-on error,warning "$work"/vantor-tools_*.changes \
  || fail "lintian reports an error or a warning"
echo "lintian: no error, no warning"
done_step

if [ "$(id -u)" -ne 0 ]; then
  echo "== package: install, run and purge skipped: dpkg -i needs root"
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

step "install (dpkg -i)"
dpkg_waiting -i "${debs[@]}" || fail "dpkg -i"
done_step

step "run the installed programs"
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
/usr/bin/vantor-host --version
/usr/bin/vantor-node --version
/usr/bin/vantor-node call Dipol DL1ABC-7 3.75 2.4 | tr -d '\r' \
  | grep -q '^Dipollaenge..............:     38.980 Meter$' || fail "vantor-node call Dipol"
echo "ok    /usr/bin/vantor-node call Dipol DL1ABC-7 3.75 2.4: the dipole report"
for example in uronode.conf ax25d.conf inetd.conf vantor-node@.service fbb-pg.txt; do
  grep -q '/usr/bin/vantor-node' "/usr/share/doc/vantor-tools/$example" \
    || fail "/usr/share/doc/vantor-tools/$example does not name /usr/bin/vantor-node"
done
zcat -f /usr/share/man/man7/vantor-node.7* | grep -q '/usr/share/doc/vantor-tools' \
  || fail "vantor-node(7) does not name the package's examples"
echo "ok    the node examples in /usr/share/doc/vantor-tools name the installed adapter, as vantor-node(7) says"
# The sysop's step: the programs directory, made here only if it was not.
if [ ! -e /srv/vantor ]; then
  mkdir -p /srv/vantor/programs
  ln -s /usr/bin/Dipol /srv/vantor/programs/Dipol.exe
  out=$(/usr/bin/vantor-host "//RUN Dipol 3.75 2.4 7 DB0VTR DL1ABC" | tr -d '\r')
  rm -rf /srv/vantor
  grep -q '^Dipollaenge..............:     38.980 Meter$' <<<"$out" || fail "RUN Dipol: $out"
  grep -q 'EXIT-Code: 0 \*\*\*$' <<<"$out" || fail "RUN Dipol: $out"
  echo "ok    //RUN Dipol from /srv/vantor/programs: the dipole report, EXIT-Code: 0"
fi
# A sysop's change to the conffile survives a reinstall.
printf '/srv/vantor/programs\r\n73 de DL0XYZ\r\n' >/etc/vantor/config.run
dpkg_waiting -i --force-confold "${debs[@]}" >/dev/null || fail "second dpkg -i"
[ "$(tr -d '\r' </etc/vantor/config.run | sed -n 2p)" = "73 de DL0XYZ" ] \
  || fail "the reinstall replaced the sysop's config.run"
echo "ok    a reinstall keeps the sysop's /etc/vantor/config.run"
done_step

step "purge (dpkg --purge)"
dpkg_waiting --purge vantor-tools vantor-tools-dos || fail "dpkg --purge"
for path in /usr/bin/Dipol /usr/bin/RUN /usr/bin/vantor-node /usr/lib/vantor /etc/vantor \
            /usr/share/vantor /usr/share/doc/vantor-tools; do
  [ ! -e "$path" ] && [ ! -L "$path" ] || fail "$path is still there after the purge"
done
echo "ok    purged: no file of the packages is left"
done_step
