#!/usr/bin/env bash
# Runs the installed package's programs from their installed paths, as a
# sysop or the node software calls them, and keeps each one's exact bytes
# and exit code in OUT_DIR/NAME, so that the Raspberry Pi packages' bytes
# can be compared with the amd64 package's (tests/package/deb_round.sh).
#
#   tests/package/run_installed.sh OUT_DIR
#
# RUN starting Dipol needs the programs directory that
# /etc/vantor/config.run names; the caller makes it, or that run is left out.
set -euo pipefail
out=${1:?usage: run_installed.sh OUT_DIR}
mkdir -p "$out"

# keep NAME COMMAND...: the bytes of standard output, then the exit code.
keep() {
  local name=$1 code=0
  shift
  "$@" >"$out/$name" </dev/null || code=$?
  echo "exit $code" >>"$out/$name"
}

keep dipol /usr/bin/Dipol 3.75 2.4 7 DB0VTR DL1ABC
keep kreis /usr/bin/Kreis 100 x 10 7 DB0VTR DL1ABC
keep host-dipol /usr/bin/vantor-host "//Dipol 3.75 2.4"
# RUN through the link /usr/bin/RUN: it reads /etc/vantor/config.run through
# the link config.run beside its real file in /usr/lib/vantor.
keep run-greeting /usr/bin/RUN 7 DB0VTR DL1ABC
if [ -e /srv/vantor/programs/Dipol.exe ]; then
  keep run-dipol /usr/bin/RUN Dipol 3.75 2.4 7 DB0VTR DL1ABC 7 DB0VTR DL1ABC
fi
keep node-call /usr/bin/vantor-node call Dipol DL1ABC-7 3.75 2.4
code=0
printf 'DL1ABC-7\rDIPOL 3.75 2.4\r//Kreis 100 x 10\rRUN\rB\r' \
  | /usr/bin/vantor-node session >"$out/node-session" || code=$?
echo "exit $code" >>"$out/node-session"
ls "$out"
