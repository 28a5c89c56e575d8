#!/bin/sh
# The call sign asked at install, checked inside a private root (never on
# the machine itself): debconf's answer lands in HOST_CALL of
# /etc/vantor/vantor.conf and in config.run's closing line; ucf keeps a
# sysop's edits through reinstall, dpkg-reconfigure and the upgrade from
# the release that had both files as conffiles; answers that are no call
# sign (REFUSED, one a line) are refused with nothing written; the purge
# leaves neither the files nor the answer.
#
#   check_debconf.sh OLD_DEB NEW_DEB REFUSED
set -eu
old=${1:?usage: check_debconf.sh OLD_DEB NEW_DEB REFUSED}
new=${2:?usage: check_debconf.sh OLD_DEB NEW_DEB REFUSED}
refused=${3:?usage: check_debconf.sh OLD_DEB NEW_DEB REFUSED}
export DEBIAN_FRONTEND=noninteractive
fail() { echo "FAIL: debconf: $*" >&2; exit 1; }
conf=/etc/vantor/vantor.conf
run=/etc/vantor/config.run

preseed() { echo "vantor-tools vantor-tools/call-sign string $1" | debconf-set-selections; }
answer() { debconf-show vantor-tools | sed -n 's/^[* ]*vantor-tools\/call-sign: *//p'; }
install() { dpkg -i "$1" >/tmp/dpkg.out 2>&1 || { cat /tmp/dpkg.out; fail "dpkg -i $1"; }; }
reconfigure() {
  dpkg-reconfigure vantor-tools >/tmp/dpkg.out 2>&1 || { cat /tmp/dpkg.out; fail "dpkg-reconfigure"; }
}
purge() {
  dpkg --purge vantor-tools >/tmp/dpkg.out 2>&1 || { cat /tmp/dpkg.out; fail "dpkg --purge"; }
  for path in /etc/vantor /var/lib/vantor; do
    [ ! -e "$path" ] || fail "$path is still there after the purge: $(ls -A "$path")"
  done
  [ -z "$(answer)" ] || fail "the answer $(answer) is still in debconf after the purge"
  ! grep -q 'vantor-tools/call-sign' /var/cache/debconf/config.dat || fail "debconf still holds the question"
  ! grep -qs '/etc/vantor/' /var/lib/ucf/hashfile /var/lib/ucf/registry || fail "ucf still knows /etc/vantor"
}
# What the two files must hold for a call: the line, and config.run's
# closing line with its CR LF.
holds_call() {
  grep -qx "HOST_CALL=$1" "$conf" || fail "$2: $conf has $(grep '^HOST_CALL' "$conf"), not HOST_CALL=$1"
  [ "$(sed -n 2p "$run" | od -An -c | tr -s ' \n' ' ')" = "$(printf '73 de %s\r\n' "$1" | od -An -c | tr -s ' \n' ' ')" ] \
    || fail "$2: config.run's line 2 is $(sed -n 2p "$run" | od -An -c), not 73 de $1 CR LF"
}
# Every byte, inode and time of the files under /etc/vantor and /var/lib/vantor.
state() { find /etc/vantor /var/lib/vantor -type f -exec stat -c '%n %i %Y %s' {} + | sort; cat /etc/vantor/* /var/lib/vantor/* | md5sum; }

# A noninteractive install without an answer: the placeholder, and the
# files exactly the shipped templates, both registered with ucf.
install "$new"
cmp -s "$conf" /usr/share/vantor/vantor.conf && cmp -s "$run" /usr/share/vantor/config.run \
  || fail "the noninteractive install did not give the shipped files"
holds_call N0CALL "the noninteractive install"
for file in $conf $run; do
  ucfq -w vantor-tools | grep -q "^$file:vantor-tools:Yes:No$" || fail "$file is not registered with ucf: $(ucfq -w vantor-tools)"
done
[ -z "$(dpkg-query -W -f='${Conffiles}' vantor-tools)" ] || fail "dpkg lists conffiles"
echo "ok    noninteractive install: HOST_CALL=N0CALL and 73 de N0CALL, both files as shipped, kept by ucf, no conffile"
purge
echo "ok    purge: no /etc/vantor, no /var/lib/vantor, no debconf answer, nothing in ucf's records"

# A preseeded answer is used; the programs then go on the air with it.
preseed DL0ABC
install "$new"
holds_call DL0ABC "the preseeded install"
printf 'DL1ABC\rB\r' | /usr/bin/vantor-node session | grep -a -q 'DL0ABC> 73, bye\.' \
  || fail "vantor-node does not take HOST_CALL=DL0ABC"
echo "ok    preseeded DL0ABC: HOST_CALL=DL0ABC, 73 de DL0ABC, and vantor-node's prompt DL0ABC>"

# dpkg-reconfigure with a new answer changes both files that nobody edited.
preseed DB0VTR-1/P
reconfigure
holds_call DB0VTR-1/P "dpkg-reconfigure"
echo "ok    dpkg-reconfigure with DB0VTR-1/P: both files changed"

# Refused answers: nothing written, the last good answer kept in debconf.
before=$(state)
count=0
while IFS= read -r bad; do
  case $bad in '#'*) continue ;; esac
  preseed "$bad"
  reconfigure
  grep -q 'is not a call sign' /tmp/dpkg.out || fail "no refusal for \"$bad\": $(cat /tmp/dpkg.out)"
  [ "$(state)" = "$before" ] || fail "the answer \"$bad\" changed /etc/vantor or /var/lib/vantor"
  [ "$(answer)" = DB0VTR-1/P ] || fail "after \"$bad\" debconf holds $(answer)"
  count=$((count + 1))
done <"$refused"
[ "$count" -ge 8 ] || fail "only $count refused answers in $refused"
echo "ok    $count answers that are no call sign (a blank, quotes, ';', '\$(', '../../etc/passwd', '#', '=', 33 bytes ...)" \
     "refused by dpkg-reconfigure: not a byte, inode or time changed, DB0VTR-1/P kept"
# Asked in person (debconf's plain-text frontend, the answers on its
# input): a refused answer is named and the question comes again.
printf 'DL0 ABC\nDL0TTY\n' | DEBIAN_FRONTEND=teletype dpkg-reconfigure vantor-tools >/tmp/dpkg.out 2>&1 \
  || { cat /tmp/dpkg.out; fail "dpkg-reconfigure with the teletype frontend"; }
grep -q '^Not a call sign: DL0 ABC$' /tmp/dpkg.out || fail "the teletype frontend named no refusal: $(cat /tmp/dpkg.out)"
[ "$(grep -c '^Call sign of this station:' /tmp/dpkg.out)" -eq 2 ] || fail "the question was not asked again"
holds_call DL0TTY "the answer typed after a refused one"
echo "ok    asked in person: \"DL0 ABC\" named as no call sign, asked again, DL0TTY in both files"
purge
preseed 'DL0ABC;reboot'
install "$new"
grep -q 'is not a call sign' /tmp/dpkg.out || fail "no refusal at install: $(cat /tmp/dpkg.out)"
cmp -s "$conf" /usr/share/vantor/vantor.conf && cmp -s "$run" /usr/share/vantor/config.run \
  || fail "an install with a refused answer did not give the shipped files"
[ -z "$(answer)" ] || fail "after a refused install debconf holds $(answer)"
echo "ok    install with a preseeded DL0ABC;reboot: refused, the files as shipped with N0CALL"

# The sysop's own edit: ucf keeps the edited file through a reinstall and a
# reconfigure, and changes the other, unedited one.
printf '# the sysop\nHOST_CALL=DL0OWN\n' >>"$conf"
cp "$conf" /tmp/vantor.conf.sysop
install "$new"
cmp -s "$conf" /tmp/vantor.conf.sysop || fail "the reinstall changed the sysop's vantor.conf"
preseed DL0NEW
reconfigure
cmp -s "$conf" /tmp/vantor.conf.sysop || fail "dpkg-reconfigure changed the sysop's vantor.conf"
[ "$(sed -n 2p "$run" | tr -d '\r')" = "73 de DL0NEW" ] || fail "dpkg-reconfigure left the unedited config.run"
printf '/srv/own/programs\r\n73 de DL0OWN\r\n' >"$run"
cp "$run" /tmp/config.run.sysop
preseed DL0NXT
reconfigure
install "$new"
cmp -s "$conf" /tmp/vantor.conf.sysop && cmp -s "$run" /tmp/config.run.sysop \
  || fail "dpkg-reconfigure or the reinstall changed an edited file"
echo "ok    the sysop's edited vantor.conf and config.run kept byte for byte through reinstalls and" \
     "dpkg-reconfigure; the unedited config.run took the new call meanwhile"
purge

# The upgrade from the release with the two conffiles, both edited: kept
# byte for byte, no longer dpkg's conffiles, nothing left beside them but
# ucf's copy of the new file; a later answer changes neither.
install "$old"
from=$(dpkg-query -W -f='${Version}' vantor-tools)
sed -i 's/^HOST_CALL=N0CALL$/HOST_CALL=DL0SYS/' "$conf"
printf '# the station of the sysop\nRUN_LIMIT=30\n' >>"$conf"
printf '/srv/sysop/programs\r\n73 de DL0SYS\r\n' >"$run"
cp "$conf" /tmp/vantor.conf.sysop
cp "$run" /tmp/config.run.sysop
install "$new"
cmp -s "$conf" /tmp/vantor.conf.sysop && cmp -s "$run" /tmp/config.run.sysop \
  || fail "the upgrade from $from changed an edited file"
[ -z "$(dpkg-query -W -f='${Conffiles}' vantor-tools)" ] || fail "obsolete conffiles after the upgrade"
leftover=$(ls -A /etc/vantor | grep -v -x -e vantor.conf -e config.run -e vantor.conf.ucf-dist -e config.run.ucf-dist || true)
[ -z "$leftover" ] || fail "left in /etc/vantor after the upgrade: $leftover"
[ "$(answer)" = DL0SYS ] || fail "the question did not offer the sysop's HOST_CALL DL0SYS: $(answer)"
preseed DL0LTR
reconfigure
cmp -s "$conf" /tmp/vantor.conf.sysop && cmp -s "$run" /tmp/config.run.sysop \
  || fail "dpkg-reconfigure after the upgrade changed an edited file"
echo "ok    upgrade from $from with both files edited: kept byte for byte, no conffile of dpkg's left," \
     "the sysop's HOST_CALL the answer; dpkg-reconfigure keeps them"
purge

# The upgrade from it unedited: ucf knows the released files, replaces them
# without asking and puts the preseeded call into both.
install "$old"
preseed DL0UPG
install "$new"
holds_call DL0UPG "the upgrade from $from unedited"
[ "$(ls -A /etc/vantor | tr '\n' ' ')" = "config.run vantor.conf " ] || fail "left in /etc/vantor: $(ls -A /etc/vantor)"
echo "ok    upgrade from $from unedited, DL0UPG preseeded: both files took the call, nothing beside them"
purge
