#!/usr/bin/env python3
"""vantor-node check as a process, against a station laid out in a
temporary tree: the settings file, config.run beside RUN's real program
file, RUN's programs, and the files of URONode, ax25d, FBB, inetd and
systemd under VANTOR_CHECK_ROOT, with the examples under
VANTOR_CHECK_EXAMPLES. Each case changes the tree from the station that
is set up, and its expected lines and exit code are data.

  test_check.py --adapter build/bin/vantor-node --examples node/examples
"""

import argparse
import os
import pwd
import shutil
import stat
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))),
                                "support"))
import emulator  # noqa: E402

ARGS = None
FBB = None  # FBB's PG folder of the build (--fbb-folder)
SCRIPT = "#!/bin/sh\nexit 0\n"

# The station that is set up: every line of its check, in order. {T} is the
# tree, {S} the settings file, {A} the adapter, {E} the examples, {F} FBB's
# PG folder, {INETD} the example's inetd line; every line ends in CR LF.
ALL_WELL = """\
settings file: {S}
  PRIVILEGE=7  the default
  HOST_CALL=DB0VTR  from {S}, line 2
  RUN_LIMIT=90  from {S}, line 3
  WRITE_TIMEOUT=60  the default
  LOG=yes  the default
  LOG_WORDS=no  the default
  NOCALL=no  the default
  CALLER=NOCALL  the default
  IDLE_TIMEOUT=300  the default
  SESSION_LIMIT=1800  the default
  MAX_STARTS=100  the default
  SETTLE_TIME=1.5  the default
  AGW_ADDRESS=127.0.0.1:8000  the default
  AGW_REMOTE=no  the default
  PACLEN=256  the default
  AGW_CALLS=  the default
program Dipol: {T}/bin/Dipol
program Kreis: {T}/bin/Kreis
program RUN: {T}/bin/RUN
config.run: {T}/lib/run/config.run
  line 1, the folder of RUN's programs: {T}/programs
  line 2, the closing line: 73 de DB0VTR
  RUN offers news
URONode: {T}/node/etc/ax25/uronode.conf, line 3 starts Dipol
URONode: {T}/node/etc/ax25/uronode.conf, line 4 starts Kreis
URONode: {T}/node/etc/ax25/uronode.conf, line 5 starts RUN
ax25d: {T}/node/etc/ax25/ax25d.conf, line 2 starts URONode
FBB: {T}/node{F}/dipol starts Dipol
FBB: {T}/node{F}/kreis starts Kreis
FBB: {T}/node{F}/run starts RUN
inetd: {T}/node/etc/inetd.conf, line 2 starts the session
systemd: {T}/node/etc/systemd/system/sockets.target.wants/vantor-node.socket is enabled
direwolf: not installed (no {T}/node/usr/bin/direwolf)
all is well
"""

# Each case: a name, what it does to the tree (methods of Station with
# their arguments), the exit code, and the check's lines as edits of
# ALL_WELL: each named line replaced in place by the lines that follow it
# (none: the line goes). With edits None, the lines given must be among
# the check's lines (the settings file refused: every setting changes).
UR = "URONode: {T}/node/etc/ax25/uronode.conf"
# The lines of URONode, ax25d, FBB and inetd when none of them is installed.
NODES_NOT_INSTALLED = [
    (UR + ", line 3 starts Dipol", ["URONode: not installed (no {T}/node/etc/ax25/uronode.conf)"]),
    (UR + ", line 4 starts Kreis", []),
    (UR + ", line 5 starts RUN", []),
    ("ax25d: {T}/node/etc/ax25/ax25d.conf, line 2 starts URONode",
     ["ax25d: not installed (no {T}/node/etc/ax25/ax25d.conf)"]),
    ("FBB: {T}/node{F}/dipol starts Dipol", ["FBB: not installed (no folder {T}/node{F})"]),
    ("FBB: {T}/node{F}/kreis starts Kreis", []),
    ("FBB: {T}/node{F}/run starts RUN", []),
    ("inetd: {T}/node/etc/inetd.conf, line 2 starts the session",
     ["inetd: not installed (no {T}/node/etc/inetd.conf)"])]
DW = "direwolf: not installed (no {T}/node/usr/bin/direwolf)"
# direwolf installed, and the unit of vantor-node agw enabled.
AGW_INSTALLED = [("write", "node/usr/bin/direwolf", SCRIPT, 0o755)]
AGW_ENABLED = [("write", "node/etc/systemd/system/vantor-node-agw.service", "[Service]\n"),
               ("folder", "node/etc/systemd/system/multi-user.target.wants"),
               ("link", "../vantor-node-agw.service",
                "node/etc/systemd/system/multi-user.target.wants/vantor-node-agw.service")]
CASES = [
    ("the placeholder in the file", [("settings", "# the station\nHOST_CALL=N0CALL\nRUN_LIMIT=90\n")], 78,
     [("  HOST_CALL=DB0VTR  from {S}, line 2", ["  HOST_CALL=N0CALL  from {S}, line 2"]),
      ("  AGW_CALLS=  the default",
       ["  AGW_CALLS=  the default",
        "problem: {S}, line 2: HOST_CALL is still N0CALL, the placeholder: write HOST_CALL=the "
        "station's call sign"]),
      ("all is well", ["1 problem"])]),
    ("the placeholder from the environment", [("environment", "VANTOR_HOST_CALL", "n0call")], 78,
     [("  HOST_CALL=DB0VTR  from {S}, line 2", ["  HOST_CALL=n0call  from the environment, VANTOR_HOST_CALL"]),
      ("  AGW_CALLS=  the default",
       ["  AGW_CALLS=  the default",
        "problem: VANTOR_HOST_CALL is N0CALL, the placeholder: set it to the station's call sign"]),
      ("all is well", ["1 problem"])]),
    ("a call from the option", [("option", "--host-call=DB0OPT")], 0,
     [("  HOST_CALL=DB0VTR  from {S}, line 2", ["  HOST_CALL=DB0OPT  from the option --host-call"])]),
    ("no settings file", [("remove", "etc/vantor.conf")], 78, None,
     ["settings file: {S}",
      "problem: {S}: missing; the forms read their settings from it",
      "  HOST_CALL=N0CALL  the default",
      "problem: {S}: no HOST_CALL, so it is N0CALL, the default, and nothing starts: add "
      "HOST_CALL=the station's call sign",
      "2 problems"]),
    ("a quoted value", [("settings", "# the station\nHOST_CALL=\"DB0VTR\"\nRUN_LIMIT=90\n")], 78, None,
     ["problem: {S}, line 2: quotes become part of the value; write HOST_CALL=DB0VTR (the settings "
      "below leave the file out)"]),
    ("a settings file others may write", [("chmod", "etc/vantor.conf", 0o666)], 78, None,
     ["problem: {S}: writable by group or others (mode 0666); chmod go-w it (the settings below "
      "leave the file out)"]),
    ("config.run missing", [("remove", "etc/config.run")], 78,
     [("config.run: {T}/lib/run/config.run",
       ["problem: {T}/lib/run/config.run: missing, so RUN answers every call with \"Internal Error !!!\""]),
      ("  line 1, the folder of RUN's programs: {T}/programs", []),
      ("  line 2, the closing line: 73 de DB0VTR", []),
      ("  RUN offers news", []),
      ("all is well", ["1 problem"])]),
    ("config.run with the placeholder and no folder",
     [("write", "etc/config.run", "/nowhere\r\n73 de N0CALL\r\n")], 78,
     [("  line 1, the folder of RUN's programs: {T}/programs", ["  line 1, the folder of RUN's programs: /nowhere"]),
      ("  line 2, the closing line: 73 de DB0VTR",
       ["  line 2, the closing line: 73 de N0CALL",
        "problem: {T}/lib/run/config.run, line 2: still holds N0CALL, the placeholder: write 73 de DB0VTR",
        "problem: {T}/lib/run/config.run, line 1: /nowhere is not a folder"]),
      ("  RUN offers news", []),
      ("all is well", ["2 problems"])]),
    ("config.run with LF line ends",
     [("write", "etc/config.run", "{T}/programs\n73 de DB0VTR\n")], 0, []),
    ("a dangling link and a program that cannot run",
     [("link", "/nowhere/x", "programs/gone.exe"), ("chmod", "programs/news.exe", 0o644)], 78, None,
     ["problem: {T}/programs/gone.exe: a link that leads nowhere",
      "problem: {T}/programs/news.exe: not a runnable file",
      "  RUN offers no program yet (no NAME.exe in its folder)",
      "2 problems"]),
    ("Kreis not installed", [("remove", "bin/Kreis")], 78,
     [("program Kreis: {T}/bin/Kreis",
       ["problem: {T}/bin/Kreis: Kreis is not installed as a runnable file beside vantor-node"]),
      ("all is well", ["1 problem"])]),
    ("URONode without the RUN line, in its own spelling",
     [("write", "node/etc/ax25/uronode.conf", "# uronode\nAlias CQ\n"
       "ExtCmd DIPOL 0 nobody {A} vantor-node call Dipol %S\n"
       "extcmd kreis 0 nobody {A}  vantor-node\t call  KREIS  %S\n")], 0,
     [(UR + ", line 5 starts RUN",
       [UR + " has no ExtCmd for RUN; add:",
        "    ExtCmd RUN 0 nobody {A} vantor-node call RUN %S %1 %2 %3 %4 %5 %6 %7 %8 %9"])]),
    ("nothing hooked",
     [("write", "node/etc/ax25/uronode.conf", "# nothing\n"), ("write", "node/etc/ax25/ax25d.conf", "#\n"),
      ("remove", "node{F}/dipol"), ("remove", "node{F}/kreis"),
      ("link", "/nowhere", "node{F}/kreis"), ("write", "node/etc/inetd.conf", "# none\n"),
      ("remove", "node/etc/systemd/system/sockets.target.wants/vantor-node.socket")], 78,
     [(UR + ", line 3 starts Dipol",
       [UR + " has no ExtCmd for Dipol; add:",
        "    ExtCmd DIPOL 0 nobody {A} vantor-node call Dipol %S %1 %2 %3 %4 %5 %6 %7 %8 %9"]),
      (UR + ", line 4 starts Kreis",
       [UR + " has no ExtCmd for Kreis; add:",
        "    ExtCmd KREIS 0 nobody {A} vantor-node call Kreis %S %1 %2 %3 %4 %5 %6 %7 %8 %9"]),
      (UR + ", line 5 starts RUN",
       [UR + " has no ExtCmd for RUN; add:",
        "    ExtCmd RUN 0 nobody {A} vantor-node call RUN %S %1 %2 %3 %4 %5 %6 %7 %8 %9"]),
      ("ax25d: {T}/node/etc/ax25/ax25d.conf, line 2 starts URONode",
       ["ax25d: {T}/node/etc/ax25/ax25d.conf starts neither vantor-node nor URONode; add, with your "
        "call and port:",
        "    [N0CALL-2 VIA 1]",
        "    NOCALL   * * * * * *  L",
        "    default  * * * * * *  -  root    /usr/sbin/uronode  uronode",
        "    [N0CALL-5 VIA 1]",
        "    NOCALL   * * * * * *  L",
        "    default  * * * * * *  -  nobody  {A}  vantor-node call RUN %S news"]),
      ("FBB: {T}/node{F}/dipol starts Dipol",
       ["FBB: {T}/node{F}/dipol is no link to vantor-node; as root:",
        "    ln -s {A} {T}/node{F}/dipol"]),
      ("FBB: {T}/node{F}/kreis starts Kreis",
       ["problem: {T}/node{F}/kreis: a link that leads nowhere",
        "FBB: {T}/node{F}/kreis is no link to vantor-node; as root:",
        "    ln -s {A} {T}/node{F}/kreis"]),
      ("inetd: {T}/node/etc/inetd.conf, line 2 starts the session",
       ["inetd: {T}/node/etc/inetd.conf has no line for vantor-node; for LinBPQ, add:",
        "    {INETD}"]),
      ("systemd: {T}/node/etc/systemd/system/sockets.target.wants/vantor-node.socket is enabled",
       ["systemd: vantor-node.socket is not enabled; for LinBPQ, as root:",
        "    cp {E}/vantor-node.socket {E}/vantor-node@.service {T}/node/etc/systemd/system/",
        "    systemctl enable --now vantor-node.socket"]),
      ("all is well", ["problem: no node program starts vantor-node yet: add the lines above",
                       "2 problems"])]),
    ("no node program installed",
     [("remove", "node/etc/ax25/uronode.conf"), ("remove", "node/etc/ax25/ax25d.conf"),
      ("remove", "node{F}"), ("remove", "node/etc/inetd.conf"), ("remove", "node/run/systemd")], 78,
     NODES_NOT_INSTALLED + [
      ("systemd: {T}/node/etc/systemd/system/sockets.target.wants/vantor-node.socket is enabled",
       ["systemd: not running (no {T}/node/run/systemd/system)"]),
      ("all is well", ["problem: no node program starts vantor-node yet: add the lines above",
                       "1 problem"])]),
    ("the AGW unit enabled", AGW_INSTALLED + AGW_ENABLED + [("write", "bin/vantor-agw", SCRIPT, 0o755)], 0,
     [(DW, ["direwolf: {T}/node/etc/systemd/system/multi-user.target.wants/vantor-node-agw.service "
            "is enabled"])]),
    ("direwolf alone",
     AGW_INSTALLED + AGW_ENABLED + [("write", "bin/vantor-agw", SCRIPT, 0o755)] +
     [("remove", "node/etc/ax25/uronode.conf"), ("remove", "node/etc/ax25/ax25d.conf"),
      ("remove", "node{F}"), ("remove", "node/etc/inetd.conf"),
      ("remove", "node/etc/systemd/system/sockets.target.wants/vantor-node.socket")], 0,
     NODES_NOT_INSTALLED + [
      ("systemd: {T}/node/etc/systemd/system/sockets.target.wants/vantor-node.socket is enabled",
       ["systemd: vantor-node.socket is not enabled; for LinBPQ, as root:",
        "    cp {E}/vantor-node.socket {E}/vantor-node@.service {T}/node/etc/systemd/system/",
        "    systemctl enable --now vantor-node.socket"]),
      (DW, ["direwolf: {T}/node/etc/systemd/system/multi-user.target.wants/vantor-node-agw.service "
            "is enabled"])]),
    ("direwolf without the AGW unit", AGW_INSTALLED, 0,
     [(DW, ["direwolf: vantor-node-agw.service is not enabled; for direwolf alone, as root:",
            "    cp {E}/vantor-node-agw.service {T}/node/etc/systemd/system/",
            "    systemctl enable --now vantor-node-agw.service",
            "  with AGWPORT 8000 in direwolf.conf"])]),
    ("the AGW unit without the bridge, for a port beyond this machine",
     AGW_INSTALLED + AGW_ENABLED + [("option", "--agw=192.0.2.1:8000")], 78,
     [("  AGW_ADDRESS=127.0.0.1:8000  the default",
       ["  AGW_ADDRESS=192.0.2.1:8000  from the option --agw"]),
      (DW, ["direwolf: {T}/node/etc/systemd/system/multi-user.target.wants/vantor-node-agw.service "
            "is enabled",
            "problem: vantor-agw is not installed beside vantor-node, so agw starts nothing",
            "problem: AGW_ADDRESS needs an IPv4 HOST:PORT on this machine, or AGW_REMOTE=yes"]),
      ("all is well", ["2 problems"])]),
]


class Station:
    """A station that is set up, in a temporary tree."""

    def __init__(self, root):
        self.root = root
        self.adapter = self.path("bin/vantor-node")
        self.settings = self.path("etc/vantor.conf")
        self.examples = self.path("examples")
        self.environment = dict(os.environ, VANTOR_CHECK_ROOT=self.path("node"),
                                VANTOR_CHECK_EXAMPLES=self.examples)
        self.environment.pop("VANTOR_HOST_CALL", None)
        self.environment.pop("VANTOR_PRIVILEGE", None)
        self.options = []
        os.makedirs(self.path("bin"))
        shutil.copy2(ARGS.adapter, self.adapter)
        for name in ("Dipol", "Kreis"):
            self.write("bin/" + name, SCRIPT, 0o755)
        # RUN's real program file lies elsewhere, with config.run beside it
        # as a link into etc/, as the package lays it out.
        self.write("lib/run/RUN", SCRIPT, 0o755)
        os.symlink(self.path("lib/run/RUN"), self.path("bin/RUN"))
        self.write("etc/config.run", "%s\r\n73 de DB0VTR\r\n" % self.path("programs"))
        os.symlink(self.path("etc/config.run"), self.path("lib/run/config.run"))
        self.write("programs/news.exe", SCRIPT, 0o755)
        self.write("programs/notes.txt", "not offered\n")
        self.write("etc/vantor.conf", "# the station\nHOST_CALL=DB0VTR\nRUN_LIMIT=90\n")
        os.makedirs(self.examples)
        for name in os.listdir(ARGS.examples):
            with open(os.path.join(ARGS.examples, name)) as stream:
                text = stream.read()
            text = text.replace("@VANTOR_NODE@", self.adapter).replace(
                "@VANTOR_FBB_PG_DIR@", self.path("node" + FBB))
            self.write("examples/" + name, text)
        self.write("node/etc/ax25/uronode.conf", "# uronode\nAlias CQ\n" + "".join(
            line + "\n" for line in self.example_lines("uronode.conf")))
        self.write("node/etc/ax25/ax25d.conf", "[DB0VTR-2 VIA 1]\n"
                   "default * * * * * * - root /usr/sbin/uronode uronode\n")
        for name in ("dipol", "kreis", "run"):
            os.makedirs(self.path("node" + FBB), exist_ok=True)
            os.symlink(self.adapter, self.path("node%s/%s" % (FBB, name)))
        self.write("node/etc/inetd.conf", "# inetd\n" + self.example_lines("inetd.conf")[0] + "\n")
        os.makedirs(self.path("node/run/systemd/system"))
        self.write("node/etc/systemd/system/vantor-node.socket", "[Socket]\n")
        os.makedirs(self.path("node/etc/systemd/system/sockets.target.wants"))
        os.symlink("../vantor-node.socket",
                   self.path("node/etc/systemd/system/sockets.target.wants/vantor-node.socket"))

    def path(self, relative):
        return os.path.join(self.root, relative)

    def example_lines(self, name):
        with open(self.path("examples/" + name)) as stream:
            return [line.rstrip("\n") for line in stream if line.strip() and line[0] not in "#;"]

    def write(self, relative, text, mode=0o644):
        path = self.path(relative)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w") as stream:
            stream.write(self.expand(text))
        os.chmod(path, mode)

    # The changes of the cases.
    def settings_(self, text):
        self.write("etc/vantor.conf", text)

    def remove(self, relative):
        path = self.path(relative)
        if os.path.isdir(path) and not os.path.islink(path):
            shutil.rmtree(path)
        else:
            os.unlink(path)

    def chmod(self, relative, mode):
        os.chmod(self.path(relative), mode)

    def folder(self, relative):
        os.makedirs(self.path(relative), exist_ok=True)

    def link(self, target, relative):
        os.symlink(target, self.path(relative))

    def environment_(self, name, value):
        self.environment[name] = value

    def option(self, option):
        self.options.append(option)

    def change(self, action, *arguments):
        arguments = [argument.replace("{F}", FBB) if isinstance(argument, str) else argument
                     for argument in arguments]
        method = {"settings": self.settings_, "environment": self.environment_}.get(action)
        (method or getattr(self, action))(*arguments)

    def expand(self, line):
        if "{INETD}" in line:
            # The example's own line, its tabs as blanks, whatever its count.
            line = line.replace("{INETD}", self.example_lines("inetd.conf")[0].replace("\t", " "))
        return (line.replace("{T}", self.root).replace("{S}", self.settings)
                .replace("{A}", self.adapter).replace("{E}", self.examples).replace("{F}", FBB))

    def check(self, **options):
        done, _ = emulator.run([self.adapter, "--settings", self.settings] + self.options + ["check"],
                               stdin=subprocess.DEVNULL, capture_output=True, timeout=20,
                               env=self.environment, **options)
        return done


class Check(unittest.TestCase):
    def setUp(self):
        root = tempfile.mkdtemp(prefix="vantor-check-")
        self.addCleanup(shutil.rmtree, root, ignore_errors=True)
        os.chmod(root, 0o755)
        self.station = Station(os.path.realpath(root))

    def edited(self, edits):
        lines = [self.station.expand(line) for line in ALL_WELL.splitlines()]
        for old, new in edits:
            old = self.station.expand(old)
            self.assertIn(old, lines)
            at = lines.index(old)
            lines[at:at + 1] = [self.station.expand(line) for line in new]
        return lines

    def test_the_station_that_is_set_up(self):
        done = self.check()
        self.assertEqual(done.returncode, 0, done.stdout)
        self.assertEqual(done.stdout, self.station.expand(ALL_WELL).replace("\n", "\r\n").encode())
        self.assertEqual(done.stderr, b"")

    def check(self, **options):
        return self.station.check(**options)

    def test_cases(self):
        for case in CASES:
            name, changes, code, edits = case[:4]
            with self.subTest(name):
                self.setUp()
                for change in changes:
                    self.station.change(*change)
                done = self.check()
                out = done.stdout.decode("latin-1")
                self.assertTrue(out.endswith("\r\n"), out)
                lines = out[:-2].split("\r\n")
                self.assertEqual(done.returncode, code, out)
                if edits is not None:
                    self.assertEqual(lines, self.edited(edits))
                else:
                    # In this order, other lines between them.
                    at = 0
                    for line in case[4]:
                        line = self.station.expand(line)
                        self.assertIn(line, lines[at:])
                        at = lines.index(line, at) + 1

    def test_as_nobody(self):
        """Run as nobody: root's settings file is taken, a file of another
        user's is not, and what nobody cannot read is named."""
        if os.geteuid() != 0:
            self.skipTest("needs root, to run the check as nobody")
        nobody = pwd.getpwnam("nobody").pw_uid
        as_nobody = dict(user=nobody, group=nobody, extra_groups=[])
        done = self.check(**as_nobody)
        self.assertEqual(done.returncode, 0, done.stdout)
        os.chown(self.station.settings, nobody + 1, -1)
        lines = self.check(**as_nobody).stdout.decode().split("\r\n")
        self.assertIn("problem: %s: owned by user %d, neither root nor the running user (%d) (the "
                      "settings below leave the file out)" % (self.station.settings, nobody + 1, nobody),
                      lines)
        os.chown(self.station.settings, 0, -1)
        os.chmod(self.station.path("programs"), 0o700)
        lines = self.check(**as_nobody).stdout.decode().split("\r\n")
        self.assertIn("problem: %s/lib/run/config.run, line 1: the folder %s cannot be read"
                      % (self.station.root, self.station.path("programs")), lines)


def main():
    global ARGS
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--adapter", required=True)
    parser.add_argument("--examples", required=True, help="the folder of the node examples")
    parser.add_argument("--fbb-folder", required=True, help="FBB's PG folder that the build names")
    emulator.add_option(parser)
    ARGS, rest = parser.parse_known_args()
    emulator.use(ARGS.emulator)
    ARGS.adapter = os.path.abspath(ARGS.adapter)
    ARGS.examples = os.path.abspath(ARGS.examples)
    global FBB
    FBB = ARGS.fbb_folder
    emulator.unittest_main([sys.argv[0]] + rest)


if __name__ == "__main__":
    main()
