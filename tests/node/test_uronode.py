#!/usr/bin/env python3
"""The real URONode (Debian's uronode) in its telnet mode, with the ExtCmd
lines of the installed example: a caller logs in over TCP on 127.0.0.1,
types DIPOL 3.75 2.4, KREIS 100 x 10 and RUN, and gets exactly the bytes
the programs write for those words and the trailer.

  test_uronode.py --adapter vantor-node --example node/examples/uronode.conf
                  --shim ax25_port_shim.so --lister launcher_child --program Dipol=PATH ...

The test is the listener, as inetd would be: it accepts one connection and
starts uronode with the connection as standard input, output and error.
uronode reads its files only from /etc/ax25 and /var/lib/ax25, so it runs
in a private mount namespace in which scratch folders are bound over those
two; the machine's own files are never touched. Exit 77 (skipped) only
where uronode is not installed.
"""

import argparse
import ctypes
import os
import pwd
import shutil
import socket
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import node_support  # noqa: E402
import emulator  # noqa: E402
import tally  # noqa: E402

URONODE = "/usr/sbin/uronode"
SKIP = 77
ARGS = None

HOST_NAME = "vantor.test"
CALLER = "DL1ABC-7"
# uronode shows the login name in lower case in its prompt; %S gives it in
# upper case to the command.
PROMPT = ("\r\r\n%s@%s:/uronode$ " % (CALLER.lower(), HOST_NAME)).encode()
LOGIN = ("(%s:uronode) login: " % HOST_NAME).encode()
# What uronode itself writes around an external command of flag 0: its
# notice goes through its own buffer, so it follows the program's bytes,
# which went straight to the connection.
NOTICE = b"Executing command. Escape is disabled until command is done. \r\n"

# The node's configuration around the example's ExtCmd lines: what
# uronode needs to run at all, with the idle time short enough for a test.
NODE_CONF = """HostName	%s
NodeId		TEST:DB0VTR-2
FlexId		DB0VTR-2
RoseId		none
IdleTimeout	60
LogLevel	0
""" % HOST_NAME

CLONE_NEWNS = 0x00020000
MS_BIND = 4096
MS_REC = 16384
MS_PRIVATE = 1 << 18


def private_mounts(binds):
    """Runs in the child before uronode starts: a mount namespace of its own
    in which each (scratch, system) pair is bound, scratch over system."""
    libc = ctypes.CDLL(None, use_errno=True)

    def check(result, what):
        if result != 0:
            error = ctypes.get_errno()
            raise OSError(error, "%s: %s" % (what, os.strerror(error)))

    def enter():
        check(libc.unshare(CLONE_NEWNS), "unshare(CLONE_NEWNS)")
        check(libc.mount(b"none", b"/", None, MS_REC | MS_PRIVATE, None), "mount --make-rprivate /")
        for scratch, system in binds:
            check(libc.mount(scratch.encode(), system.encode(), None, MS_BIND, None),
                  "mount --bind %s %s" % (scratch, system))
    return enter


class UronodeTelnet(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.root = tempfile.mkdtemp(prefix="vantor-uronode-")
        cls.bin = node_support.program_folder(cls.root, ARGS.adapter, ARGS.programs,
                                              lister=ARGS.lister)
        cls.etc = os.path.join(cls.root, "etc-ax25")
        cls.var = os.path.join(cls.root, "var-lib-ax25")
        os.makedirs(cls.etc)
        os.makedirs(os.path.join(cls.var, "node"))
        shutil.copytree("/var/lib/ax25/node/help", os.path.join(cls.var, "node", "help"))
        for name in ("loggedin", "lastlog"):
            open(os.path.join(cls.var, "node", name), "w").close()

        example = node_support.filled_in(
            ARGS.example, {"VANTOR_NODE": os.path.join(cls.bin, "vantor-node")})
        # The example runs the commands as nobody; here they run as the user
        # who runs the test, so that the scratch folder need not be opened
        # to everyone. Nothing else of the example's lines is changed.
        # The station's call comes from a settings file, which the lines
        # name with --settings, since the compiled-in one is the machine's
        # (uronode starts its commands with an environment of its own).
        user = pwd.getpwuid(os.getuid()).pw_name
        settings = os.path.join(cls.etc, "vantor.conf")
        with open(settings, "w") as stream:
            stream.write("HOST_CALL=DB0VTR\n")
        ext_lines = [line.replace("\tnobody\t", "\t%s\t" % user)
                         .replace("\tvantor-node call ", "\tvantor-node --settings %s call " % settings)
                     for line in example.splitlines() if line.startswith("ExtCmd")]
        assert len(ext_lines) == 3 and all("--settings" in line for line in ext_lines), ext_lines
        # One more line, the same as DIPOL but with flag 1, shows what the
        # man page says of that flag.
        ext_lines.append(ext_lines[0].replace("ExtCmd\tDIPOL\t0\t", "ExtCmd\tPIPED\t1\t"))
        with open(os.path.join(cls.etc, "uronode.conf"), "w") as stream:
            stream.write(NODE_CONF + "\n".join(ext_lines) + "\n")
        # Every caller may log in without a password (permission 1).
        with open(os.path.join(cls.etc, "uronode.perms"), "w") as stream:
            stream.write("*\t*\t*\t*\t1\n")
        for name in ("axports", "uronode.motd", "uronode.info", "uronode.users",
                     "uronode.routes", "uronode.announce"):
            open(os.path.join(cls.etc, name), "w").close()
        cls.binds = [(cls.etc, "/etc/ax25"), (cls.var, "/var/lib/ax25")]

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.root, ignore_errors=True)

    def setUp(self):
        listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        listener.bind(("127.0.0.1", 0))
        listener.listen(1)
        listener.settimeout(10)
        self.client = node_support.Client.connect(listener.getsockname()[1])
        connection, _ = listener.accept()
        listener.close()
        environment = dict(os.environ, LD_PRELOAD=ARGS.shim)
        try:
            self.node = subprocess.Popen([URONODE], stdin=connection, stdout=connection,
                                         stderr=connection, env=environment,
                                         preexec_fn=private_mounts(self.binds))
        except (OSError, subprocess.SubprocessError) as error:
            # Python reports an error of preexec_fn as SubprocessError.
            connection.close()
            self.client.close()
            self.fail("cannot start uronode in a private mount namespace: %s" % error)
        connection.close()
        self.addCleanup(self.stop)

    def stop(self):
        self.client.close()
        try:
            self.node.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.node.kill()
            self.node.wait(timeout=10)

    def log_in(self):
        self.client.read_until(LOGIN)
        self.client.send(CALLER.encode() + b"\r\n")
        self.client.read_until(PROMPT)

    def typed(self, line):
        """The exact bytes the caller gets for one command line, up to and
        including the next prompt."""
        self.client.send(line.encode() + b"\r\n")
        return self.client.read_until(PROMPT, timeout=20)

    def program(self, name, *words):
        return node_support.direct(os.path.join(self.bin, name), *words)

    def test_the_three_commands_give_the_programs_bytes(self):
        self.log_in()
        cases = [
            ("DIPOL 3.75 2.4", "Dipol", ["3.75", "2.4"]),
            ("KREIS 100 x 10", "Kreis", ["100", "x", "10"]),
            ("RUN", "RUN", []),
            ("dipol 3.75", "Dipol", ["3.75"]),
        ]
        for line, name, words in cases:
            with self.subTest(line=line):
                expected = self.program(name, *(words + ["7", "DB0VTR", CALLER]))
                self.assertEqual(self.typed(line), expected + NOTICE + PROMPT)
        self.client.send(b"BYE\r\n")
        self.assertTrue(self.client.read_to_end().startswith(b"Thank you"))

    def test_run_greets_the_caller_by_the_call_sign_the_node_gave(self):
        self.log_in()
        self.assertEqual(self.typed("RUN"),
                         ("Hey %s, missing Program-Name !!\r\n"
                          "Type: //RUN PROGNAME [PARAS]\r\n" % CALLER).encode() + NOTICE + PROMPT)

    def test_the_nodes_open_files_reach_no_program(self):
        # uronode leaves its own files and a pipe open when it starts a
        # command; RUN's program (the test child, as kid) lists what it got,
        # through vantor-node and RUN.
        self.log_in()
        got = self.typed("RUN kid fds")
        self.assertIn(node_support.ONLY_0_TO_2, got)
        self.assertEqual(got.count(b"\r\nfds "), 1, got)

    def test_the_vantor_hosts_form_is_no_command_here(self):
        # The programs' usage texts show the Vantor host's //Dipol; at this
        # node the users type the ExtCmd name, as the example says.
        self.log_in()
        for line in ("//Dipol 3.75 2.4", "//RUN"):
            with self.subTest(line=line):
                self.assertEqual(self.typed(line), b"Huh?\x07" + PROMPT)

    def test_flag_1_would_double_the_carriage_returns(self):
        self.log_in()
        got = self.typed("PIPED 3.75 2.4")
        report = self.program("Dipol", "3.75", "2.4", "7", "DB0VTR", CALLER)
        self.assertIn(report.replace(b"\r\n", b"\r\r\n"), got)


def main():
    global ARGS
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--adapter", required=True)
    parser.add_argument("--example", required=True)
    parser.add_argument("--shim", required=True)
    parser.add_argument("--program", action="append", default=[], metavar="NAME=PATH")
    emulator.add_option(parser)
    parser.add_argument("--lister", required=True,
                        help="the test child, whose word fds lists its open descriptors")
    ARGS, rest = parser.parse_known_args()
    emulator.use(ARGS.emulator)
    # The settings files written here are a sysop's, which vantor-node
    # takes only while neither group nor others may write them.
    os.umask(0o022)
    ARGS.programs = dict(item.partition("=")[::2] for item in ARGS.program)
    if not os.access(URONODE, os.X_OK):
        print("SKIP: %s is not installed (Debian package uronode)" % URONODE)
        return SKIP
    if emulator.starts_blocked():
        # uronode is a program of the build machine; the adapter it starts is the target's.
        print("SKIP: under %s: %s" % (emulator.name(), emulator.START_SKIP_REASON))
        return SKIP
    result = tally.run_unittests([sys.argv[0]] + rest)
    return 0 if result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
