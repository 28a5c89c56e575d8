#!/bin/sh
# The upgrade a sysop makes, inside a private root (tests/package/deb_round.sh,
# never on the machine itself): the previous release installed and set up
# (the station's call in vantor.conf, a closing line of its own in
# config.run, the programs directory), then the current package installed
# over it as apt upgrades a conffile that the sysop changed (keeping the
# sysop's). Both files must be kept byte for byte and the programs answer.
#
#   check_upgrade.sh OLD_DEB NEW_DEB
set -eu
old=${1:?usage: check_upgrade.sh OLD_DEB NEW_DEB}
new=${2:?usage: check_upgrade.sh OLD_DEB NEW_DEB}
fail() { echo "FAIL: upgrade: $*" >&2; exit 1; }

dpkg -i "$old" >/dev/null || fail "dpkg -i $old"
from=$(dpkg-query -W -f='${Version}' vantor-tools)
sed -i 's/^HOST_CALL=N0CALL$/HOST_CALL=DL0SYS/' /etc/vantor/vantor.conf
printf '# the station of the sysop\nRUN_LIMIT=30\n' >>/etc/vantor/vantor.conf
printf '/srv/vantor/programs\r\n73 de DL0SYS\r\n' >/etc/vantor/config.run
mkdir -p /srv/vantor/programs
ln -sf /usr/bin/Dipol /srv/vantor/programs/Dipol.exe
cp /etc/vantor/vantor.conf /tmp/vantor.conf.sysop
cp /etc/vantor/config.run /tmp/config.run.sysop

dpkg -i --force-confdef --force-confold "$new" >/dev/null || fail "dpkg -i $new over $from"
to=$(dpkg-query -W -f='${Version}' vantor-tools)
[ "$to" = "$(dpkg-deb -f "$new" Version)" ] || fail "vantor-tools is $to after the upgrade"
cmp -s /etc/vantor/vantor.conf /tmp/vantor.conf.sysop || fail "the sysop's vantor.conf was not kept"
cmp -s /etc/vantor/config.run /tmp/config.run.sysop || fail "the sysop's config.run was not kept"
echo "ok    upgraded from $from to $to: the sysop's /etc/vantor/vantor.conf and config.run kept byte for byte"

# RUN hands its program the words before the three that the host appends.
out=$(/usr/bin/vantor-node call RUN DL1ABC-7 Dipol 3.75 2.4 7 DL0SYS DL1ABC | tr -d '\r')
echo "$out" | grep -q '^Dipollaenge..............:     38.980 Meter$' || fail "vantor-node call RUN Dipol: $out"
echo "$out" | grep -q '^73 de DL0SYS$' || fail "RUN did not read the sysop's config.run: $out"
printf 'DL1ABC\rB\r' | /usr/bin/vantor-node session | grep -a -q 'DL0SYS> 73, bye\.' \
  || fail "vantor-node session: the prompt is not the sysop's HOST_CALL"
echo "ok    after the upgrade: vantor-node call RUN ... Dipol answers, RUN reads the sysop's config.run," \
     "vantor-node the sysop's HOST_CALL"
