#!/usr/bin/env python3
"""The real FBB (Debian's xfbbd) with a telnet port only, its PG folder
holding the links of the installed example: a caller logs in over TCP on
127.0.0.1, types PG DIPOL 3.75 2.4, PG KREIS 100 x 10 and PG RUN, and gets
exactly the bytes the programs write for those words and the trailer; a
program's fault leaves the caller at the BBS prompt.

  test_fbb.py --adapter vantor-node --example node/examples/fbb-pg.txt
              --lister launcher_child --program Dipol=PATH ...

xfbbd takes its fbb.conf from $FBBCONF, so the whole BBS lives in a scratch
folder. It listens on all interfaces at fixed ports; the test therefore
runs in a network namespace of its own, with only a loopback interface.
Exit 77 (skipped) only where xfbbd is not installed.
"""

import argparse
import ctypes
import fcntl
import os
import resource
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import node_support  # noqa: E402
import emulator  # noqa: E402
import tally  # noqa: E402

XFBBD = "/usr/sbin/xfbbd"
FBB_CONFIG = "/etc/ax25/fbb"
SKIP = 77
ARGS = None

PORT = 6300            # 189C in port.sys
CALLER = "DL1ABC"
FBB_CALLER = CALLER + "-0"  # FBB hands PG programs the call sign with its SSID
PROMPT = b"(1) DB0VTR BBS (H for help) >\r\n"

CLONE_NEWNET = 0x40000000
SIOCSIFFLAGS = 0x8914
IFF_UP = 0x1

# A telnet port on COM 1 and nothing else (port.sys of FBB's html docs,
# fmttelne.htm): R gives unknown callers read-only access, so no user needs
# registering.
PORT_SYS = """# telnet only
  1      1
#Com Interface Adress (Hex)  Baud
 1   9         %X         0
#TNC NbCh Com MultCh   Pacln Maxfr NbFwd MxBloc M/P-Fwd  Mode  Freq
  0   0    0   0        0     0     0     0      00/01   ----  File-fwd.
  1   4    1   0        250   2     4     10     13/60   TURY  Telnet
""" % PORT

FBB_CONF = """version = FBB7.0.11
callsign = DB0VTR.#BAY.DEU.EU
ssid = 0
qraloc = JN58TD
city = Test
name = Test
sysop = DL9ZZZ
data = {root}/data
config = {root}/etc
messages = {root}/data/mail
compressed = {root}/data/binmail
fbbdos = *,*,{root}/data/fbbdos,*,*,*,*,*
yapp = {root}/data/fbbdos/yapp
docs = {root}/data/docs
pg = {root}/pg
fdir = {root}/filter
sdir = {root}/server
tdir = {root}/tool
import = {root}/data/mail/mail.in
logs = OK
test = NO
askinfo = NO
mask = 3616
"""


def private_network():
    """This process and its children get a network namespace of their own
    with the loopback interface up."""
    libc = ctypes.CDLL(None, use_errno=True)
    if libc.unshare(CLONE_NEWNET) != 0:
        error = ctypes.get_errno()
        raise OSError(error, "unshare(CLONE_NEWNET): " + os.strerror(error))
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as probe:
        fcntl.ioctl(probe, SIOCSIFFLAGS, struct.pack("16sH14x", b"lo", IFF_UP))


class FbbTelnet(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.root = tempfile.mkdtemp(prefix="vantor-fbb-")
        cls.bin = node_support.program_folder(cls.root, ARGS.adapter, ARGS.programs,
                                              lister=ARGS.lister)
        shutil.copytree(FBB_CONFIG, os.path.join(cls.root, "etc"))
        with open(os.path.join(cls.root, "etc", "port.sys"), "w") as stream:
            stream.write(PORT_SYS)
        with open(os.path.join(cls.root, "etc", "fbb.conf"), "w") as stream:
            stream.write(FBB_CONF.format(root=cls.root))
        for folder in ("data/wp", "data/sat", "data/docs", "data/fbbdos/yapp", "pg", "filter",
                       "server", "tool"):
            os.makedirs(os.path.join(cls.root, folder))
        for number in range(10):
            for kind in ("mail", "binmail"):
                os.makedirs(os.path.join(cls.root, "data", kind, "mail%d" % number))

        # The example's links, with the PG folder of this BBS in the place of
        # Debian's and the adapter of the scratch folder.
        example = node_support.filled_in(
            ARGS.example, {"VANTOR_NODE": os.path.join(cls.bin, "vantor-node"),
                           "VANTOR_FBB_PG_DIR": os.path.join(cls.root, "pg")})
        links = [line.split() for line in example.splitlines() if line.startswith("ln -s ")]
        assert len(links) == 3, links
        for _, _, target, link in links:
            os.symlink(target, link)

        cls.log = open(os.path.join(cls.root, "xfbbd.log"), "wb")
        # FBB passes no options: the station's call comes from the
        # environment, which the PG programs inherit from xfbbd, over the
        # machine's settings file.
        environment = dict(os.environ, FBBCONF=os.path.join(cls.root, "etc", "fbb.conf"),
                           VANTOR_HOST_CALL="DB0VTR")

        def limits():
            # xfbbd asks on standard input before it creates each missing
            # file, drops what was typed ahead, and repeats the question
            # without end once that input is at its end: yes(1) answers, and
            # a file-size limit stops a runaway log.
            resource.setrlimit(resource.RLIMIT_FSIZE, (20 << 20, 20 << 20))

        cls.answers = subprocess.Popen(["yes", "Y"], stdout=subprocess.PIPE)
        cls.bbs = subprocess.Popen([XFBBD], cwd=cls.root, env=environment, stdin=cls.answers.stdout,
                                   stdout=cls.log, stderr=subprocess.STDOUT, preexec_fn=limits)
        cls.answers.stdout.close()

    @classmethod
    def tearDownClass(cls):
        cls.bbs.send_signal(signal.SIGTERM)
        try:
            cls.bbs.wait(timeout=10)
        except subprocess.TimeoutExpired:
            cls.bbs.kill()
            cls.bbs.wait(timeout=10)
        cls.answers.kill()
        cls.answers.wait(timeout=10)
        cls.log.close()
        if ARGS.keep:
            print("kept: " + cls.root)
        else:
            shutil.rmtree(cls.root, ignore_errors=True)

    def setUp(self):
        if self.bbs.poll() is not None:
            self.fail("xfbbd ended with %s; see its log" % self.bbs.returncode)
        self.client = node_support.Client.connect(PORT, timeout=30)
        self.addCleanup(self.client.close)
        self.client.read_until(b"Callsign : ", timeout=30)
        self.client.send(CALLER.encode() + b"\r")
        self.client.read_until(b"Go on anyway (Y/N) ? ")
        self.client.send(b"Y\r")
        self.client.read_until(PROMPT)

    def typed(self, line):
        """The exact bytes the caller gets for one line, up to and including
        the next BBS prompt."""
        self.client.send(line.encode() + b"\r")
        return self.client.read_until(PROMPT, timeout=20)

    def program(self, name, *words):
        return node_support.direct(os.path.join(self.bin, name), *words)

    def test_the_three_pg_programs_give_the_programs_bytes(self):
        cases = [
            ("PG DIPOL 3.75 2.4", "Dipol", ["3.75", "2.4"]),
            ("PG KREIS 100 x 10", "Kreis", ["100", "x", "10"]),
            ("PG RUN", "RUN", []),
            ("pg dipol 3.75", "Dipol", ["3.75"]),
        ]
        for line, name, words in cases:
            with self.subTest(line=line):
                expected = self.program(name, *(words + ["7", "DB0VTR", FBB_CALLER]))
                self.assertEqual(self.typed(line), expected + PROMPT)

    def test_run_greets_the_caller_by_fbbs_call_sign(self):
        self.assertEqual(self.typed("PG RUN"),
                         ("Hey %s, missing Program-Name !!\r\nType: //RUN PROGNAME [PARAS]\r\n"
                          % FBB_CALLER).encode() + PROMPT)

    def test_inputs_without_a_result_leave_the_caller_at_the_bbs(self):
        answer = self.program("Dipol", "0", "2.4", "7", "DB0VTR", FBB_CALLER)
        self.assertTrue(answer.startswith(b"FEHLER: Fuer diese Werte gibt es kein Ergebnis !!\r\n"))
        self.assertEqual(self.typed("PG DIPOL 0 2.4"), answer + PROMPT)
        expected = self.program("Dipol", "3.75", "2.4", "7", "DB0VTR", FBB_CALLER)
        self.assertEqual(self.typed("PG DIPOL 3.75 2.4"), expected + PROMPT)

    def test_the_bbss_open_files_reach_no_program(self):
        # RUN's program (the test child, as kid) lists what it got from
        # xfbbd through its shell, vantor-node and RUN.
        got = self.typed("PG RUN kid fds")
        self.assertIn(node_support.ONLY_0_TO_2, got)
        self.assertEqual(got.count(b"\r\nfds "), 1, got)

    def test_the_pg_list_shows_the_three(self):
        listing = self.typed("PG")
        for name in (b"dipol", b"kreis", b"run"):
            self.assertIn(name, listing)


def main():
    global ARGS
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    node_support.add_adapter_options(
        parser, lister_help="the test child, whose word fds lists its open descriptors")
    parser.add_argument("--example", required=True)
    parser.add_argument("--keep", action="store_true", help="keep the scratch BBS")
    ARGS, rest = parser.parse_known_args()
    node_support.use_adapter_options(ARGS)
    if not os.access(XFBBD, os.X_OK) or not os.path.isdir(FBB_CONFIG):
        print("SKIP: %s is not installed (Debian package fbb)" % XFBBD)
        return SKIP
    private_network()
    if emulator.starts_blocked():
        # xfbbd is a program of the build machine; the adapter it starts is the target's.
        print("SKIP: under %s: %s" % (emulator.name(), emulator.START_SKIP_REASON))
        return SKIP
    result = tally.run_unittests([sys.argv[0]] + rest)
    return 0 if result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
