#!/bin/sh
# The installed amd64 package checked from its installed paths, as a sysop
# meets it: runs inside the private root of tests/package/deb_round.sh
# (never on the machine itself), after dpkg -i: the programs, the two
# settings files that ucf keeps, the shipped N0CALL refusal, then the sysop's first set-up
# (HOST_CALL=DB0VTR, the programs directory) and the programs answering.
# --reinstall DEB_DIR: the sysop edits config.run, the package from DEB_DIR
# is installed again, and both edited files must be kept.
#
#   check_installed.sh | check_installed.sh --reinstall DEB_DIR
set -eu
fail() { echo "FAIL: $*" >&2; exit 1; }
bytes() { od -An -c | tr -s ' \n' ' '; }

if [ "${1:-}" = --reinstall ]; then
  debs=${2:?usage: check_installed.sh --reinstall DEB_DIR}
  printf '/srv/vantor/programs\r\n73 de DL0XYZ\r\n' >/etc/vantor/config.run
  dpkg -i --force-confold "$debs"/*.deb >/dev/null || fail "second dpkg -i"
  [ "$(tr -d '\r' </etc/vantor/config.run | sed -n 2p)" = "73 de DL0XYZ" ] \
    || fail "the reinstall replaced the sysop's config.run"
  echo "ok    a reinstall keeps the sysop's /etc/vantor/config.run"
  grep -q '^HOST_CALL=DB0VTR$' /etc/vantor/vantor.conf || fail "the reinstall replaced the sysop's vantor.conf"
  echo "ok    a reinstall keeps the sysop's /etc/vantor/vantor.conf"
  exit 0
fi

report=$(/usr/bin/vantor-host "//Dipol 3.75 2.4" | bytes)
expected=$(printf 'Berechnung des Halbwellen-Dipols:\r\n' | bytes)
case $report in "$expected"*) ;; *) fail "vantor-host //Dipol: $report" ;; esac
/usr/bin/vantor-host "//Dipol 3.75 2.4" | grep -a -q "$(printf '^Dipollaenge..............:     38.980 Meter\r$')" \
  || fail "vantor-host //Dipol: no dipole length"
echo 'ok    /usr/bin/vantor-host "//Dipol 3.75 2.4": the dipole report'
greeting=$(/usr/bin/vantor-host "//RUN" | bytes)
expected=$(printf 'Hey DL1ABC, missing Program-Name !!\r\nType: //RUN PROGNAME [PARAS]\r\n' | bytes)
[ "$greeting" = "$expected" ] || fail "vantor-host //RUN: $greeting"
echo 'ok    /usr/bin/vantor-host "//RUN": RUN reads /etc/vantor/config.run through /usr/lib/vantor/config.run'
[ "$(readlink /usr/lib/vantor/config.run)" = /etc/vantor/config.run ] || fail "config.run link"
# Made from the package's templates at install and kept by ucf, which
# asks before it changes a file that the sysop edited.
for file in config.run vantor.conf; do
  ucfq -w vantor-tools | grep -q "^/etc/vantor/$file:vantor-tools:Yes:" \
    || fail "/etc/vantor/$file is not kept by ucf for vantor-tools"
  cmp -s "/etc/vantor/$file" "/usr/share/vantor/$file" || fail "/etc/vantor/$file is not the shipped template"
  echo "ok    /etc/vantor/$file is the shipped /usr/share/vantor/$file, kept by ucf for vantor-tools"
done
/usr/bin/vantor-host --version
/usr/bin/vantor-node --version
# As shipped, HOST_CALL is the placeholder: nothing starts, and the caller
# hears one short line (the sysop's line, naming the file, goes to the log).
refusal=$(/usr/bin/vantor-node call Dipol DL1ABC-7 3.75 2.4 | bytes) || true
expected=$(printf 'vantor-node: this station is not set up yet; nothing started.\r\n' \
           | bytes)
[ "$refusal" = "$expected" ] || fail "vantor-node with the shipped vantor.conf: $refusal"
code=0; /usr/bin/vantor-node call Dipol DL1ABC-7 >/dev/null || code=$?
[ "$code" -eq 78 ] || fail "vantor-node with the shipped vantor.conf ended with $code, not 78"
echo "ok    /usr/bin/vantor-node with the shipped /etc/vantor/vantor.conf: the N0CALL line, exit 78"

# The sysop's first set-up: the station's call, and the programs directory
# that config.run names.
sed -i 's/^HOST_CALL=N0CALL$/HOST_CALL=DB0VTR/' /etc/vantor/vantor.conf
mkdir -p /srv/vantor/programs
ln -sf /usr/bin/Dipol /srv/vantor/programs/Dipol.exe
/usr/bin/vantor-node call Dipol DL1ABC-7 3.75 2.4 | tr -d '\r' \
  | grep -q '^Dipollaenge..............:     38.980 Meter$' || fail "vantor-node call Dipol"
echo "ok    /usr/bin/vantor-node call Dipol DL1ABC-7 3.75 2.4: the dipole report"
printf 'DL1ABC\rB\r' | /usr/bin/vantor-node session | grep -a -q 'DB0VTR> 73, bye\.' \
  || fail "vantor-node session: the prompt is not HOST_CALL of /etc/vantor/vantor.conf"
echo "ok    /usr/bin/vantor-node reads HOST_CALL=DB0VTR of /etc/vantor/vantor.conf (its session's prompt)"
# The agw form hands over to the bridge beside it, which, with no AGW port
# to reach, says so and tries again until it is stopped.
agw_lines=$(timeout 3 /usr/bin/vantor-node --agw 127.0.0.1:1 agw 2>&1 >/dev/null || true)
printf '%s\n' "$agw_lines" | grep -q '^vantor-agw: agw: cannot reach 127\.0\.0\.1:1 (error [0-9]*); again in 1 s$' \
  || fail "vantor-node agw: the bridge did not start: $agw_lines"
echo "ok    /usr/bin/vantor-node agw hands over to /usr/bin/vantor-agw"
for example in uronode.conf ax25d.conf inetd.conf vantor-node@.service vantor-node-agw.service fbb-pg.txt; do
  grep -q '/usr/bin/vantor-node' "/usr/share/doc/vantor-tools/$example" \
    || fail "/usr/share/doc/vantor-tools/$example does not name /usr/bin/vantor-node"
done
zcat -f /usr/share/man/man7/vantor-node.7* | grep -q '/usr/share/doc/vantor-tools' \
  || fail "vantor-node(7) does not name the package's examples"
echo "ok    the node examples in /usr/share/doc/vantor-tools name the installed adapter, as vantor-node(7) says"
out=$(/usr/bin/RUN Dipol 3.75 2.4 7 DB0VTR DL1ABC 7 DB0VTR DL1ABC | tr -d '\r')
echo "$out" | grep -q '^Dipollaenge..............:     38.980 Meter$' || fail "RUN Dipol: $out"
echo "$out" | grep -q 'EXIT-Code: 0 \*\*\*' || fail "RUN Dipol: no EXIT-Code: 0"
echo "ok    //RUN Dipol from /srv/vantor/programs: the dipole report, EXIT-Code: 0"

