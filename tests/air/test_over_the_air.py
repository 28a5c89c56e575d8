#!/usr/bin/env python3
"""vantor-node's AGW form over the air: two real direwolf soundcard TNCs,
the caller's and the host's, joined by the simulated audio channel of
audio_relay.py, with `vantor-node agw` on the host direwolf's AGW port and
a caller (agw_caller.py) on the other's. Callers get the programs' exact
bytes, alone, side by side and through fades; a lost link mid-output ends
the session and its program; direwolf restarted under a running
`vantor-node agw` is served again. Each call's time is printed.

  test_over_the_air.py --adapter vantor-node --program Dipol=PATH ... --lister launcher_child
                       [--direwolf PATH]

Exits 77 where direwolf is not installed or the build is a cross build
run under an emulator.
"""

import argparse
import os
import random
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
TESTS = os.path.dirname(HERE)
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(TESTS, "node"))
sys.path.insert(0, os.path.join(TESTS, "support"))
import agw_caller  # noqa: E402
import emulator  # noqa: E402
import node_support  # noqa: E402
import tally  # noqa: E402
from test_agw import BYE, COMMANDS, HELP, HOST_CALL, PROMPT, all_gone  # noqa: E402

ARGS = None
SKIP = 77
RATE = 44100
CALLER_STATION = "DL0AIR"
# The channel's timing: direwolf's defaults, written out so that the call
# times printed come with the settings they were measured with. The
# simulated channel needs no keying time, yet a station on the air would.
# A FRACK shorter than a frame's round trip (FRACK 1, or FRACK 2 with DWAIT
# 20) lets both ends time out and send their XID commands over each other
# until the link is lost; FRACK 3 leaves room for a loaded machine.
LINK = ["TXDELAY 30", "TXTAIL 10", "PERSIST 63", "SLOTTIME 10", "DWAIT 0", "FRACK 3"]
# A station that gives a lost link up within seconds: two polls after the
# first try, 3 s apart.
GIVES_UP_SOON = ["RETRY 2"]
FADE = 0.02     # the chance that a 100 ms slot of either direction is muted
FADE_SEED = 7


TEST_SECONDS = 180  # four times the longest test's time here, for a slower machine


class Overdue(Exception):
    pass


def overdue(signum, _frame):
    if signum == signal.SIGALRM:
        raise Overdue("the test ran out of its %d s" % TEST_SECONDS)
    raise Overdue("stopped by signal %d" % signum)


def free_port(kind):
    """A loopback port free at this moment (TCP or UDP), below the kernel's
    ephemeral range: direwolf takes no AGW port above 49151."""
    while True:
        port = random.randrange(20000, 32000)
        with socket.socket(socket.AF_INET, kind) as probe:
            try:
                probe.bind(("127.0.0.1", port))
            except OSError:
                continue
            return port


def descendants(pid):
    """Every process below PID, children first."""
    found = []
    try:
        tasks = os.listdir("/proc/%d/task" % pid)
    except FileNotFoundError:
        return found
    for task in tasks:
        try:
            with open("/proc/%d/task/%s/children" % (pid, task)) as stream:
                kids = [int(word) for word in stream.read().split()]
        except FileNotFoundError:
            continue
        for kid in kids:
            found += [kid] + descendants(kid)
    return found


def process_name(pid):
    try:
        with open("/proc/%d/comm" % pid) as stream:
            return stream.read().strip()
    except FileNotFoundError:
        return "(gone)"


def wait_until(done, timeout, what):
    deadline = time.monotonic() + timeout
    while not done():
        if time.monotonic() > deadline:
            raise AssertionError("timed out after %ss: %s" % (timeout, what() if callable(what)
                                                               else what))
        time.sleep(0.1)


def session_members(sid):
    """The processes of session SID: a program may have a process group of
    its own (RUN has), never a session."""
    found = []
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % name) as stream:
                fields = stream.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        if int(fields[3]) == sid:
            found.append(int(name))
    return found


class Group:
    """A process started in a session of its own, its output in a log file;
    end() ends every process of it, however it stands."""

    def __init__(self, argv, log, **options):
        self.log = log
        with open(log, "ab") as stream:
            self.process = subprocess.Popen(argv, stdin=subprocess.DEVNULL, stdout=stream,
                                            stderr=subprocess.STDOUT, start_new_session=True,
                                            **options)
        self.pid = self.process.pid

    def text(self):
        with open(self.log, "rb") as stream:
            return stream.read().decode("latin-1")

    def wait_for_text(self, text, count=1, timeout=20):
        wait_until(lambda: self.text().count(text) >= count, timeout,
                   "%r in %s" % (text, self.log))

    def end(self, sig=signal.SIGTERM):
        """SIG for the leader's group first (the relay prints its counts),
        then SIGKILL for whatever of the session is left, in any group."""
        members = set(session_members(self.pid)) | set(descendants(self.pid))
        try:
            os.killpg(self.pid, sig)
        except ProcessLookupError:
            pass
        try:
            self.process.wait(timeout=5)
        except subprocess.TimeoutExpired:
            pass
        for pid in members | set(session_members(self.pid)):
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        self.process.wait(timeout=5)
        wait_until(lambda: not session_members(self.pid), 5,
                   lambda: "left of %s: %r" % (self.log, session_members(self.pid)))


class Station:
    """One direwolf: its configuration, ports and transmit FIFO."""

    def __init__(self, folder, name, call, extra):
        self.folder = folder
        self.name = name
        self.call = call
        self.extra = extra
        self.udp = free_port(socket.SOCK_DGRAM)
        self.agw = free_port(socket.SOCK_STREAM)
        self.fifo = os.path.join(folder, name + ".fifo")
        os.mkfifo(self.fifo)
        self.config = os.path.join(folder, name + ".conf")
        lines = ["ADEVICE UDP:%d tx_%s" % (self.udp, name), "ARATE %d" % RATE, "ACHANNELS 1",
                 "CHANNEL 0", "MYCALL %s" % call, "MODEM 1200", "FULLDUP OFF"]
        lines += LINK + ARGS.set + extra + ["AGWPORT %d" % self.agw, "KISSPORT 0"]
        with open(self.config, "w") as stream:
            stream.write("\n".join(lines) + "\n")
        self.process = None
        self.starts = 0

    def pcm(self):
        """The ALSA pcm of its transmit audio: the file plugin into the FIFO."""
        return 'pcm.tx_%s { type file slave.pcm "null" file "%s" format "raw" }\n' % (
            self.name, self.fifo)

    def start(self, home):
        self.starts += 1
        log = os.path.join(self.folder, "%s-%d.log" % (self.name, self.starts))
        env = dict(os.environ, HOME=home)
        env.pop("ALSA_CONFIG_PATH", None)
        self.process = Group([ARGS.direwolf, "-t", "0", "-c", self.config], log,
                             cwd=self.folder, env=env)
        self.process.wait_for_text("Ready to accept AGW client application 0 on port %d"
                                   % self.agw)

    def stop(self):
        if self.process is not None:
            self.process.end()
            self.process = None


class OverTheAir(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.scratch = tempfile.mkdtemp(prefix="vantor-air-")
        # RUN's programs folder holds the test child as kid.exe, which with
        # the word wait stays until a signal ends it.
        cls.folder = node_support.program_folder(cls.scratch, ARGS.adapter, ARGS.programs,
                                                 lister=ARGS.lister)
        cls.settings = os.path.join(cls.scratch, "vantor.conf")
        with open(cls.settings, "w") as stream:
            stream.write("HOST_CALL=%s\n" % HOST_CALL)
        cls.times = []

    def setUp(self):
        self.groups = []
        self.callers = []
        # Every wait is bounded; this bounds the test as a whole, and its
        # tearDown still ends every process.
        signal.signal(signal.SIGALRM, overdue)
        signal.alarm(TEST_SECONDS)

    def tearDown(self):
        signal.alarm(0)
        for caller in self.callers:
            caller.close()
        errors = []
        for end in [group.end for group in reversed(self.groups)] + [
                station.stop for station in getattr(self, "stations", [])]:
            try:
                end()
            except Exception as error:  # the others are ended all the same
                errors.append(error)
        if errors:
            raise errors[0]

    def start(self, host_extra=(), caller_extra=(), fade=0.0):
        """The two stations, the channel between them and vantor-node on the
        host's AGW port."""
        self.air = tempfile.mkdtemp(prefix=self.id().rsplit(".", 1)[1][:40] + "-",
                                    dir=self.scratch)
        self.caller_station = Station(self.air, "caller", CALLER_STATION, list(caller_extra))
        self.host = Station(self.air, "host", HOST_CALL, list(host_extra))
        self.stations = [self.caller_station, self.host]
        self.home = os.path.join(self.air, "home")
        os.mkdir(self.home)
        with open(os.path.join(self.home, ".asoundrc"), "w") as stream:
            stream.write("".join(station.pcm() for station in self.stations))
        self.cut_file = os.path.join(self.air, "cut")
        self.relay = self.group(
            [sys.executable, os.path.join(HERE, "audio_relay.py"),
             "--fifo", self.caller_station.fifo, self.host.fifo,
             "--port", str(self.caller_station.udp), str(self.host.udp), "--rate", str(RATE),
             "--fade", str(fade), "--seed", str(FADE_SEED), "--cut-file", self.cut_file],
            "relay")
        self.relay.wait_for_text("relay: ")
        for station in self.stations:
            station.start(self.home)
        self.bridge = self.group(
            [os.path.join(self.folder, "vantor-node"), "--no-log", "--settings", self.settings,
             "--agw", "127.0.0.1:%d" % self.host.agw, "agw"], "vantor-node")
        self.wait_for_bridge(1)

    def group(self, argv, name):
        group = Group(argv, os.path.join(self.air, name + ".log"))
        self.groups.append(group)
        return group

    def wait_for_bridge(self, count):
        """Until vantor-node is the host direwolf's AGW client; its
        registration follows its connection at once."""
        self.host.process.wait_for_text("Attached to AGW client application", count)
        time.sleep(0.5)

    def caller(self, call):
        caller = agw_caller.Caller(("127.0.0.1", self.caller_station.agw), call)
        self.callers.append(caller)
        caller.register()
        return caller

    def expected(self, call, commands):
        trailer = ("7", HOST_CALL, call)
        got = HELP + PROMPT
        for name, _, words in commands:
            got += node_support.direct(os.path.join(self.folder, name), *(words + trailer)) + PROMPT
        return got + BYE

    def report_time(self, caller, what):
        seconds = caller.call_time()
        line = "over the air: %s: %s: %.1f s from the connect to the disconnect at 1200 baud" % (
            caller.call, what, seconds)
        print(line, flush=True)
        self.times.append(line)

    def session(self, caller, commands, timeout=120):
        """Connects, types COMMANDS and B, each after the prompt, and
        returns once the host disconnected."""
        caller.connect(HOST_CALL, timeout=60)
        caller.read_until(PROMPT, timeout)
        for _, typed, _ in commands:
            caller.send_line(typed.rstrip(b"\r"))
            caller.read_until(PROMPT, timeout)
        caller.send_line(b"B")
        caller.wait_for_disconnect(timeout)

    def call_all(self, calls, what, commands=COMMANDS):
        callers = [self.caller(call) for call in calls]
        if len(callers) == 1:
            self.session(callers[0], commands)
        else:
            # Side by side: every caller connects first, then each types in
            # turn as its prompt comes.
            self.side_by_side(callers)
        for caller in callers:
            self.assertEqual(caller.received, self.expected(caller.call, commands), caller.call)
            self.report_time(caller, what)

    def side_by_side(self, callers, timeout=180):
        steps = {caller.call: [typed.rstrip(b"\r") for _, typed, _ in COMMANDS] + [b"B"]
                 for caller in callers}
        for caller in callers:
            caller.begin_connect(HOST_CALL)
        deadline = time.monotonic() + timeout
        while not all(caller.disconnected for caller in callers):
            self.assertLess(time.monotonic(), deadline,
                            [(caller.call, caller.received) for caller in callers])
            for caller in callers:
                caller.pump(0.05)
                if caller.connected and steps[caller.call] and \
                        caller.received.count(PROMPT) > len(COMMANDS) + 1 - len(steps[caller.call]):
                    caller.send_line(steps[caller.call].pop(0))

    def test_dipol_kreis_and_run_give_the_programs_bytes(self):
        self.start()
        caller = self.caller("DL1ABC-7")
        self.session(caller, COMMANDS)
        expected_parts = [HELP + PROMPT] + [
            node_support.direct(os.path.join(self.folder, name),
                                *(words + ("7", HOST_CALL, "DL1ABC-7"))) + PROMPT
            for name, _, words in COMMANDS] + [BYE]
        got = caller.received
        for (name, _, _), part in zip([("help", 0, 0)] + COMMANDS + [("B", 0, 0)], expected_parts):
            with self.subTest(name):
                self.assertTrue(got.startswith(part), (part, got[:len(part)]))
                got = got[len(part):]
        self.assertEqual(got, b"")
        self.report_time(caller, "DIPOL 3.75 2.4, KREIS 100 x 10, RUN, B")

    def test_two_callers_side_by_side(self):
        self.start()
        self.call_all(["DL2ABC", "DL3ABC-1"], "side by side with another caller")

    def test_a_run_with_fades_is_still_exact(self):
        self.start(fade=FADE)
        self.call_all(["DL4ABC"], "100 ms fades in %d%% of the time" % (FADE * 100))
        self.relay.end()
        counts = self.relay.text().splitlines()[-1]
        print(counts, flush=True)
        # The fades took audio of frames, which AX.25 sent again.
        lost = re.search(r"audio blocks lost A->B (\d+), B->A (\d+)", counts)
        self.assertTrue(lost and int(lost.group(1)) + int(lost.group(2)) > 0, counts)

    def test_a_lost_link_mid_output_ends_the_session_and_its_program(self):
        self.start(host_extra=GIVES_UP_SOON, caller_extra=GIVES_UP_SOON)
        idle = set(descendants(self.bridge.pid))
        caller = self.caller("DL5ABC")
        caller.connect(HOST_CALL, timeout=60)
        caller.read_until(PROMPT, 60)
        # Cut while the answer is on its way: its first frame has arrived.
        caller.send_line(b"KREIS 100 x 10")
        wait_until(lambda: caller.pump(0.1) or len(caller.received) > len(HELP + PROMPT),
                   60, "the first frame of the answer")
        open(self.cut_file, "w").close()
        cut_at = time.monotonic()
        family = [pid for pid in descendants(self.bridge.pid) if pid not in idle]
        print("over the air: at the cut: %s" % ", ".join(
            "%d %s" % (pid, process_name(pid)) for pid in family), flush=True)
        self.assertTrue(family, "no session under way at the cut")
        wait_until(lambda: all_gone(family), 30, lambda: "the session and its program ended: "
                   "left %r" % [(pid, process_name(pid)) for pid in family
                                if os.path.exists("/proc/%d" % pid)])
        print("over the air: the lost link ended the session %.1f s after the cut"
              % (time.monotonic() - cut_at), flush=True)
        self.assertNotIn(BYE, caller.received)
        self.assertIsNone(self.bridge.process.poll())
        # The caller's direwolf, with nothing outstanding, finds out only
        # when it next polls; its end is not this test's matter.

    # A program that neither writes nor reads (the test child waiting for a
    # signal) meets no broken pipe: the session sees its link hang up when
    # the caller disconnects, and ends it.
    def test_a_disconnect_ends_a_program_still_running(self):
        self.start()
        idle = set(descendants(self.bridge.pid))
        caller = self.caller("DL8ABC")
        caller.connect(HOST_CALL, timeout=60)
        caller.read_until(PROMPT, 60)
        caller.send_line(b"RUN kid wait")
        caller.read_until(b"waiting\r\n", 60)
        family = [pid for pid in descendants(self.bridge.pid) if pid not in idle]
        self.assertIn("kid.exe", [process_name(pid) for pid in family])
        caller.disconnect(30)
        wait_until(lambda: all_gone(family), 10, lambda: "the session and its program ended: "
                   "left %r" % [(pid, process_name(pid)) for pid in family
                                if os.path.exists("/proc/%d" % pid)])

    def test_direwolf_restarted_under_a_running_vantor_node(self):
        self.start()
        idle = set(descendants(self.bridge.pid))
        first = self.caller("DL6ABC")
        first.connect(HOST_CALL, timeout=60)
        first.read_until(PROMPT, 60)
        family = [pid for pid in descendants(self.bridge.pid) if pid not in idle]
        self.assertTrue(family, "no session under way")
        self.host.stop()
        wait_until(lambda: all_gone(family), 15, "the session under way ended")
        self.assertIsNone(self.bridge.process.poll())
        self.host.start(self.home)
        self.wait_for_bridge(1)
        self.call_all(["DL7ABC"], "DIPOL 3.75 2.4, B, after direwolf restarted", COMMANDS[:1])


def main():
    global ARGS
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    node_support.add_adapter_options(parser)
    parser.add_argument("--set", action="append", default=[], metavar="LINE",
                        help="a direwolf configuration line for both stations, after the "
                             "test's own (to try a timing: --set 'TXDELAY 10')")
    parser.add_argument("--direwolf", default=shutil.which("direwolf") or "/usr/bin/direwolf")
    ARGS, rest = parser.parse_known_args()
    node_support.use_adapter_options(ARGS)
    if not os.access(ARGS.direwolf, os.X_OK):
        print("SKIP: direwolf is not installed (Debian package direwolf)")
        return SKIP
    if emulator.active():
        # The tally counts this skip apart from the others by its words.
        print("SKIP: %s, under %s: minutes of calls in real time; node_agw runs the same bridge "
              "under the emulator" % (emulator.NATIVE_ONLY, emulator.name()))
        return SKIP
    # A stop from outside (ctest's time-out, ^C) ends the test in progress
    # through its tearDown, which ends its processes.
    signal.signal(signal.SIGTERM, overdue)
    result = tally.run_unittests([sys.argv[0]] + rest)
    for line in OverTheAir.times:
        print(line)
    if result.wasSuccessful():
        shutil.rmtree(OverTheAir.scratch, ignore_errors=True)
    else:
        print("logs kept in %s" % OverTheAir.scratch)
    return 0 if result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
