#!/usr/bin/env python3
"""vantor-node's AGW form against a fake AGW port of the test's own, which
plays direwolf's side: it takes the registration (X), reports connections
(C), carries data (D) both ways, answers how many frames are outstanding
(Y) and disconnects (d). Callers get the programs' exact bytes, side by
side; a disconnect mid-output ends the session and its program; the port
restarted under a running bridge is registered again; hostile frames are
refused or ignored and the bridge goes on serving.

  test_agw.py --adapter vantor-node --examples node/examples --program Dipol=PATH ...
"""

import argparse
import os
import select
import shutil
import socket
import struct
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import node_support  # noqa: E402
import emulator  # noqa: E402
import tally  # noqa: E402

ARGS = None
SKIP = 77
HOST_CALL = "DB0VTR-5"
HELP = b"Commands: DIPOL, KREIS, RUN (as in DIPOL 3.75 2.4); ? help; B ends.\r\n"
PROMPT = HOST_CALL.encode() + b"> "
BYE = b"73, bye.\r\n"
COMMANDS = [("Dipol", b"DIPOL 3.75 2.4\r", ("3.75", "2.4")),
            ("Kreis", b"KREIS 100 x 10\r", ("100", "x", "10")),
            ("RUN", b"RUN\r", ())]


def frame(kind, call_from, call_to, data=b"", port=0, pid=0):
    """One AGW frame: the 36-byte header and its data."""
    return struct.pack("<B3xcxB1x10s10sII", port, kind.encode(), pid, call_from.encode(),
                       call_to.encode(), len(data), 0) + data


class FakePort:
    """direwolf's side of the AGW port, on a loopback port of its own."""

    def __init__(self, port=0):
        self.listener = socket.socket()
        self.listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.listener.bind(("127.0.0.1", port))
        self.listener.listen(4)
        self.port = self.listener.getsockname()[1]
        self.conn = None
        self.pending = b""
        self.received = {}      # call -> the bytes the bridge sent it
        self.senders = {}       # call -> the station's calls its data came from
        self.sizes = []         # the length of every D frame
        self.disconnected = set()
        self.registered = []
        self.outstanding = 0    # what every Y is answered with

    def accept(self, timeout=10):
        ready, _, _ = select.select([self.listener], [], [], timeout)
        if not ready:
            raise AssertionError("vantor-node did not connect to the AGW port")
        self.conn, _ = self.listener.accept()
        self.pending = b""
        self.wait(lambda: self.registered, 5, "no registration")

    def send(self, data):
        self.conn.sendall(data)

    def connect(self, call, to=HOST_CALL):
        self.received[call] = b""
        self.senders[call] = set()
        self.disconnected.discard(call)
        self.send(frame("C", call, to, b"*** CONNECTED With Station %s\r" % call.encode()))

    def type(self, call, text, to=HOST_CALL):
        self.send(frame("D", call, to, text, pid=0xF0))

    def hang_up(self, call):
        self.send(frame("d", call, HOST_CALL, b"*** DISCONNECTED From Station %s\r" % call.encode()))

    def pump(self, timeout):
        ready, _, _ = select.select([self.conn], [], [], timeout)
        if not ready:
            return
        got = self.conn.recv(65536)
        if not got:
            raise AssertionError("vantor-node closed the AGW port")
        self.pending += got
        while len(self.pending) >= 36:
            port, kind, pid, call_from, call_to, length, _ = struct.unpack(
                "<B3xcxB1x10s10sII", self.pending[:36])
            if len(self.pending) < 36 + length:
                break
            data = self.pending[36:36 + length]
            self.pending = self.pending[36 + length:]
            to = call_to.rstrip(b"\0").decode()
            if kind == b"X":
                self.registered.append(call_from.rstrip(b"\0").decode())
                self.send(frame("X", call_from.rstrip(b"\0").decode(), "", b"\x01"))
            elif kind == b"D":
                assert pid == 0xF0
                self.senders.setdefault(to, set()).add(call_from.rstrip(b"\0").decode())
                self.received[to] = self.received.get(to, b"") + data
                self.sizes.append(length)
            elif kind == b"Y":
                self.send(frame("Y", HOST_CALL, to, struct.pack("<I", self.outstanding)))
            elif kind == b"d":
                self.disconnected.add(to)

    def wait(self, done, timeout, what):
        deadline = time.monotonic() + timeout
        while not done():
            left = deadline - time.monotonic()
            if left <= 0:
                raise AssertionError("timed out: " + what)
            if self.conn is None:
                time.sleep(0.05)
            else:
                self.pump(min(left, 0.1))

    def wait_for(self, call, tail, timeout=20):
        self.wait(lambda: self.received.get(call, b"").endswith(tail), timeout,
                  "%s never got %r; got %r" % (call, tail, self.received.get(call)))

    def drop(self):
        if self.conn is not None:
            self.conn.close()
            self.conn = None

    def close(self):
        self.drop()
        self.listener.close()


def children(pid):
    """The processes whose parent is PID."""
    found = []
    for task in os.listdir("/proc/%d/task" % pid):
        with open("/proc/%d/task/%s/children" % (pid, task)) as stream:
            found += [int(word) for word in stream.read().split()]
    return found


def resident_kib(pid):
    """The resident memory of PID (VmRSS), in KiB."""
    with open("/proc/%d/status" % pid) as stream:
        for line in stream:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def all_gone(pids):
    return not any(os.path.exists("/proc/%d" % pid) for pid in pids)


class AgwForm(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.scratch = tempfile.mkdtemp(prefix="vantor-agw-")
        cls.folder = node_support.program_folder(cls.scratch, ARGS.adapter, ARGS.programs,
                                                 ARGS.lister)
        cls.settings = os.path.join(cls.scratch, "vantor.conf")
        with open(cls.settings, "w") as stream:
            stream.write("HOST_CALL=%s\n" % HOST_CALL)
        os.chmod(cls.settings, 0o644)

    def start(self, *options, registered=(HOST_CALL,)):
        """vantor-node agw against a fake port; the bridge's log lines (its
        standard error) go to a file of the test's, read by bridge_log()."""
        self.agw = FakePort()
        argv = [os.path.join(self.folder, "vantor-node"), "--settings", self.settings,
                "--agw", "127.0.0.1:%d" % self.agw.port] + list(options) + ["agw"]
        self.log_path = os.path.join(self.scratch, "bridge-%d.log" % self.agw.port)
        self.log_stream = open(self.log_path, "wb")
        self.log_seen = 0
        self.bridge = subprocess.Popen(emulator.command(argv), stdin=subprocess.DEVNULL,
                                       stdout=subprocess.PIPE, stderr=self.log_stream)
        self.agw.accept()
        self.agw.wait(lambda: len(self.agw.registered) >= len(registered), 5, "every registration")
        self.assertEqual(self.agw.registered, list(registered))

    def bridge_log(self, wait):
        """What the bridge logged since the last look, after WAIT seconds."""
        time.sleep(wait)
        with open(self.log_path, "rb") as stream:
            stream.seek(self.log_seen)
            text = stream.read()
        self.log_seen += len(text)
        return text.decode("ascii", "replace")

    def tearDown(self):
        bridge = getattr(self, "bridge", None)
        if bridge is not None:
            bridge.kill()
            bridge.communicate(timeout=10)
            self.agw.close()
            self.log_stream.close()

    def expected(self, call):
        trailer = ("7", HOST_CALL, call)
        got = HELP + PROMPT
        for name, _, words in COMMANDS:
            got += node_support.direct(os.path.join(self.folder, name), *(words + trailer)) + PROMPT
        return got + BYE

    def call(self, calls, measure=False):
        for call in calls:
            self.agw.connect(call)
        for call in calls:
            self.agw.wait_for(call, PROMPT)
        if measure:
            # The figure of docs/performance.md: what the bridge and its
            # sessions hold while every caller is at the prompt.
            sessions = children(self.bridge.pid)
            print("agw: %d sessions at the prompt: bridge %d KiB, sessions %d KiB in all"
                  % (len(sessions), resident_kib(self.bridge.pid),
                     sum(resident_kib(pid) for pid in sessions)))
        for call in calls:
            for _, typed, _ in COMMANDS:
                self.agw.type(call, typed)
            self.agw.type(call, b"B\r")
        self.agw.wait(lambda: self.agw.disconnected >= set(calls), 30,
                      "disconnects: %r" % self.agw.disconnected)
        for call in calls:
            self.assertEqual(self.agw.received[call], self.expected(call), call)

    def test_dipol_kreis_run_give_the_programs_bytes_in_frames_of_paclen(self):
        self.start("--paclen", "40")
        self.call(["DL1ABC-7"])
        self.assertLessEqual(max(self.agw.sizes), 40)
        self.assertGreater(len(self.agw.sizes), 5)

    def test_ten_connections_side_by_side(self):
        self.start()
        self.call(["DL%dABC" % n for n in range(10)], measure=True)

    def test_further_calls_are_registered_and_answered(self):
        self.start("--agw-calls", "DB0VTR-6,DB0VTR-7", registered=[HOST_CALL, "DB0VTR-6", "DB0VTR-7"])
        self.agw.connect("DL1ABC", to="DB0VTR-7")
        self.agw.wait_for("DL1ABC", HELP + PROMPT)
        self.agw.type("DL1ABC", b"B\r", to="DB0VTR-7")
        self.agw.wait(lambda: "DL1ABC" in self.agw.disconnected, 20, "the disconnect")
        self.assertEqual(self.agw.received["DL1ABC"], HELP + PROMPT + BYE)
        self.assertEqual(self.agw.senders["DL1ABC"], {"DB0VTR-7"})

    def test_a_disconnect_mid_output_ends_the_session_and_its_program(self):
        self.start()
        self.agw.connect("DL1ABC")
        self.agw.wait_for("DL1ABC", PROMPT)
        # No frame is ever acknowledged: the session's bytes stay with the
        # bridge while the program writes.
        self.agw.outstanding = 8
        self.agw.type("DL1ABC", b"KREIS 100 x 10\r")
        time.sleep(1.0)
        sessions = children(self.bridge.pid)
        self.assertEqual(len(sessions), 1)
        family = sessions + [p for s in sessions for p in children(s)]
        self.agw.hang_up("DL1ABC")
        self.agw.wait(lambda: all_gone(family), 5, "the session and its program ended")
        self.agw.outstanding = 0
        self.call(["DL1ABC"])

    def test_a_disconnect_ends_a_silent_program_at_once(self):
        """A program that writes nothing meets no broken pipe: the session
        sees its link hang up and ends it, long before the run limit."""
        self.start()
        self.agw.connect("DL1ABC")
        self.agw.wait_for("DL1ABC", PROMPT)
        self.agw.type("DL1ABC", b"RUN kid wait\r")
        self.agw.wait(lambda: b"waiting" in self.agw.received["DL1ABC"], 20, "the program waits")
        sessions = children(self.bridge.pid)
        family = sessions + [p for s in sessions for p in children(s)]
        self.assertEqual(len(family), 2)
        began = time.monotonic()
        self.agw.hang_up("DL1ABC")
        self.agw.wait(lambda: all_gone(family), 5, "the session and its program ended")
        self.assertLess(time.monotonic() - began, 2.0)

    def test_the_port_restarted_under_the_bridge_is_registered_again(self):
        self.start()
        self.agw.connect("DL1ABC")
        self.agw.wait_for("DL1ABC", PROMPT)
        sessions = children(self.bridge.pid)
        self.agw.drop()
        self.agw.wait(lambda: all_gone(sessions), 5, "the session under way ended")
        self.agw.registered = []
        self.agw.accept(timeout=10)
        self.assertEqual(self.agw.registered, [HOST_CALL])
        self.call(["DL2ABC"])

    def test_hostile_frames_are_ignored_with_a_log_line(self):
        self.start()
        cases = [
            (frame("Z", "DL1ABC", HOST_CALL, b"xyz"), "unknown kind 90"),
            (frame("D", "DL1ABC", "DB0XYZ", b"DIPOL 1 2\r"), "a call not registered here"),
            (frame("C", "DL1ABC", "DB0XYZ"), "a call not registered here"),
            (frame("D", "DL9ZZZ", HOST_CALL, b"DIPOL 1 2\r"), "without a session"),
            (frame("C", "DL1;rm", HOST_CALL), "refused caller"),
            (frame("D", "DL1ABC", HOST_CALL)[:8] + b"X" * 20 + frame("D", "", "")[28:],
             "call is not ended"),
        ]
        for data, line in cases:
            self.bridge_log(0.05)
            self.agw.send(data)
            self.agw.pump(0.3)
            self.assertIn(line, self.bridge_log(0.3), data)
        self.assertIn("DL1;rm", self.agw.disconnected)
        self.call(["DL1ABC"])
        # A length beyond the bound and a header cut short: the stream
        # cannot be trusted after either, so the bridge connects again.
        for data, line in [(frame("D", "DL1ABC", HOST_CALL)[:28] + struct.pack("<II", 1 << 30, 0),
                            "beyond 4096"),
                           (frame("D", "DL1ABC", HOST_CALL)[:20], "closed within a frame")]:
            self.bridge_log(0.05)
            self.agw.send(data)
            if len(data) < 36:
                self.agw.drop()
            self.agw.registered = []
            self.agw.accept(timeout=10)
            self.assertIn(line, self.bridge_log(0.2))
        self.call(["DL3ABC"])
        self.assertIsNone(self.bridge.poll())

    def test_refusals_before_any_connection(self):
        """Settings the AGW form cannot use are refused before anything
        connects: by vantor-node (the station not set up, a value outside
        its rule) or by the bridge (what only the AGW form needs), each
        with its line and exit code."""
        with socket.socket() as probe:
            probe.bind(("127.0.0.1", 0))
            probe.listen(1)
            port = probe.getsockname()[1]
            adapter = os.path.join(self.folder, "vantor-node")
            for options, code, line in [
                    (["--host-call", "N0CALL"], 78, b"this station is not set up yet"),
                    (["--agw", "192.0.2.1:8000"], 78, b"on this machine, or AGW_REMOTE=yes"),
                    (["--agw", "localhost"], 78, b"needs an IPv4 HOST:PORT"),
                    (["--agw", "127.0.0.1:65536"], 78, b"needs an IPv4 HOST:PORT"),
                    (["--agw", "127.0.0.1:0"], 78, b"needs an IPv4 HOST:PORT"),
                    (["--host-call", "DB0LONGCALL-5"], 78, b"HOST_CALL of at most 9 bytes"),
                    (["--agw-calls", "DB0VTR-6,DL;1"], 2, b"--agw-calls needs at most 3 call signs"),
                    (["--agw-calls", "A1,A2,A3,A4"], 2, b"--agw-calls needs at most 3 call signs"),
                    (["--agw-calls", "DB0VTR-6,"], 2, b"--agw-calls needs at most 3 call signs"),
                    (["--agw-calls", "DB0VTR-16X"], 2, b"--agw-calls needs at most 3 call signs"),
                    (["--agw-calls", "DB0VTR-6,DB0VTR-7"], 0, None),
                    (["--paclen", "0"], 2, b"--paclen needs a whole number from 1 to 2048"),
                    (["--paclen", "2049"], 2, b"--paclen needs a whole number from 1 to 2048"),
                    (["agw", "x"], 2, b"agw takes no further arguments")]:
                argv = [adapter, "--no-log", "--settings", self.settings, "--agw",
                        "127.0.0.1:%d" % port] + options
                if options[0] != "agw":
                    argv.append("agw")
                with subprocess.Popen(emulator.command(argv), stdin=subprocess.DEVNULL,
                                      stdout=subprocess.PIPE, stderr=subprocess.PIPE) as bridge:
                    if code == 0:
                        # Taken: the bridge reaches the port and runs on.
                        ready, _, _ = select.select([probe], [], [], 10)
                        self.assertTrue(ready, options)
                        probe.accept()[0].close()
                        bridge.kill()
                    out, err = bridge.communicate(timeout=10)
                    if code != 0:
                        self.assertEqual(bridge.returncode, code, (options, out, err))
                        self.assertIn(line, out + err, options)

    def test_without_the_bridge_beside_it_nothing_starts(self):
        folder = os.path.join(self.scratch, "alone")
        os.makedirs(folder, exist_ok=True)
        adapter = os.path.join(folder, "vantor-node")
        shutil.copy2(os.path.join(self.folder, "vantor-node"), adapter)
        done = subprocess.run(emulator.command([adapter, "--no-log", "--settings", self.settings,
                                                "agw"]),
                              stdin=subprocess.DEVNULL, capture_output=True, timeout=10)
        self.assertEqual((done.returncode, done.stdout),
                         (69, b"vantor-node: vantor-agw is not installed beside vantor-node; "
                              b"nothing started.\r\n"))

    def test_the_systemd_unit(self):
        analyze = shutil.which("systemd-analyze")
        if analyze is None:
            self.skipTest("systemd-analyze missing (Debian package systemd)")
        adapter = os.path.join(self.folder, "vantor-node")
        text = node_support.filled_in(os.path.join(ARGS.examples, "vantor-node-agw.service"),
                                      {"VANTOR_NODE": adapter})
        units = tempfile.mkdtemp(prefix="units-", dir=self.scratch)
        path = os.path.join(units, "vantor-node-agw.service")
        with open(path, "w") as stream:
            stream.write(text)
        done = subprocess.run([analyze, "verify", path], stdin=subprocess.DEVNULL,
                              capture_output=True, timeout=60)
        self.assertEqual((done.returncode, done.stdout, done.stderr), (0, b"", b""))
        lines = [line for line in text.splitlines() if line and not line.startswith("#")]
        for line in ("ExecStart=%s agw" % adapter, "Restart=on-failure", "DynamicUser=yes",
                     "WantedBy=multi-user.target"):
            self.assertIn(line, lines)
        (after,) = [line for line in lines if line.startswith("After=")]
        self.assertIn("direwolf.service", after.split("=", 1)[1].split())


def main():
    global ARGS
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    node_support.add_adapter_options(parser)
    parser.add_argument("--examples", required=True, help="node/examples")
    ARGS, rest = parser.parse_known_args()
    node_support.use_adapter_options(ARGS)
    if emulator.starts_blocked():
        print("SKIP: under %s: %s" % (emulator.name(), emulator.START_SKIP_REASON))
        return SKIP
    result = tally.run_unittests([sys.argv[0]] + rest)
    return 0 if result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
