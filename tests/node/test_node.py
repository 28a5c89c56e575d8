#!/usr/bin/env python3
"""vantor-node as a process, in each of its ways in: the call form of
URONode and ax25d, the session of LinBPQ over a socket that is standard
input and output at once (as inetd and a systemd socket unit hand it over),
and the argument list of an FBB PG program.

  test_node.py --adapter build/bin/vantor-node --examples node/examples
               --program Dipol=PATH ...

Two program folders: one with copies of the real programs, to compare the
bytes the caller gets with the program's own; one with a script in the
place of each program that shows the words it got and logs each start, to
see the words and that bad input starts nothing.
"""

import argparse
import os
import pwd
import re
import select
import shutil
import signal
import socket
import stat
import subprocess
import sys
import tempfile
import threading
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))),
                                "support"))
import node_support  # noqa: E402
import emulator  # noqa: E402
from common import TRAILER as HOST_TRAILER  # noqa: E402

ARGS = None
# The adapter's default privilege and the host call sign every test gives
# it (the built-in default N0CALL starts nothing); the caller is whoever
# calls.
TRAILER = HOST_TRAILER[:2]
HOST_CALL = TRAILER[1]

HELP = b"Commands: DIPOL, KREIS, RUN (as in DIPOL 3.75 2.4); ? help; B ends.\r\n"
PROMPT = b"DB0VTR> "
BYE = b"73, bye.\r\n"
# The count of the example inetd line: the sessions inetd starts in a
# minute before it stops the service for ten minutes.
INETD_COUNT = 600

# A program that shows its words, one per CR LF line, logs that it was
# started, tries to read the caller's next line and exits with exit=N.
SHOW_WORDS = """#!/bin/sh
echo "$0" >> "${0%/*}/../starts"
for word in "$@"; do printf '[%s]\\r\\n' "$word"; done
if read -r line; then printf 'read [%s]\\r\\n' "$line"; fi
case "$1" in exit=*) exit "${1#exit=}";; esac
"""


def shown(*words):
    return b"".join(b"[" + word.encode() + b"]\r\n" for word in words)


def skip_started(started):
    """Under a cross build's emulator, a run that started a program the
    kernel cannot run is skipped."""
    if started and emulator.starts_blocked():
        raise unittest.SkipTest("under %s: %s (started %s)"
                                % (emulator.name(), emulator.START_SKIP_REASON, started[0]))


def run(command, timeout=20, input=None, **options):
    """Runs command (through the emulator where there is one)."""
    if input is None:
        options["stdin"] = subprocess.DEVNULL
    done, started = emulator.run(command, input=input, stdout=subprocess.PIPE,
                                 stderr=subprocess.PIPE, timeout=timeout, **options)
    skip_started(started)
    return done.returncode, done.stdout, done.stderr


class Folders(unittest.TestCase):
    """setUp lays out both folders in a scratch directory."""

    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="vantor-node-")
        self.addCleanup(shutil.rmtree, self.root, ignore_errors=True)
        self.real = node_support.program_folder(os.path.join(self.root, "real"),
                                                ARGS.adapter, ARGS.programs)
        fake_root = os.path.join(self.root, "fake")
        self.fake = os.path.join(fake_root, "bin")
        os.makedirs(self.fake)
        shutil.copy2(ARGS.adapter, os.path.join(self.fake, "vantor-node"))
        for name in ("Dipol", "Kreis", "RUN"):
            path = os.path.join(self.fake, name)
            with open(path, "w") as stream:
                stream.write(SHOW_WORDS)
            os.chmod(path, stat.S_IRWXU)
        self.starts = os.path.join(fake_root, "starts")

    def adapter(self, folder):
        return os.path.join(folder, "vantor-node")

    def started(self):
        if not os.path.exists(self.starts):
            return []
        with open(self.starts) as stream:
            return [os.path.basename(line.strip()) for line in stream]

    def program(self, name, *words):
        return node_support.direct(os.path.join(self.real, name), *words)


class CallForm(Folders):
    """vantor-node call PROGRAM CALLER [WORD...], as URONode's ExtCmd and
    ax25d start it."""

    def test_words_then_the_trailer_with_the_caller(self):
        cases = [
            (["call", "Dipol", "DL1ABC-7", "3.75", "2.4"], shown("3.75", "2.4", "7", "DB0VTR", "DL1ABC-7")),
            # URONode hands over unset %1..%9 as empty arguments.
            (["call", "dipol", "DL1ABC", "3.75", "", "2.4", "", ""], shown("3.75", "2.4", "7", "DB0VTR", "DL1ABC")),
            # An argument is split into words as the programs split theirs.
            (["call", "KREIS", "DL1ABC", "100 x\t10"], shown("100", "x", "10", "7", "DB0VTR", "DL1ABC")),
            (["call", "run", "DK9XY"], shown("7", "DB0VTR", "DK9XY")),
            (["--privilege", "3", "--host-call=DB0ABC", "call", "RUN", "DK9XY", "news"],
             shown("news", "3", "DB0ABC", "DK9XY")),
            # The options of every form, each way of writing them.
            (["--run-limit", "5", "--write-timeout=9", "--no-log", "--log-words", "call", "Dipol",
              "DL1ABC", "1"], shown("1", "7", "DB0VTR", "DL1ABC")),
        ]
        for arguments, expected in cases:
            with self.subTest(arguments=arguments):
                self.assertEqual(run([self.adapter(self.fake)] + arguments), (0, expected, b""))

    def test_the_environment_sets_the_first_two_trailer_words(self):
        environment = dict(os.environ, VANTOR_PRIVILEGE="1", VANTOR_HOST_CALL="DB0ENV")
        self.assertEqual(run([self.adapter(self.fake), "call", "Dipol", "DL1ABC"], env=environment),
                         (0, shown("1", "DB0ENV", "DL1ABC"), b""))
        # An option wins over the environment.
        self.assertEqual(run([self.adapter(self.fake), "--host-call", "DB0OPT", "call", "Dipol",
                              "DL1ABC"], env=environment),
                         (0, shown("1", "DB0OPT", "DL1ABC"), b""))

    def test_the_program_gets_nothing_to_read_and_its_exit_code_passes(self):
        code, out, _ = run([self.adapter(self.fake), "call", "Dipol", "DL1ABC", "exit=42"],
                           input=b"typed line\n")
        self.assertEqual((code, out), (42, shown("exit=42", "7", "DB0VTR", "DL1ABC")))

    def test_the_real_programs_bytes_pass_unchanged(self):
        adapter = self.adapter(self.real)
        for name, words in (("Dipol", ["3.75", "2.4"]), ("Kreis", ["100", "x", "10"]),
                            ("RUN", []), ("Dipol", ["0", "2.4"])):
            with self.subTest(name=name, words=words):
                expected = self.program(name, *(words + TRAILER + ["DL1ABC-7"]))
                code, out, err = run([adapter, "call", name, "DL1ABC-7"] + words)
                self.assertEqual((out, err), (expected, b""))
                # Dipol answers 0 2.4, which has no result, with its message.
                self.assertEqual(code, 0)

    def test_refusals_start_nothing(self):
        cases = [
            ([], 2, b"no mode given"),
            (["dial", "Dipol", "X"], 2, b"unknown mode \"dial\""),
            (["call", "Dipol"], 2, b"call needs PROGRAM and CALLER"),
            (["call", "Nonesuch", "DL1ABC"], 127, b"no program \"Nonesuch\""),
            (["call", "vantor-node", "DL1ABC"], 127, b"no program"),
            (["call", "../bin/Dipol", "DL1ABC"], 127, b"no program"),
            (["call", "Dipol", "DL1 ABC"], 2, b"caller is not one word"),
            (["call", "Dipol", ""], 2, b"caller is not one word"),
            (["call", "Dipol", "DL1ABC\x07"], 2, b"caller is not one word"),
            (["--caller", "X", "call", "Dipol", "DL1ABC"], 2, b"--caller is an option of the session"),
            (["--nocall", "call", "Dipol", "DL1ABC"], 2, b"--nocall is an option of the session"),
            (["--colour", "call", "Dipol", "X"], 2, b"unknown option --colour"),
            (["--host-call", "DB0 VTR", "call", "Dipol", "X"], 2, b"one word of printable ASCII"),
            (["--privilege="], 2, b"one word of printable ASCII"),
            (["--host-call"], 2, b"needs a value"),
            (["--idle-timeout", "0", "session"], 2, b"--idle-timeout needs whole seconds"),
            (["--idle-timeout", "5x", "session"], 2, b"--idle-timeout needs whole seconds"),
            (["session", "extra"], 2, b"session takes no further arguments"),
            # The limits: whole seconds (the settle time with up to three
            # decimals) within their ranges, a count, switches without a value.
            (["--run-limit", "0", "call", "Dipol", "X"], 2, b"option --run-limit needs whole seconds from 1 to 86400"),
            (["--run-limit", "+5", "call", "Dipol", "X"], 2, b"option --run-limit needs whole seconds"),
            (["--write-timeout=3601", "call", "Dipol", "X"], 2, b"option --write-timeout needs whole seconds from 1 to 3600"),
            (["--session-limit", " 60", "session"], 2, b"option --session-limit needs whole seconds"),
            (["--max-starts", "0", "session"], 2, b"option --max-starts needs a whole number from 1 to 100000"),
            (["--settle-time", "1.2345", "session"], 2, b"option --settle-time needs seconds from 0 to 60, with at most three decimals"),
            (["--settle-time", "60.001", "session"], 2, b"option --settle-time needs seconds"),
            (["--settle-time", "1.", "session"], 2, b"option --settle-time needs seconds"),
            (["--no-log=yes", "call", "Dipol", "X"], 2, b"option --no-log takes no value"),
            (["--session-limit=60", "call", "Dipol", "X"], 2, b"--session-limit is an option of the session mode only"),
            (["--max-starts", "5", "call", "Dipol", "X"], 2, b"--max-starts is an option of the session mode only"),
            (["--settle-time", "0", "call", "Dipol", "X"], 2, b"--settle-time is an option of the session mode only"),
            ([os.fsdecode(b"--\xff\x1b[2J"), "call", "Dipol", "X"], 2, b"unknown option --??[2J (see --help)"),
        ]
        for arguments, code, message in cases:
            with self.subTest(arguments=arguments):
                got = run([self.adapter(self.fake)] + arguments)
                self.assertEqual(got[0], code, got)
                self.assertTrue(got[1].startswith(b"vantor-node: ") and got[1].endswith(b"\r\n"), got)
                self.assertIn(message, got[1])
        environment = dict(os.environ, VANTOR_HOST_CALL="DB0 VTR")
        got = run([self.adapter(self.fake), "call", "Dipol", "X"], env=environment)
        self.assertEqual(got[0], 2)
        self.assertIn(b"VANTOR_HOST_CALL needs one word", got[1])
        self.assertEqual(self.started(), [])

    def test_a_program_missing_beside_the_adapter(self):
        os.remove(os.path.join(self.fake, "Kreis"))
        os.chmod(os.path.join(self.fake, "RUN"), stat.S_IRUSR | stat.S_IWUSR)
        for name in ("Kreis", "RUN"):
            code, out, _ = run([self.adapter(self.fake), "call", name, "DL1ABC"])
            self.assertEqual((code, out), (127, ("vantor-node: %s is not installed beside "
                                                 "vantor-node; nothing started.\r\n" % name).encode()))

    def test_help(self):
        code, out, _ = run([self.adapter(self.fake), "--help"])
        self.assertEqual(code, 0)
        self.assertTrue(out.startswith(b"usage: vantor-node"))

    def test_version_names_the_release_and_starts_nothing(self):
        if ARGS.version is None:
            self.skipTest("no --version given to the test")
        expected = ("vantor-node (Vantor tools) %s\r\n" % ARGS.version).encode()
        for arguments in (["--version"], ["--caller", "DK9XY", "--version", "call", "Dipol", "DL1ABC"]):
            code, out, _ = run([self.adapter(self.fake)] + arguments)
            self.assertEqual((code, out), (0, expected), arguments)
        self.assertEqual(self.started(), [])


class FbbForm(Folders):
    """Started under a program's name from FBB's PG folder: call sign, level,
    flags, record number, then the user's words (fmtpg.htm of FBB); the
    exit code is always 0, FBB's "back to the BBS"."""

    def link(self, folder, name):
        path = os.path.join(folder, "pg", name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        os.symlink(self.adapter(folder), path)
        return path

    def test_words_after_the_four_fbb_arguments(self):
        cases = [
            ("dipol", ["DL1ABC-0", "0", "3616", "0", "3.75", "2.4"], shown("3.75", "2.4", "7", "DB0VTR", "DL1ABC-0")),
            # FBB leaves the line's CR on the last word of a later call.
            ("KREIS", ["DL1ABC", "1", "3616", "12", "100", "x", "10\r"], shown("100", "x", "10", "7", "DB0VTR", "DL1ABC")),
            ("Run", ["DK9XY", "0", "0", "3"], shown("7", "DB0VTR", "DK9XY")),
            ("dipol", ["DL1ABC", "0", "3616", "0", "exit=2"], shown("exit=2", "7", "DB0VTR", "DL1ABC")),
        ]
        for name, arguments, expected in cases:
            with self.subTest(name=name, arguments=arguments):
                path = os.path.join(self.fake, "pg", name)
                if not os.path.lexists(path):
                    self.link(self.fake, name)
                self.assertEqual(run([path] + arguments), (0, expected, b""))

    def test_every_outcome_ends_with_0(self):
        dipol = self.link(self.real, "dipol")
        code, out, _ = run([dipol, "DL1ABC", "0", "3616", "0", "0", "2.4"])
        self.assertEqual((code, out), (0, self.program("Dipol", "0", "2.4", "7", "DB0VTR", "DL1ABC")))
        self.assertTrue(out.startswith(b"FEHLER: Fuer diese Werte gibt es kein Ergebnis !!\r\n"), out)
        code, out, _ = run([dipol, "DL1ABC", "0", "3616", "0", "3.75", "2.4"])
        self.assertEqual((code, out), (0, self.program("Dipol", "3.75", "2.4", "7", "DB0VTR", "DL1ABC")))
        for arguments, message in (([], b"needs call sign, level, flags and record number"),
                                   (["DL1ABC", "0", "3616"], b"needs call sign, level"),
                                   (["DL1 ABC", "0", "0", "0"], b"call sign is not one word")):
            code, out, _ = run([dipol] + arguments)
            self.assertEqual(code, 0)
            self.assertIn(message, out)
        code, out, _ = run([dipol, "DL1ABC", "0", "0", "0"],
                           env=dict(os.environ, VANTOR_PRIVILEGE=""))
        self.assertEqual(code, 0)
        self.assertIn(b"VANTOR_PRIVILEGE needs one word", out)

    def test_the_environment_sets_the_trailer(self):
        path = self.link(self.fake, "dipol")
        environment = dict(os.environ, VANTOR_PRIVILEGE="5", VANTOR_HOST_CALL="DB0FBB")
        self.assertEqual(run([path, "DL1ABC", "0", "3616", "0", "1"], env=environment),
                         (0, shown("1", "5", "DB0FBB", "DL1ABC"), b""))

    def test_a_mode_word_wins_over_the_name(self):
        path = self.link(self.fake, "run")
        self.assertEqual(run([path, "call", "Dipol", "DL1ABC"]), (0, shown("7", "DB0VTR", "DL1ABC"), b""))


class Link:
    """One session of vantor-node on a real TCP connection of 127.0.0.1, as
    inetd starts it: the test accepts the connection and starts the adapter
    with that one socket as standard input, output and error. WRAP turns
    the command into another (a private /dev/log, strace); the buffers, when
    given, are the receive buffer of the caller's end and the send buffer of
    the adapter's, kept small so that a caller that does not read fills
    them soon. PASS_DESCRIPTORS: descriptors 3 to 9 open in the adapter.
    LISTENER: a listening socket that the sessions share, as inetd's; by
    default each link has one of its own."""

    def __init__(self, adapter, options=(), wrap=None, caller_buffer=None, adapter_buffer=None,
                 pass_descriptors=False, env=None, listener=None):
        shared = listener is not None
        if not shared:
            listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
            listener.bind(("127.0.0.1", 0))
            listener.listen(1)
            listener.settimeout(10)
        sock = socket.socket(listener.family, socket.SOCK_STREAM)
        if caller_buffer:
            sock.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, caller_buffer)
        sock.settimeout(10)
        sock.connect(listener.getsockname())
        sock.settimeout(None)
        self.client = node_support.Client(sock)
        connection, _ = listener.accept()
        if not shared:
            listener.close()
        if adapter_buffer:
            connection.setsockopt(socket.SOL_SOCKET, socket.SO_SNDBUF, adapter_buffer)
        self.watch = emulator.Watch([adapter] + list(options) + ["session"])
        command = wrap(self.watch.command) if wrap else self.watch.command
        extra = {}
        if pass_descriptors:
            extra = dict(preexec_fn=node_support.open_descriptors_3_to_9(), close_fds=False)
        self.began = time.monotonic()
        self.process = subprocess.Popen(command, stdin=connection, stdout=connection,
                                        stderr=connection, env=env, **extra)
        connection.close()

    def end(self, timeout=20):
        """Waits for the adapter; its exit code."""
        return self.process.wait(timeout=timeout)

    def close(self):
        """Closes the caller's end, stops a left-over adapter; the programs
        the run tried to start (under an emulator)."""
        self.client.close()
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        return self.watch.started()


class SessionRuns(Folders):
    """Sessions as inetd starts them: the test accepts a TCP connection on
    127.0.0.1 and starts vantor-node with that one socket as standard input,
    output and error."""

    def link(self, folder=None, **options):
        link = Link(self.adapter(folder or self.real), **options)
        self.addCleanup(lambda: skip_started(link.close()))
        return link

    def session(self, chunks, folder=None, options=(), pause=0.0, end_input=True, until=None,
                timeout=20):
        """Sends CHUNKS (bytes, one after the other with PAUSE between them),
        then ends its side unless END_INPUT is false, or once the bytes
        UNTIL have arrived, as a caller who has read the last line hangs up;
        returns the adapter's exit code and every byte the caller got."""
        link = Link(self.adapter(folder or self.real), options)
        client = link.client
        try:
            for chunk in chunks:
                client.send(chunk)
                if pause:
                    time.sleep(pause)
            got = b""
            if until is not None:
                got = client.read_until(until, timeout=timeout)
            if end_input or until is not None:
                client.sock.shutdown(socket.SHUT_WR)
            got += client.read_to_end(timeout=timeout)
            code = link.end(timeout=timeout)
        finally:
            started = link.close()
        skip_started(started)
        return code, got


class Session(SessionRuns):
    """The LinBPQ session: its lines and answers."""

    def expected_commands(self, caller):
        """What the caller gets for DIPOL 3.75 2.4, //Kreis 100 x 10 and RUN
        in a session, each followed by the prompt."""
        trailer = TRAILER + [caller]
        return (self.program("Dipol", "3.75", "2.4", *trailer) + PROMPT
                + self.program("Kreis", "100", "x", "10", *trailer) + PROMPT
                + self.program("RUN", *trailer) + PROMPT)

    def test_line_ends_cr_lf_and_cr_lf(self):
        expected = HELP + PROMPT + self.expected_commands("DL1ABC-7") + BYE
        for end in (b"\r", b"\n", b"\r\n"):
            with self.subTest(end=end):
                lines = [b"DL1ABC-7", b"DIPOL 3.75 2.4", b"//Kreis 100 x 10", b"RUN", b"B"]
                self.assertEqual(self.session([end.join(lines) + end]), (0, expected))

    def test_lines_in_pieces_and_a_cr_lf_torn_apart(self):
        expected = HELP + PROMPT + self.expected_commands("DL1ABC-7") + BYE
        chunks = [b"DL1A", b"BC-7\r", b"\nDIPOL 3.7", b"5 2.4\r", b"\n//Kreis 100 x 10\r\n",
                  b"RUN\r", b"\n", b"bye\r\n"]
        self.assertEqual(self.session(chunks, pause=0.05), (0, expected))

    def test_the_program_cannot_read_the_callers_lines(self):
        # The show-words program tries to read a line. Typed ahead, the lines
        # wait in the adapter; typed while the program runs (the second
        # chunk), a program reading the socket would take them; with
        # /dev/null it ends at once and the lines stay commands.
        expected = (HELP + PROMPT + shown("a", "7", "DB0VTR", "DL1ABC") + PROMPT
                    + shown("b", "7", "DB0VTR", "DL1ABC") + PROMPT + BYE)
        for chunks in ([b"DL1ABC\rDIPOL a\rKREIS b\rQ\r"], [b"DL1ABC\rDIPOL a\r", b"KREIS b\rQ\r"]):
            with self.subTest(chunks=chunks):
                self.assertEqual(self.session(chunks, folder=self.fake, pause=0.5), (0, expected))

    def test_answers_to_bad_and_other_lines(self):
        unknown = b"Unknown command \"FORMAT\"; nothing started.\r\n" + HELP
        too_long = b"Line too long (more than 255 bytes); nothing started.\r\n"
        nul = b"Line holds a NUL byte; nothing started.\r\n"
        cases = [
            (b"", PROMPT),
            (b"   \t ", PROMPT),
            (b"?", HELP + PROMPT),
            (b"help", HELP + PROMPT),
            (b"//H", HELP + PROMPT),
            (b"FORMAT C:", unknown + PROMPT),
            (b"Dipolx 1 2", b"Unknown command \"Dipolx\"; nothing started.\r\n" + HELP + PROMPT),
            (b"/Dipol 1 2", b"Unknown command \"/Dipol\"; nothing started.\r\n" + HELP + PROMPT),
            # Caller text shown again: bytes outside 32 to 126 as ?, such as
            # a telnet IAC WILL, and no more than 40 bytes of it.
            (b"\xff\xfb\x01", b"Unknown command \"??\"; nothing started.\r\n" + HELP + PROMPT),
            (b"DIR\x7f\xe4 x", b"Unknown command \"DIR??\"; nothing started.\r\n" + HELP + PROMPT),
            (b"X" * 60, b"Unknown command \"" + b"X" * 40 + b"\"; nothing started.\r\n" + HELP + PROMPT),
            (b"DIPOL 3.75 \x00 2.4", nul + PROMPT),
            (b"\x00", nul + PROMPT),
            (b"DIPOL " + b"1" * 249, shown("1" * 249, "7", "DB0VTR", "DL1ABC") + PROMPT),
            (b"DIPOL " + b"1" * 250, too_long + PROMPT),
            (b"DIPOL " + b"1" * 5000, too_long + PROMPT),
        ]
        for line, answer in cases:
            with self.subTest(line=line[:40]):
                code, got = self.session([b"DL1ABC\r" + line + b"\rDIPOL ok\rB\r"], folder=self.fake)
                self.assertEqual(code, 0)
                self.assertEqual(got, HELP + PROMPT + answer
                                 + shown("ok", "7", "DB0VTR", "DL1ABC") + PROMPT + BYE)
        # Only the two good lines of the long ones started anything.
        self.assertEqual(self.started().count("Dipol"), len(cases) + 1)

    def test_the_words_that_end_a_session(self):
        for word in (b"B", b"b", b"BYE", b"Bye", b"Q", b"q", b"//B"):
            with self.subTest(word=word):
                self.assertEqual(self.session([b"DL1ABC\r" + word + b"\rDIPOL x\r"], folder=self.fake,
                                              end_input=False, until=BYE),
                                 (0, HELP + PROMPT + BYE))
        self.assertEqual(self.started(), [])

    def test_end_of_input_ends_the_session_quietly(self):
        self.assertEqual(self.session([b"DL1ABC\rDIPOL 1"], folder=self.fake), (0, HELP + PROMPT))
        self.assertEqual(self.session([]), (0, b""))
        self.assertEqual(self.started(), [])

    def test_bad_call_sign_lines_are_refused(self):
        refusal = (b"The call-sign line is not one call sign (letters, digits, - and /, at most 32 "
                   b"bytes); nothing started.\r\n")
        # Letters, digits, - and / only: nothing a shell, a path or a
        # terminal would read as more than a name.
        for line in (b"DL1\x07ABC", b"DL1ABC\x00", b"\x1b[2J", b"DL1 ABC", b"", b"  ", b"A" * 33,
                     b"A" * 300, b"DL1\xe4BC", b"$(id)", b"../../etc/passwd", b"DL1ABC;reboot",
                     b"DL1ABC.", b"`id`", b"\xff\xfb\x01"):
            with self.subTest(line=line[:40]):
                self.assertEqual(self.session([line + b"\rDIPOL 3.75 2.4\r"], folder=self.fake,
                                              end_input=False, until=refusal), (1, refusal))
        self.assertEqual(self.started(), [])

    def test_blanks_around_the_call_sign_are_dropped(self):
        code, got = self.session([b"  DL1ABC-7 \t\rRUN\rB\r"], folder=self.fake)
        self.assertEqual((code, got), (0, HELP + PROMPT + shown("7", "DB0VTR", "DL1ABC-7") + PROMPT + BYE))

    def test_nocall_and_the_trailer_options(self):
        options = ["--nocall", "--caller", "DK9XY", "--privilege", "2", "--host-call", "DB0BPQ"]
        code, got = self.session([b"RUN\rB\r"], folder=self.fake, options=options)
        self.assertEqual((code, got), (0, HELP + b"DB0BPQ> " + shown("2", "DB0BPQ", "DK9XY")
                                       + b"DB0BPQ> " + BYE))
        code, got = self.session([b"RUN\rB\r"], folder=self.fake, options=["--nocall"])
        self.assertEqual(got, HELP + PROMPT + shown("7", "DB0VTR", "NOCALL") + PROMPT + BYE)

    def test_the_idle_time_out(self):
        started = time.monotonic()
        code, got = self.session([b"DL1ABC\r"], options=["--idle-timeout", "1"], end_input=False)
        took = time.monotonic() - started
        self.assertEqual((code, got), (1, HELP + PROMPT + b"Idle for 1 s; bye.\r\n"))
        self.assertLess(took, 10)
        self.assertGreaterEqual(took, 0.9)
        # Without the call-sign line the time-out ends the session too.
        code, got = self.session([], options=["--idle-timeout", "1"], end_input=False)
        self.assertEqual((code, got), (1, b""))

    def test_a_program_fault_leaves_the_session_running(self):
        trailer = TRAILER + ["DL1ABC"]
        code, got = self.session([b"DL1ABC\rDIPOL 0 2.4\rDIPOL 3.75 2.4\rB\r"])
        self.assertEqual((code, got), (0, HELP + PROMPT + self.program("Dipol", "0", "2.4", *trailer)
                                       + PROMPT + self.program("Dipol", "3.75", "2.4", *trailer)
                                       + PROMPT + BYE))


# ---- the limits, the end of a session, caller text, the log, descriptors

# A program that starts a child of its own and waits for it: a program that
# does not end. The child's pid goes to the file "sleeper" beside "starts".
SLEEPER = """#!/bin/sh
echo "$0" >> "${0%/*}/../starts"
sleep 30 &
echo $! > "${0%/*}/../sleeper"
wait
"""

# A program that leaves a daemon behind: a grandchild in a session of its
# own (fork, setsid, fork again), out of the program's process group and
# orphaned at once, whose pid it writes to ../daemon; then, with the word
# "stay", it sleeps past any run limit, otherwise it ends at once.
DAEMON_MAKER = """#!%s
import os, sys, time
folder = os.path.dirname(os.path.dirname(os.path.abspath(sys.argv[0])))
with open(os.path.join(folder, "starts"), "a") as stream:
    stream.write(sys.argv[0] + "\\n")
reader, writer = os.pipe()
if os.fork() == 0:
    os.setsid()
    if os.fork() == 0:
        os.write(writer, b"%%d" %% os.getpid())
        os.close(writer)
        time.sleep(30)
    os._exit(0)
os.close(writer)
daemon = os.read(reader, 32)
os.wait()
with open(os.path.join(folder, "daemon.new"), "wb") as stream:
    stream.write(daemon)
os.rename(os.path.join(folder, "daemon.new"), os.path.join(folder, "daemon"))
os.write(1, b"daemon left\\r\\n")
if sys.argv[1] == "stay":
    time.sleep(30)
""" % sys.executable

# A program that writes to the link for ever: blocking, or with the link
# made non-blocking and every refused write shrugged off, so that it never
# waits on the caller at all; or ("fill-and-go SECONDS") until the link is
# full, then ends that much later.
FLOOD = """#!%s
import fcntl, os, sys, time
folder = os.path.dirname(os.path.dirname(os.path.abspath(sys.argv[0])))
with open(os.path.join(folder, "starts"), "a") as stream:
    stream.write(sys.argv[0] + "\\n")
if sys.argv[1] != "blocking":
    fcntl.fcntl(1, fcntl.F_SETFL, fcntl.fcntl(1, fcntl.F_GETFL) | os.O_NONBLOCK)
line = b"x" * 1022 + b"\\r\\n"
while True:
    try:
        os.write(1, line)
    except BlockingIOError:
        if sys.argv[1] == "fill-and-go":
            # The queue is full: end just before the write time-out, so
            # that the adapter's next line meets the standing queue.
            time.sleep(float(sys.argv[2]))
            sys.exit(0)
        time.sleep(0.05)
""" % sys.executable

# A program that leaves the link it shares with the adapter non-blocking.
NON_BLOCKING = """#!%s
import fcntl, os
fcntl.fcntl(1, fcntl.F_SETFL, fcntl.fcntl(1, fcntl.F_GETFL) | os.O_NONBLOCK)
os.write(1, b"left non-blocking\\r\\n")
""" % sys.executable


def gone(pid, seconds=5):
    """True once process pid has ended (a zombie no one reaps counts)."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        try:
            with open("/proc/%d/stat" % pid) as stream:
                if stream.read().rsplit(")", 1)[1].split()[0] == "Z":
                    return True
        except FileNotFoundError:
            return True
        time.sleep(0.05)
    return False


def kill_quietly(pid):
    """Ends a process a failed test left behind, if it still runs."""
    try:
        os.kill(pid, signal.SIGKILL)
    except ProcessLookupError:
        pass


def answered(sock, seconds):
    """True when the other side sent something within SECONDS."""
    ready, _, _ = select.select([sock], [], [], seconds)
    return bool(ready)


class FakePrograms(SessionRuns):
    """Sessions with a program of a test's own in the place of one."""

    def fake_program(self, name, text):
        path = os.path.join(self.fake, name)
        with open(path, "w") as stream:
            stream.write(text)
        os.chmod(path, stat.S_IRWXU)


class Limits(FakePrograms):
    """Every wait of a session has its end, tried with real processes over
    a real socket: a caller that never reads, one that sends a byte a
    second, a flood of commands, a program that does not end, a session
    that goes on, and the idle clock's milliseconds."""

    TIMED = True  # waits for limits and lingers: a test of its own (--part timed)

    def test_a_caller_that_never_reads(self):
        # Small buffers on both ends fill soon: first the real Dipol blocks
        # in its write (the run limit stops it), then the adapter's own
        # line (the write time-out gives it up); with the help line the
        # adapter's writes block at once.
        options = ["--write-timeout", "2", "--run-limit", "3"]
        for folder, line, most in ((self.real, b"DIPOL 3.75 2.4\r", 15), (self.fake, b"?\r", 10)):
            with self.subTest(line=line):
                link = self.link(folder=folder, options=options, caller_buffer=4096,
                                 adapter_buffer=4096)
                link.client.send(b"DL1ABC\r" + line * 300)
                self.assertEqual(link.end(timeout=40), 1)
                self.assertLess(time.monotonic() - link.began, most)

    def test_a_caller_that_never_reads_is_let_go_within_the_write_timeout(self):
        # Whatever the program does, blocked in its write, writing on
        # without waiting, or ending just before the write time-out, the
        # link's queue stands still once the caller's buffers are full, and
        # the session ends the write time-out after that (its own next line
        # waits by the same clock), long before the run limit, without the
        # settle time (nobody reads a last line).
        self.fake_program("Dipol", FLOOD)
        timeout, settle = 2, 1.5
        options = ["--write-timeout", str(timeout), "--run-limit", "30", "--settle-time", str(settle)]
        for mode in ("blocking", "nonblocking", "fill-and-go %.1f" % (timeout - 0.3)):
            with self.subTest(mode=mode):
                link = self.link(folder=self.fake, options=options, caller_buffer=4096,
                                 adapter_buffer=4096)
                link.client.send(b"DL1ABC\rDIPOL %s\r" % mode.encode())
                self.assertEqual(link.end(timeout=40), 1)
                took = time.monotonic() - link.began
                print("a caller that never reads, the program %s: let go after %.2f s "
                      "(--write-timeout %d, --settle-time %.1f)" % (mode, took, timeout, settle),
                      file=sys.stderr)
                self.assertTrue(timeout <= took < timeout + settle, took)

    def test_a_caller_that_sends_a_byte_a_second(self):
        link = self.link(folder=self.fake, options=["--idle-timeout", "2"])
        link.client.send(b"DL1ABC\r")
        link.client.read_until(PROMPT)
        began = time.monotonic()
        for byte in b"DIPOL 3.75 2.4\r":  # whole only after 15 s
            link.client.send(bytes([byte]))
            if answered(link.client.sock, 1.0):
                break
        got = link.client.read_until(b"bye.\r\n")
        took = time.monotonic() - began
        link.client.sock.shutdown(socket.SHUT_WR)
        got += link.client.read_to_end()
        self.assertEqual((link.end(), got), (1, b"Idle for 2 s; bye.\r\n"))
        self.assertTrue(1.9 <= took < 3.5, took)
        self.assertEqual(self.started(), [])

    def test_a_flood_of_commands_stops_at_the_cap(self):
        for options, cap in (([], 100), (["--max-starts", "3"], 3)):
            with self.subTest(cap=cap):
                if os.path.exists(self.starts):
                    os.remove(self.starts)
                link = self.link(folder=self.fake, options=options)
                flood = b"DL1ABC\r\n" + b"RUN\r\n" * 20000  # 100 KB

                def send():
                    try:
                        link.client.sock.sendall(flood)
                    except OSError:
                        pass  # the adapter has closed
                sender = threading.Thread(target=send)
                sender.start()
                got = link.client.read_to_end(timeout=60)
                sender.join(timeout=30)
                self.assertEqual(link.end(), 1)
                run = shown("7", "DB0VTR", "DL1ABC")
                self.assertEqual(got, HELP + PROMPT + (run + PROMPT) * (cap - 1) + run
                                 + b"%d programs started, the most for one session; bye.\r\n" % cap)
                self.assertEqual(self.started(), ["RUN"] * cap)

    def test_a_program_past_the_run_limit_is_stopped_with_its_child(self):
        self.fake_program("Dipol", SLEEPER)
        stopped = b"Dipol ran for more than 1 s and was stopped; bye.\r\n"
        began = time.monotonic()
        code, got = self.session([b"DL1ABC\rDIPOL 1\rKREIS 2\r"], folder=self.fake,
                                 options=["--run-limit", "1"], end_input=False, until=stopped)
        took = time.monotonic() - began
        self.assertEqual((code, got), (1, HELP + PROMPT + stopped))
        self.assertTrue(0.9 <= took < 5, took)
        with open(os.path.join(os.path.dirname(self.fake), "sleeper")) as stream:
            self.assertTrue(gone(int(stream.read())), "the program's child still runs")
        self.assertEqual(self.started(), ["Dipol"])

    def test_nothing_a_program_starts_outlives_it_setsid_included(self):
        # The daemon is out of the program's group and session, so the
        # group's kill does not reach it: it ends because the adapter is the
        # subreaper of what the program starts, at the run limit and when
        # the program ends by itself alike.
        if emulator.active():
            emulator.skip_native_only(self, "qemu-user refuses PR_SET_CHILD_SUBREAPER (EINVAL), "
                                      "which a kernel grants")
        self.fake_program("Dipol", DAEMON_MAKER)
        daemon_file = os.path.join(os.path.dirname(self.fake), "daemon")
        stopped = b"Dipol ran for more than 1 s and was stopped; bye.\r\n"
        cases = (("stay", stopped, 1, b"daemon left\r\n" + stopped),
                 ("go", BYE, 0, b"daemon left\r\n" + PROMPT + BYE))
        for word, last, code, tail in cases:
            with self.subTest(word=word):
                if os.path.exists(daemon_file):
                    os.remove(daemon_file)
                link = self.link(folder=self.fake, options=["--run-limit", "1"])
                link.client.send(b"DL1ABC\rDIPOL %s\r" % word.encode())
                got = link.client.read_until(b"daemon left\r\n", timeout=10)
                with open(daemon_file) as stream:
                    daemon = int(stream.read())
                self.addCleanup(kill_quietly, daemon)
                if word == "go":
                    got += link.client.read_until(PROMPT, timeout=10)
                    # The program has ended, and its daemon with it, before
                    # the next prompt, while the session goes on.
                    self.assertTrue(gone(daemon, seconds=0.5), "the daemon outlived its program")
                    link.client.send(b"B\r")
                got += link.client.read_until(last, timeout=10)
                self.assertTrue(gone(daemon), "the daemon outlived the run limit")
                link.client.sock.shutdown(socket.SHUT_WR)
                got += link.client.read_to_end()
                self.assertEqual((link.end(), got), (code, HELP + PROMPT + tail))

    def test_the_session_limit(self):
        reached = b"Session limit of 2 s reached; bye.\r\n"
        # Commands that keep coming, five a second.
        link = self.link(folder=self.fake, options=["--session-limit", "2"])
        sock = link.client.sock
        sock.sendall(b"DL1ABC\r")
        got = b""
        deadline = time.monotonic() + 10
        while reached not in got and time.monotonic() < deadline:
            sock.sendall(b"?\r")
            if answered(sock, 0.2):
                got += sock.recv(65536)
        took = time.monotonic() - link.began
        sock.shutdown(socket.SHUT_WR)
        got += link.client.read_to_end()
        self.assertTrue(got.endswith(HELP + PROMPT + reached), got[-200:])
        self.assertTrue(1.9 <= took < 4, took)
        self.assertEqual(link.end(), 1)
        # A program still running.
        self.fake_program("Dipol", SLEEPER)
        began = time.monotonic()
        code, got = self.session([b"DL1ABC\rDIPOL\r"], folder=self.fake,
                                 options=["--session-limit", "2"], end_input=False, until=reached)
        self.assertEqual((code, got), (1, HELP + PROMPT + reached))
        self.assertTrue(1.9 <= time.monotonic() - began < 4)

    def test_the_idle_clock_counts_milliseconds(self):
        # A line whose first byte comes 0.6 s after the prompt and whose end
        # comes at 0.8 s is in time for --idle-timeout 1 wherever the prompt
        # falls within a second (a clock of whole seconds cut it when a new
        # second had begun at the first byte), and the time-out comes 1 s
        # after the next prompt.
        for phase in (0.1, 0.5, 0.9):
            with self.subTest(phase=phase):
                link = self.link(folder=self.fake, options=["--idle-timeout", "1"])
                time.sleep((phase - time.monotonic()) % 1.0)
                link.client.send(b"DL1ABC\r")
                link.client.read_until(PROMPT)
                time.sleep(0.6)
                link.client.send(b"?")
                time.sleep(0.2)
                link.client.send(b"\r")
                self.assertEqual(link.client.read_until(PROMPT), HELP + PROMPT)
                began = time.monotonic()
                self.assertEqual(link.client.read_until(b"bye.\r\n"), b"Idle for 1 s; bye.\r\n")
                self.assertTrue(0.95 <= time.monotonic() - began < 1.6)
                link.client.sock.shutdown(socket.SHUT_WR)
                link.client.read_to_end()
                self.assertEqual(link.end(), 1)

    def test_a_program_that_leaves_the_link_non_blocking(self):
        # The adapter then meets EAGAIN while the caller reads nothing for a
        # second; it waits for room, and every line arrives.
        self.fake_program("Dipol", NON_BLOCKING)
        link = self.link(folder=self.fake, options=["--write-timeout", "20"], caller_buffer=4096,
                         adapter_buffer=4096)
        count = 400
        link.client.send(b"DL1ABC\rDIPOL\r" + b"?\r" * count + b"B\r")
        time.sleep(1.0)
        got = link.client.read_until(BYE, timeout=30)
        self.assertEqual(got, HELP + PROMPT + b"left non-blocking\r\n" + PROMPT
                         + (HELP + PROMPT) * count + BYE)
        link.client.sock.shutdown(socket.SHUT_WR)
        link.client.read_to_end()
        self.assertEqual(link.end(), 0)


class NodeModel:
    """The node between caller and vantor-node, as LinBPQ was seen to
    behave: every TICK it reads all that has come from the application and
    passes at most RATE bytes of what it holds on to its user; once it sees
    that the application has closed, it drops whatever it still holds."""

    TICK = 0.05
    RATE = 200

    def __init__(self, sock):
        self.sock = sock
        sock.setblocking(False)
        self.held = b""
        self.forwarded = b""
        self.closed = False

    def tick(self):
        while not self.closed:
            try:
                data = self.sock.recv(65536)
            except BlockingIOError:
                break
            except ConnectionResetError:
                data = b""
            if not data:
                self.closed = True
            self.held += data
        if self.closed:
            self.held = b""
            self.sock.close()
            return
        self.forwarded += self.held[:self.RATE]
        self.held = self.held[self.RATE:]


class Delivery(FakePrograms):
    """Every answer reaches the caller through the node: the last lines go
    out before the link closes, each line in one write with its CR LF, and
    LinBPQ's line for a user who left ends the session without an answer."""

    TIMED = True

    def rounds(self, options, rounds=3, sessions=10):
        """How many of ROUNDS x SESSIONS concurrent sessions got their whole
        answer, up to "73, bye.", to the model node's user."""
        trailer = TRAILER + ["DL1ABC-7"]
        expected = (HELP + PROMPT + self.program("Dipol", "3.75", "2.4", *trailer) + PROMPT + BYE)
        whole = 0
        for _ in range(rounds):
            links = [Link(self.adapter(self.real), options) for _ in range(sessions)]
            try:
                models = [NodeModel(link.client.sock) for link in links]
                for link in links:
                    link.client.sock.sendall(b"DL1ABC-7\rDIPOL 3.75 2.4\rB\r")
                deadline = time.monotonic() + 30
                while not all(model.closed for model in models) and time.monotonic() < deadline:
                    time.sleep(NodeModel.TICK)
                    for model in models:
                        if not model.closed:
                            model.tick()
                for link in links:
                    self.assertEqual(link.end(), 0)
                whole += sum(model.forwarded == expected for model in models)
            finally:
                for link in links:
                    skip_started(link.close())
        return whole

    def test_every_bye_reaches_a_node_that_drops_what_it_read_at_the_close(self):
        self.assertEqual(self.rounds([]), 30)
        # The model bites: without the linger the close comes right behind
        # the last lines, and the node drops them.
        self.assertLess(self.rounds(["--settle-time", "0"]), 30)

    def test_the_caller_hanging_up_ends_the_linger(self):
        began = time.monotonic()
        code, got = self.session([b"DL1ABC\rB\r"], folder=self.fake, end_input=False, until=BYE)
        self.assertEqual((code, got), (0, HELP + PROMPT + BYE))
        self.assertLess(time.monotonic() - began, 1.2)

    def test_each_line_goes_out_in_one_write(self):
        strace = shutil.which("strace")
        if strace is None:
            self.skipTest("needs strace (Debian package strace)")
        trace = os.path.join(self.root, "writes")
        link = self.link(folder=self.fake,
                         wrap=lambda command: node_support.traced(
                             strace, "-o", trace, "-e", "trace=write", "-xx", "-s", "4096") + command)
        link.client.send(b"DL1ABC\rDIPOL 1\rFORMAT C:\r?\rB\r")
        link.client.read_until(BYE)
        link.client.sock.shutdown(socket.SHUT_WR)
        link.client.read_to_end()
        self.assertEqual(link.end(), 0)
        with open(trace) as stream:
            writes = [bytes.fromhex(match.group(1).replace("\\x", ""))
                      for match in re.finditer(r'^write\(1, "((?:\\x[0-9a-f]{2})*)", \d+\) = \d+$',
                                               stream.read(), re.M)]
        unknown = b"Unknown command \"FORMAT\"; nothing started.\r\n"
        self.assertEqual(writes, [HELP, PROMPT, PROMPT, unknown, HELP, PROMPT, HELP, PROMPT, BYE])

    def test_a_disconnected_line_ends_the_session_without_an_answer(self):
        for lines in ([b"DL1ABC", b"*** Disconnected from Stream 3", b"DIPOL 1"],
                      [b"*** Disconnected from Stream 12", b"DIPOL 1"]):
            with self.subTest(lines=lines):
                began = time.monotonic()
                code, got = self.session([b"\r".join(lines) + b"\r"], folder=self.fake,
                                         end_input=False)
                self.assertEqual(code, 0)
                self.assertEqual(got, HELP + PROMPT if len(lines) == 3 else b"")
                self.assertLess(time.monotonic() - began, 1.2)  # no linger: nobody to tell
        self.assertEqual(self.started(), [])


class LinbpqNode:
    """LinBPQ with USERS users of the application, as it was seen under
    load: a pass every TICK reads all that has come from each application's
    connection and passes at most RATE bytes of it on to the user; what it
    read in the pass in which it sees a connection close, it drops. Then it
    returns each of those users to the node, taking RETURN seconds a user
    while it reads nothing at all (some 13 s for ten), and closes that
    connection; a returned user at once opens the next of SESSIONS
    sessions. LISTENER: one port for all sessions, as inetd's; without it
    each session has a port of its own, and the adapters cannot tell that
    the node is busy with the others."""

    TICK = 0.05
    RATE = 200
    RETURN = 1.3

    def __init__(self, case, users, sessions, shared):
        self.case = case
        self.sessions = sessions
        self.listener = None
        if shared:
            self.listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
            self.listener.bind(("127.0.0.1", 0))
            self.listener.listen(users)
            self.listener.settimeout(10)
        self.users = [{"done": [], "link": None} for _ in range(users)]
        self.links = []
        self.error = None
        # The user's wait after B of each session: from the lines sent to
        # the adapter's end, seen by a watch of the adapters' processes.
        self.ends = {}
        self.sent = {}

    def open_session(self, user):
        link = Link(self.case.adapter(self.case.real), listener=self.listener)
        self.links.append(link)
        link.client.sock.setblocking(False)
        user.update(link=link, held=b"", forwarded=b"")
        self.sent[link] = time.monotonic()
        link.client.sock.sendall(b"DL1ABC-7\rDIPOL 3.75 2.4\rB\r")

    def watch(self, over):
        while not over.is_set():
            for link in list(self.links):
                if link not in self.ends and link.process.poll() is not None:
                    self.ends[link] = time.monotonic()
            time.sleep(0.02)

    def waits(self):
        return {link: self.ends[link] - self.sent[link] for link in self.ends}

    def run(self, deadline):
        try:
            for user in self.users:
                self.open_session(user)
            while time.monotonic() < deadline:
                closed = [user for user in self.users if user["link"] and self.read(user)]
                for user in closed:
                    user["done"].append((user["forwarded"], user["link"]))
                if all(len(user["done"]) == self.sessions for user in self.users):
                    return
                for user in closed:
                    time.sleep(self.RETURN)
                    user["link"].client.sock.close()
                    user["link"] = None
                    if len(user["done"]) < self.sessions:
                        self.open_session(user)
                time.sleep(self.TICK)
        except Exception as error:  # reported by the test's own thread
            self.error = error

    def read(self, user):
        """One pass over a user's connection; True when it closed."""
        sock = user["link"].client.sock
        while True:
            try:
                data = sock.recv(65536)
            except BlockingIOError:
                break
            except ConnectionResetError:
                data = b""
            if not data:
                user["held"] = b""
                return True
            user["held"] += data
        user["forwarded"] += user["held"][:self.RATE]
        user["held"] = user["held"][self.RATE:]
        return False

    def close(self):
        for link in self.links:
            skip_started(link.close())
        if self.listener:
            self.listener.close()


class LinbpqUnderLoad(FakePrograms):
    """The last line through a LinBPQ that returns ten users at once:
    every session's "73, bye." reaches its user, also a user's second
    session that ends while the node is still returning the others, and
    the end lingers longer only while the node is busy so."""

    PART = "linbpq-load"

    def test_every_second_session_gets_its_last_line(self):
        trailer = TRAILER + ["DL1ABC-7"]
        whole = HELP + PROMPT + self.program("Dipol", "3.75", "2.4", *trailer) + PROMPT + BYE
        # Three nodes of ten users, two sessions each, and one whose
        # sessions each have a port of their own; side by side.
        nodes = [LinbpqNode(self, 10, 2, shared=True) for _ in range(3)]
        blind = LinbpqNode(self, 10, 2, shared=False)
        alone = LinbpqNode(self, 1, 1, shared=True)
        everyone = nodes + [blind, alone]
        for node in everyone:
            self.addCleanup(node.close)
        deadline = time.monotonic() + 120
        over = threading.Event()
        watches = [threading.Thread(target=node.watch, args=(over,)) for node in everyone]
        threads = [threading.Thread(target=node.run, args=(deadline,)) for node in everyone]
        for thread in watches + threads:
            thread.start()
        for thread in threads:
            thread.join(150)
        over.set()
        for thread in watches:
            thread.join(10)
        for node in everyone:
            if node.error is not None:
                raise node.error

        def tally(node_list, index):
            sessions = [user["done"][index] for node in node_list for user in node.users
                        if len(user["done"]) > index]
            waits = sorted(node.waits()[link] for node in node_list for _, link in sessions
                           if link in node.waits())
            return sum(forwarded == whole for forwarded, _ in sessions), len(sessions), waits

        first, first_count, first_waits = tally(nodes, 0)
        second, second_count, second_waits = tally(nodes, 1)
        blind_second, _, _ = tally([blind], 1)
        _, _, alone_wait = tally([alone], 0)
        print("LinBPQ model, 10 users a node: first sessions %d of %d whole, second %d of %d; "
              "the user's wait after B until vantor-node closed: first sessions %.1f to %.1f s "
              "(median %.1f), second %.1f to %.1f s (median %.1f), a session alone %.2f s; "
              "sessions on ports of their own: second %d of 10 whole"
              % (first, first_count, second, second_count, first_waits[0], first_waits[-1],
                 first_waits[len(first_waits) // 2], second_waits[0], second_waits[-1],
                 second_waits[len(second_waits) // 2], alone_wait[0], blind_second),
              file=sys.stderr)
        self.assertEqual((first, first_count), (30, 30))
        self.assertEqual((second, second_count), (30, 30))
        # The common case: a session that ends alone lingers the settle
        # time, not longer (with a margin for a loaded machine).
        self.assertLess(alone_wait[0], 3.0)
        # The model bites: sessions that cannot see the others end while
        # the node is busy, and lose their last lines.
        self.assertLess(blind_second, 10)


class LingerWhileTheNodeIsBusy(FakePrograms):
    """The end of a session waits for the node to close the other sessions
    of the same listener that ended before its last line went out, then
    the settle time; over IPv4 and IPv6 alike."""

    PART = "linbpq-load"
    HOLD = 3.0  # how long the node keeps the ended session open

    def listener(self, family, address):
        try:
            listener = socket.socket(family, socket.SOCK_STREAM)
            listener.bind((address, 0))
        except OSError as error:
            self.skipTest("no %s here: %s" % (address, error))
        listener.listen(2)
        listener.settimeout(10)
        self.addCleanup(listener.close)
        return listener

    def test_the_linger_lasts_until_the_node_has_closed_the_ended_session(self):
        for family, address in ((socket.AF_INET, "127.0.0.1"), (socket.AF_INET6, "::1")):
            with self.subTest(address=address):
                listener = self.listener(family, address)
                ended = Link(self.adapter(self.fake), listener=listener)
                self.addCleanup(lambda link=ended: skip_started(link.close()))
                ended.client.send(b"DL1ABC\rB\r")
                ended.client.read_until(BYE)
                # The adapter closes its side after the settle time; the
                # node does not close its own yet, as while it is busy.
                ended.client.read_to_end()
                self.assertEqual(ended.end(), 0)
                last = Link(self.adapter(self.fake), listener=listener)
                self.addCleanup(lambda link=last: skip_started(link.close()))
                last.client.send(b"DL1ABC\rB\r")
                last.client.read_until(BYE)
                began = time.monotonic()
                time.sleep(self.HOLD)
                ended.client.close()
                closed = time.monotonic()
                last.client.read_to_end()
                waited = time.monotonic() - began
                self.assertEqual(last.end(), 0)
                # The settle time after the node's close, not before it;
                # with a margin for a loaded machine.
                self.assertGreater(waited, self.HOLD + 1.2)
                self.assertLess(time.monotonic() - closed, 1.5 + 1.5)


class Logging(FakePrograms):
    """The lines in the system log, read from a syslog socket of the test's
    own bound over /dev/log in a private mount namespace: one per program
    start and one per refused or limited session, facility daemon, ident
    vantor-node."""

    def setUp(self):
        super().setUp()
        self.syslog = node_support.SyslogSocket()
        self.addCleanup(self.syslog.close)
        reason = self.syslog.usable()
        if reason:
            self.skipTest(reason)

    def logged(self, link_or_pid):
        pid = link_or_pid if isinstance(link_or_pid, int) else link_or_pid.process.pid
        lines = self.syslog.lines()
        prefix = "vantor-node[%d]: " % pid
        for line in lines:
            self.assertRegex(line, r"^<(29|30)>")
            self.assertIn(prefix, line)
        return [line[:4] + line.split(prefix, 1)[1] for line in lines]

    def logged_session(self, chunks, options=(), until=BYE):
        link = self.link(folder=self.fake, options=options, wrap=self.syslog.command)
        for chunk in chunks:
            link.client.send(chunk)
        got = link.client.read_until(until)
        link.client.sock.shutdown(socket.SHUT_WR)
        link.client.read_to_end()
        link.end()
        return got, self.logged(link)

    def test_a_line_per_start_without_and_with_the_words(self):
        chunks = [b"DL1ABC-7\rDIPOL 3.75 2.4\rKREIS\rFORMAT\rB\r"]
        _, lines = self.logged_session(chunks)
        self.assertEqual(len(lines), 2, lines)
        self.assertRegex(lines[0], r"^<30>session: caller=DL1ABC-7 program=Dipol words=2 exit=0 ms=\d+$")
        self.assertRegex(lines[1], r"^<30>session: caller=DL1ABC-7 program=Kreis words=0 exit=0 ms=\d+$")
        _, lines = self.logged_session([b"DL1ABC\rDIPOL 3.75 a\"b \xe4\rB\r"], ["--log-words"])
        self.assertRegex(lines[0], r'^<30>session: caller=DL1ABC program=Dipol words=3 exit=0 ms=\d+ '
                                   r'args="3\.75 a\?b \?"$')
        _, lines = self.logged_session([b"$(id)\r"], ["--no-log"], until=b"nothing started.\r\n")
        self.assertEqual(lines, [])

    def test_a_line_per_refused_or_limited_session(self):
        _, lines = self.logged_session([b"$(id)\r"], until=b"nothing started.\r\n")
        self.assertEqual(lines, ['<29>session: refused call-sign line "$(id)"'])
        _, lines = self.logged_session([b"DL1ABC\r"], ["--idle-timeout", "1"], until=b"bye.\r\n")
        self.assertEqual(lines, ["<29>session: caller=DL1ABC limit=idle-timeout seconds=1"])
        _, lines = self.logged_session([b"DL1ABC\r" + b"RUN\r" * 3], ["--max-starts", "2"],
                                       until=b"bye.\r\n")
        self.assertEqual(lines[2:], ["<29>session: caller=DL1ABC limit=max-starts starts=2"])
        self.fake_program("Dipol", SLEEPER)
        _, lines = self.logged_session([b"DL1ABC\rDIPOL\r"], ["--run-limit", "1"], until=b"bye.\r\n")
        self.assertEqual(len(lines), 2, lines)
        self.assertRegex(lines[0], r"^<30>session: caller=DL1ABC program=Dipol words=0 signal=9 "
                                   r"ms=\d+ stopped$")
        self.assertEqual(lines[1], "<29>session: caller=DL1ABC limit=run-limit program=Dipol seconds=1")

    def run_logged(self, argv):
        """Runs argv (through the emulator, where there is one) with the
        test's log socket; the lines it logged."""
        watch = emulator.Watch(argv)
        process = subprocess.Popen(self.syslog.command(watch.command), stdin=subprocess.DEVNULL,
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        process.communicate(timeout=20)
        skip_started(watch.started())
        self.assertEqual(process.returncode, 0)
        return self.logged(process.pid)

    def test_the_call_and_the_fbb_form(self):
        # The call form writes its line before the program replaces it.
        self.assertEqual(self.run_logged([self.adapter(self.fake), "call", "Dipol", "DL1ABC", "3.75",
                                          "2.4"]),
                         ["<30>call: caller=DL1ABC program=Dipol words=2 exec"])
        link = os.path.join(self.fake, "pg", "dipol")
        os.makedirs(os.path.dirname(link))
        os.symlink(self.adapter(self.fake), link)
        lines = self.run_logged([link, "DL1ABC-0", "0", "3616", "0", "3.75"])
        self.assertEqual(len(lines), 1, lines)
        self.assertRegex(lines[0], r"^<30>fbb: caller=DL1ABC-0 program=Dipol words=1 exit=0 ms=\d+$")


def without_host_call():
    """The environment of a run that takes its host call from the file."""
    environment = dict(os.environ)
    environment.pop("VANTOR_HOST_CALL", None)
    environment.pop("VANTOR_PRIVILEGE", None)
    return environment


def settings_refusal(path, reason):
    return ("vantor-node: %s%s; nothing started.\r\n" % (path, reason)).encode()


class StrictSettings(Folders):
    """A settings file is taken only from root or the running user, and
    only when neither group nor others may write it: real files, real
    owners, as root and as nobody."""

    def write(self, name, mode, owner=None):
        path = os.path.join(self.root, name)
        with open(path, "w") as stream:
            stream.write("HOST_CALL=DB0VTR\n")
        os.chmod(path, mode)
        if owner is not None:
            os.chown(path, owner, -1)
        return path

    def test_modes_and_owners(self):
        call = ["call", "Dipol", "DL1ABC"]
        rows = [(0o644, None, ""), (0o600, None, ""), (0o444, None, ""),
                (0o664, None, ": writable by group or others (mode 0664); chmod go-w it"),
                (0o606, None, ": writable by group or others (mode 0606); chmod go-w it")]
        if os.geteuid() == 0:
            nobody = pwd.getpwnam("nobody").pw_uid
            rows.append((0o644, nobody, ": owned by user %d, neither root nor the running user (0)"
                         % nobody))
        for number, (mode, owner, reason) in enumerate(rows):
            with self.subTest(mode=oct(mode), owner=owner):
                path = self.write("v%d.conf" % number, mode, owner)
                done = run([self.adapter(self.fake), "--settings", path] + call, env=without_host_call())
                if reason:
                    self.assertEqual(done, (78, settings_refusal(path, reason), b""))
                else:
                    self.assertEqual(done, (0, shown("7", "DB0VTR", "DL1ABC"), b""))

    def test_a_users_own_file_and_roots_file_as_nobody(self):
        if os.geteuid() != 0:
            self.skipTest("needs root, to run a case as nobody")
        nobody = pwd.getpwnam("nobody").pw_uid
        for folder in (self.root, os.path.dirname(self.fake), self.fake):
            os.chmod(folder, 0o755)
        own = self.write("own.conf", 0o644, nobody)
        roots = self.write("roots.conf", 0o644)
        other = self.write("other.conf", 0o644, nobody + 1)
        # A program not on offer: its line shows that the file was taken,
        # without a program that nobody could not run.
        taken = b'vantor-node: no program "X"; programs: Dipol, Kreis, RUN\r\n'
        for path, expected in ((own, (127, taken, b"")), (roots, (127, taken, b"")),
                               (other, (78, settings_refusal(other, ": owned by user %d, neither root "
                                                                    "nor the running user (%d)"
                                                             % (nobody + 1, nobody)), b""))):
            with self.subTest(path=os.path.basename(path)):
                self.assertEqual(run([self.adapter(self.fake), "--settings", path, "call", "X", "DL1ABC"],
                                     env=without_host_call(), user=nobody, group=nobody, extra_groups=[]),
                                 expected)


class SettingsFile(Folders):
    """The settings file through --settings: its lines, each kind of bad
    line refused with the file's name and the line's number before anything
    of the file counts, the order option > environment > file > default,
    and a file that is no regular file or too long."""

    def write(self, content, name="vantor.conf"):
        path = os.path.join(self.root, name)
        with open(path, "wb") as stream:
            stream.write(content)
        return path

    def call(self, path, *options, env=None):
        return run([self.adapter(self.fake), "--settings", path] + list(options)
                   + ["call", "Dipol", "DL1ABC", "1"],
                   env=env if env is not None else without_host_call())

    def test_good_files(self):
        every_key = (b"HOST_CALL=DB0ALL\nPRIVILEGE=4\nRUN_LIMIT=5\nWRITE_TIMEOUT=9\n"
                     b"IDLE_TIMEOUT=10\nSESSION_LIMIT=600\nMAX_STARTS=5\nSETTLE_TIME=0.25\n"
                     b"NOCALL=yes\nCALLER=DK9XY\nLOG=no\nLOG_WORDS=yes\n")
        cases = [
            (b"HOST_CALL=DB0ABC\n", ("7", "DB0ABC")),
            # Comments, blank lines, blanks around key and value, CR LF, no
            # line end at the end.
            (b"# the station\r\n\r\n   \t\r\n  HOST_CALL =\tDB0ABC  \r\n#PRIVILEGE=1\r\nPRIVILEGE=3",
             ("3", "DB0ABC")),
            (b"#" + b"x" * 254 + b"\nHOST_CALL=DB0ABC\n", ("7", "DB0ABC")),
            # The session's keys do not disturb the call form, unlike their options.
            (every_key, ("4", "DB0ALL")),
        ]
        for content, trailer in cases:
            with self.subTest(content=content):
                self.assertEqual(self.call(self.write(content)),
                                 (0, shown("1", *trailer, "DL1ABC"), b""))

    def test_bad_lines_are_named_and_refuse_the_start(self):
        cases = [
            (b"HOST_CALL DB0ABC\n", ", line 1: not KEY=value"),
            (b"# ok\nHOSTCALL=DB0ABC\n", ', line 2: unknown key "HOSTCALL"'),
            (b"host_call=DB0ABC\n", ', line 1: unknown key "host_call"'),
            (b"HOST-CALL=DB0ABC\n", ', line 1: unknown key "HOST-CALL"'),
            (b"=DB0ABC\n", ', line 1: unknown key ""'),
            (b"\n\nHOST_CALL=DB0 ABC\n", ", line 3: HOST_CALL needs one word of printable ASCII, at most 32 bytes"),
            (b"HOST_CALL=\n", ", line 1: HOST_CALL needs one word of printable ASCII, at most 32 bytes"),
            (b"HOST_CALL=DB0ABC # my call\n", ", line 1: HOST_CALL needs one word of printable ASCII, at most 32 bytes"),
            (b"HOST_CALL=DB0ABC\nRUN_LIMIT=0\n", ", line 2: RUN_LIMIT needs whole seconds from 1 to 86400"),
            (b"SETTLE_TIME=1.2345\n", ", line 1: SETTLE_TIME needs seconds from 0 to 60, with at most three decimals"),
            (b"LOG=maybe\n", ", line 1: LOG needs yes or no"),
            (b"NOCALL=\n", ", line 1: NOCALL needs yes or no"),
            (b"HOST_CALL=DB0ABC\n#\nHOST_CALL=DB0XYZ\n", ", line 3: HOST_CALL is set on line 1 already"),
            (b"HOST_CALL=DB0ABC\n#" + b"x" * 255 + b"\n", ", line 2: longer than 255 bytes"),
            (b"HOST_CALL=DB0\x00ABC\n", ", line 1: holds a NUL byte"),
            (b"HOST_CALL=DB0ABC\n\x1b[2J=1\n", ', line 2: unknown key "?[2J"'),
        ]
        for content, reason in cases:
            with self.subTest(content=content):
                path = self.write(content)
                self.assertEqual(self.call(path), (78, settings_refusal(path, reason), b""))
        self.assertEqual(self.started(), [])

    def test_a_bad_line_5_leaves_lines_1_to_4_unapplied(self):
        # Lines 1 to 4 would set the call and switch the log off: the
        # refusal still goes to the log, and no call form or session starts.
        path = self.write(b"HOST_CALL=DB0ABC\nPRIVILEGE=3\nRUN_LIMIT=5\nLOG=no\nRUN_LIMIT=x\n")
        refusal = settings_refusal(path, ", line 5: RUN_LIMIT is set on line 3 already")
        syslog = node_support.SyslogSocket()
        self.addCleanup(syslog.close)
        reason = syslog.usable()
        if reason:
            self.skipTest(reason)
        for form, argv, code in (("call", ["call", "Dipol", "DL1ABC"], 78),
                                 ("session", ["session"], 78)):
            with self.subTest(form=form):
                # The adapter runs through the emulator inside the private
                # mount namespace: unshare and sh are the build machine's.
                adapter = emulator.command([self.adapter(self.fake), "--settings", path] + argv)
                done = subprocess.run(syslog.command(adapter),
                                      input=b"DL1ABC\rDIPOL\rB\r", capture_output=True,
                                      env=without_host_call(), timeout=20)
                self.assertEqual((done.returncode, done.stdout), (code, refusal))
                lines = syslog.lines()
                self.assertEqual(len(lines), 1, lines)
                self.assertTrue(lines[0].startswith("<29>vantor-node["), lines)
                self.assertTrue(lines[0].endswith("]: %s: refused settings %s, line 5: RUN_LIMIT is set "
                                                  "on line 3 already" % (form, path)), lines)
        self.assertEqual(self.started(), [])

    def test_option_over_environment_over_file_over_default(self):
        path = self.write(b"HOST_CALL=DB0FIL\nPRIVILEGE=2\n")
        environment = dict(without_host_call(), VANTOR_HOST_CALL="DB0ENV", VANTOR_PRIVILEGE="4")
        cases = [
            ([], without_host_call(), ("2", "DB0FIL")),
            ([], dict(without_host_call(), VANTOR_HOST_CALL="DB0ENV"), ("2", "DB0ENV")),
            ([], environment, ("4", "DB0ENV")),
            (["--host-call", "DB0OPT"], environment, ("4", "DB0OPT")),
            (["--privilege=5", "--host-call", "DB0OPT"], environment, ("5", "DB0OPT")),
            (["--host-call", "DB0OPT"], without_host_call(), ("2", "DB0OPT")),
        ]
        for options, env, trailer in cases:
            with self.subTest(options=options, env=sorted(set(env.items()) - set(os.environ.items()))):
                self.assertEqual(self.call(path, *options, env=env), (0, shown("1", *trailer, "DL1ABC"), b""))
        # No file: the defaults, privilege 7; the option's call is enough.
        missing = os.path.join(self.root, "none.conf")
        self.assertEqual(self.call(missing, "--host-call", "DB0OPT"),
                         (0, shown("1", "7", "DB0OPT", "DL1ABC"), b""))
        # The file's limits count too: a session idle past IDLE_TIMEOUT=1.
        path = self.write(b"HOST_CALL=DB0FIL\nIDLE_TIMEOUT=1\nSETTLE_TIME=0\n")
        link = Link(self.adapter(self.fake), ["--settings", path], env=without_host_call())
        try:
            link.client.send(b"DL1ABC\r")
            got = link.client.read_to_end(timeout=10)
            code = link.end()
        finally:
            skip_started(link.close())
        self.assertEqual(code, 1)
        self.assertTrue(got.startswith(HELP + b"DB0FIL> "), got)
        self.assertIn(b"1 s", got)

    def test_a_fifo_a_device_a_folder_and_a_huge_file(self):
        fifo = os.path.join(self.root, "fifo")
        os.mkfifo(fifo)
        huge = os.path.join(self.root, "huge.conf")
        with open(huge, "wb") as stream:
            stream.truncate(64 * 1024 * 1024)
        just_over = self.write(b"HOST_CALL=DB0ABC\n" + (b"#" * 99 + b"\n") * 82, "over.conf")
        self.assertEqual(os.path.getsize(just_over), 8217)
        just_under = self.write(b"HOST_CALL=DB0ABC\n" + (b"#" * 99 + b"\n") * 81 + b"#" * 74 + b"\n",
                                "under.conf")
        self.assertEqual(os.path.getsize(just_under), 8192)
        self.assertEqual(self.call(just_under), (0, shown("1", "7", "DB0ABC", "DL1ABC"), b""))
        for path, reason in ((fifo, ": not a regular file"), ("/dev/zero", ": not a regular file"),
                             (self.root, ": not a regular file"),
                             (huge, ": longer than 8192 bytes"), (just_over, ": longer than 8192 bytes")):
            with self.subTest(path=path):
                began = time.monotonic()
                self.assertEqual(self.call(path), (78, settings_refusal(path, reason), b""))
                self.assertLess(time.monotonic() - began, 5)
        if os.getuid() != 0:
            unreadable = self.write(b"HOST_CALL=DB0ABC\n", "unreadable.conf")
            os.chmod(unreadable, 0)
            self.assertEqual(self.call(unreadable),
                             (78, ("vantor-node: cannot read %s: Permission denied; nothing started.\r\n"
                                   % unreadable).encode(), b""))
        for arguments in (["--settings"], ["--settings=", "call", "Dipol", "X"]):
            code, out, _ = run([self.adapter(self.fake)] + arguments)
            self.assertEqual(code, 2)
            self.assertTrue(out.startswith(b"vantor-node: option --settings needs a"), out)
        # Only the file of 8192 bytes started a program.
        self.assertEqual(self.started(), ["Dipol"])


class Placeholder(Folders):
    """N0CALL, the shipped file's host call and the built-in default: no
    form starts a program while it is the host call, and each says which
    file to edit, in one line."""

    def compiled_path(self):
        _, out, _ = run([self.adapter(self.fake), "--help"])
        (line,) = [line for line in out.split(b"\r\n") if line.strip().startswith(b"--settings")]
        return re.search(rb"\(default (.*)\)$", line).group(1).decode()

    def test_every_form_refuses_n0call(self):
        path = os.path.join(self.root, "vantor.conf")
        with open(path, "w") as stream:
            stream.write("HOST_CALL=N0CALL\n")
        # The caller hears one short line; the sysop's line is in the log.
        answer = b"vantor-node: this station is not set up yet; nothing started.\r\n"
        compiled = self.compiled_path()
        self.assertTrue(compiled.endswith("/vantor/vantor.conf"), compiled)
        from_compiled = answer
        # The call form, from the file, in any case from the environment,
        # and as the built-in default where no file is.
        self.assertEqual(run([self.adapter(self.fake), "--settings", path, "call", "Dipol", "DL1ABC"],
                             env=without_host_call()), (78, answer, b""))
        self.assertEqual(run([self.adapter(self.fake), "--settings", path, "call", "Dipol", "DL1ABC"],
                             env=dict(without_host_call(), VANTOR_HOST_CALL="n0call")), (78, answer, b""))
        missing = os.path.join(self.root, "none.conf")
        self.assertEqual(run([self.adapter(self.fake), "--settings", missing, "call", "Dipol", "DL1ABC"],
                             env=without_host_call()), (78, answer, b""))
        # An option or the environment with a real call starts.
        self.assertEqual(run([self.adapter(self.fake), "--settings", path, "--host-call", "DB0OPT",
                              "call", "Dipol", "DL1ABC"], env=without_host_call()),
                         (0, shown("7", "DB0OPT", "DL1ABC"), b""))
        # The session: the one line, through the linger, and 78.
        link = Link(self.adapter(self.fake), ["--settings", path], env=without_host_call())
        try:
            link.client.send(b"DL1ABC\rDIPOL 1\r")
            got = link.client.read_to_end(timeout=10)
            code = link.end()
        finally:
            skip_started(link.close())
        self.assertEqual((code, got), (78, answer))
        # FBB: no options, so the compiled-in file is named; 0 as always.
        dipol = os.path.join(self.fake, "pg", "dipol")
        os.makedirs(os.path.dirname(dipol))
        os.symlink(self.adapter(self.fake), dipol)
        self.assertEqual(run([dipol, "DL1ABC", "0", "3616", "0", "1"],
                             env=dict(without_host_call(), VANTOR_HOST_CALL="N0CALL")),
                         (0, from_compiled, b""))
        # Only the run with a call of the option's started a program.
        self.assertEqual(self.started(), ["Dipol"])


    def test_the_sysops_line_says_where_the_placeholder_came_from(self):
        syslog = node_support.SyslogSocket()
        self.addCleanup(syslog.close)
        reason = syslog.usable()
        if reason:
            self.skipTest(reason)
        path = os.path.join(self.root, "vantor.conf")
        with open(path, "w") as stream:
            stream.write("# the station\nHOST_CALL=N0CALL\n")
        empty = os.path.join(self.root, "empty.conf")
        open(empty, "w").close()
        missing = os.path.join(self.root, "none.conf")
        rows = (
            ([path], {}, "from %s, line 2; write HOST_CALL=the station's call sign there" % path),
            ([missing], {}, "(the default): %s is missing; write HOST_CALL=the station's call sign "
                            "there" % missing),
            ([empty], {}, "(the default): %s sets no HOST_CALL; add HOST_CALL=the station's call sign"
                          % empty),
            ([empty], {"VANTOR_HOST_CALL": "N0CALL"},
             "from VANTOR_HOST_CALL; set it to the station's call sign"),
        )
        for settings, environment, tail in rows:
            with self.subTest(tail=tail):
                done = subprocess.run(
                    syslog.command([self.adapter(self.fake), "--settings"] + settings
                                   + ["call", "Dipol", "DL1ABC"]),
                    capture_output=True, env=dict(without_host_call(), **environment), timeout=20)
                self.assertEqual(done.returncode, 78)
                lines = syslog.lines()
                self.assertEqual(len(lines), 1, lines)
                # <28>: facility daemon, priority warning.
                self.assertTrue(lines[0].startswith("<28>vantor-node["), lines)
                self.assertTrue(lines[0].endswith("]: call: refused host-call=N0CALL " + tail), lines)
        self.assertEqual(self.started(), [])


class Descriptors(Folders):
    """Whatever the node leaves open beyond standard input, output and error
    (descriptors 3 to 9 here) reaches no program: not one vantor-node
    starts, and not one RUN starts in turn. The child lists its open
    descriptors; "Dipol" is the child itself, RUN starts it as kid."""

    def setUp(self):
        super().setUp()
        self.lister = node_support.program_folder(
            os.path.join(self.root, "lister"), ARGS.adapter,
            {"Dipol": ARGS.lister, "RUN": ARGS.programs["RUN"]}, lister=ARGS.lister)

    def listed(self, out, count):
        self.assertEqual(out.count(b"\r\nfds "), count, out)
        self.assertEqual(out.count(node_support.ONLY_0_TO_2), count, out)

    def test_the_call_and_the_fbb_form(self):
        adapter = self.adapter(self.lister)
        pg = os.path.join(self.lister, "pg", "run")
        os.makedirs(os.path.dirname(pg))
        os.symlink(adapter, pg)
        strace = shutil.which("strace")
        prefixes = [("close_range", [])]
        if strace is not None and not emulator.active():
            prefixes.append(("close_range refused",
                             node_support.traced(strace, "-o", "/dev/null", "-e", "trace=close_range",
                                                 "-e", "inject=close_range:error=ENOSYS")))
        for way, prefix in prefixes:
            for argv in ([adapter, "call", "Dipol", "DL1ABC", "fds"],
                         [adapter, "call", "RUN", "DL1ABC", "kid", "fds"],
                         [pg, "DL1ABC-0", "0", "0", "0", "kid", "fds"]):
                with self.subTest(way=way, argv=argv[1:]):
                    code, out, err = run(prefix + argv, preexec_fn=node_support.open_descriptors_3_to_9(),
                                         close_fds=False)
                    self.assertEqual((code, err), (0, b""))
                    self.listed(out, 1)

    def test_the_session(self):
        link = Link(self.adapter(self.lister), pass_descriptors=True)
        try:
            link.client.send(b"DL1ABC\rDIPOL fds\rRUN kid fds\r")
            link.client.sock.shutdown(socket.SHUT_WR)
            out = link.client.read_to_end()
            self.assertEqual(link.end(), 0)
        finally:
            skip_started(link.close())
        self.listed(out, 2)


def free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


class ExampleListeners(Folders):
    """The inetd line and the systemd units of the installed examples, run
    by the real openbsd-inetd and systemd's socket activation on a free port
    of 127.0.0.1 in the place of the example's 63001."""

    def example(self, name):
        text = node_support.filled_in(os.path.join(ARGS.examples, name),
                                      {"VANTOR_NODE": self.adapter(self.real)})
        return [line for line in text.splitlines() if line and not line.startswith("#")]

    def setUp(self):
        super().setUp()
        if emulator.starts_blocked():
            self.skipTest("under %s: the listener, a program of the build machine, starts the "
                          "target's vantor-node, which this kernel cannot run without "
                          "binfmt_misc" % emulator.name())

    def settings_option(self):
        """--settings with a file that names the test's station: the
        listeners start the example's line with an environment of their own
        (systemd-socket-activate passes none), so the call comes from the
        file, as on a sysop's machine."""
        path = os.path.join(self.root, "vantor.conf")
        with open(path, "w") as stream:
            stream.write("# the test's station\nHOST_CALL=%s\n" % HOST_CALL)
        return ["--settings", path]

    def converse(self, command, port):
        listener = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                    stderr=subprocess.STDOUT)
        try:
            client = node_support.Client.connect(port, timeout=10)
            client.send(b"DL1ABC-7\rDIPOL 3.75 2.4\r//kreis 100 x 10\rRUN\rB\r")
            got = client.read_to_end()
            client.close()
        finally:
            listener.terminate()
            said, _ = listener.communicate(timeout=10)
        expected = node_support.direct(os.path.join(self.real, "Dipol"), "3.75", "2.4", "7",
                                       "DB0VTR", "DL1ABC-7")
        self.assertTrue(got.startswith(HELP + PROMPT + expected + PROMPT), (got[:300], said))
        self.assertTrue(got.endswith(PROMPT + BYE), (got[-300:], said))

    def inetd_command(self):
        """The real inetd with a private configuration of the example's one
        line, on a free port of 127.0.0.1; the command and the port."""
        inetd = shutil.which("inetd") or "/usr/sbin/inetd"
        if not os.access(inetd, os.X_OK):
            self.skipTest("inetd is not installed (Debian package openbsd-inetd)")
        (line,) = self.example("inetd.conf")
        fields = line.split("\t")
        # On loopback, and a rate that a busy node does not reach.
        self.assertEqual(fields[:5], ["127.0.0.1:63001", "stream", "tcp", "nowait.%d" % INETD_COUNT,
                                      "nobody"])
        port = free_port()
        # The example runs the session as nobody; here it runs as the user
        # who runs the test, who may read the scratch folder.
        fields[0] = "127.0.0.1:%d" % port
        fields[4] = pwd.getpwuid(os.getuid()).pw_name
        self.assertEqual(fields[6], "vantor-node session")
        fields[6] = " ".join(["vantor-node"] + self.settings_option() + ["session"])
        config = os.path.join(self.root, "inetd.conf")
        with open(config, "w") as stream:
            stream.write("\t".join(fields) + "\n")
        return [inetd, "-i", config], port



class ListenersOfTheExamples(ExampleListeners):
    """Each listener of the examples holds a session."""

    def test_the_inetd_line(self):
        self.converse(*self.inetd_command())

    def test_the_systemd_units(self):
        activate = shutil.which("systemd-socket-activate")
        analyze = shutil.which("systemd-analyze")
        if activate is None or analyze is None:
            self.skipTest("systemd-socket-activate or systemd-analyze missing (Debian package systemd)")
        units = os.path.join(self.root, "units")
        os.makedirs(units)
        for name in ("vantor-node.socket", "vantor-node@.service"):
            with open(os.path.join(units, name), "w") as stream:
                stream.write("\n".join(self.example(name)) + "\n")
        done = subprocess.run([analyze, "verify", os.path.join(units, "vantor-node.socket"),
                               os.path.join(units, "vantor-node@.service")],
                              stdin=subprocess.DEVNULL, capture_output=True, timeout=60)
        self.assertEqual((done.returncode, done.stdout, done.stderr), (0, b"", b""))
        socket_lines = self.example("vantor-node.socket")
        self.assertIn("ListenStream=127.0.0.1:63001", socket_lines)
        self.assertIn("Accept=yes", socket_lines)
        self.assertIn("MaxConnections=16", socket_lines)
        service_lines = self.example("vantor-node@.service")
        self.assertIn("StandardInput=socket", service_lines)
        # systemd's stop comes only after vantor-node's own end: the session
        # limit, then at most two write time-outs and the settle time.
        (runtime,) = [line for line in service_lines if line.startswith("RuntimeMaxSec=")]
        self.assertTrue(runtime.endswith("min"), runtime)
        self.assertGreater(int(runtime[len("RuntimeMaxSec="):-3]) * 60, 1800 + 2 * 60 + 1.5)
        (start,) = [line[len("ExecStart="):] for line in service_lines
                    if line.startswith("ExecStart=")]
        start = start.split()
        self.assertEqual(start[1:], ["session"])
        start[1:1] = self.settings_option()
        port = free_port()
        # Accept=yes with StandardInput=socket: one instance per connection
        # with the connection as standard input and output, as --accept
        # --inetd hands it over.
        self.converse([activate, "-l", "127.0.0.1:%d" % port, "--accept", "--inetd", "--"]
                      + start, port)


class BusyInetd(ExampleListeners):
    """The example inetd line under the real openbsd-inetd while a busy node
    opens sessions: 60 arriving at 3 a second, each answered in full. Above
    its count inetd would stop the service for ten minutes (with a count of
    30, 29 of the 60 were served)."""

    PART = "inetd-rate"
    SESSIONS = 60
    PER_SECOND = 3

    def test_sixty_sessions_at_three_a_second_are_all_served(self):
        command, port = self.inetd_command()
        expected = node_support.direct(os.path.join(self.real, "Dipol"), "3.75", "2.4", "7",
                                       "DB0VTR", "DL1ABC-7")
        whole = HELP + PROMPT + expected + PROMPT + BYE
        listener = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                    stderr=subprocess.STDOUT)
        results = [None] * self.SESSIONS

        def caller(number):
            # One session as LinBPQ opens it; the caller hangs up once it
            # has the last line, as LinBPQ's user returns to the node.
            try:
                client = node_support.Client(socket.create_connection(("127.0.0.1", port),
                                                                      timeout=10))
            except OSError as error:
                results[number] = error
                return
            try:
                client.send(b"DL1ABC-7\rDIPOL 3.75 2.4\rB\r")
                results[number] = client.read_until(BYE, timeout=30)
            except (AssertionError, OSError) as error:
                results[number] = error
            finally:
                client.close()

        try:
            node_support.Client.connect(port, timeout=10).close()  # inetd listens
            began = time.monotonic()
            threads = []
            for number in range(self.SESSIONS):
                time.sleep(max(0.0, began + number / self.PER_SECOND - time.monotonic()))
                thread = threading.Thread(target=caller, args=(number,))
                thread.start()
                threads.append(thread)
            for thread in threads:
                thread.join(60)
        finally:
            listener.terminate()
            said, _ = listener.communicate(timeout=10)
        served = sum(result == whole for result in results)
        print("inetd, nowait.%d: %d of %d sessions at %d a second served"
              % (INETD_COUNT, served, self.SESSIONS, self.PER_SECOND), file=sys.stderr)
        self.assertEqual(served, self.SESSIONS,
                         ([result for result in results if result != whole][:3], said))


def part_of(case):
    """The part a class of tests runs in: its PART, else "timed" for the
    classes that wait for limits and lingers, else "rest"."""
    return getattr(case, "PART", "timed" if getattr(case, "TIMED", False) else "rest")


def main():
    global ARGS
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--adapter", required=True)
    parser.add_argument("--examples", required=True, help="the folder of the node examples")
    parser.add_argument("--version", help="the release vantor-node --version must name")
    parser.add_argument("--program", action="append", default=[], metavar="NAME=PATH")
    parser.add_argument("--lister", required=True,
                        help="the test child, whose word fds lists its open descriptors")
    parser.add_argument("--part", choices=("timed", "rest", "inetd-rate", "linbpq-load"),
                        help="only the classes of that part (PART; TIMED: the classes that wait "
                             "for limits and lingers), so that the parts run side by side")
    emulator.add_option(parser)
    ARGS, rest = parser.parse_known_args()
    emulator.use(ARGS.emulator)
    # The settings files written here are a sysop's, which vantor-node
    # takes only while neither group nor others may write them.
    os.umask(0o022)
    # The station's call for every run of the adapter, as a sysop sets it
    # for FBB; a test of the settings file's own takes it out again.
    os.environ["VANTOR_HOST_CALL"] = HOST_CALL
    if ARGS.part is not None:
        rest += [name for name, value in sorted(globals().items())
                 if isinstance(value, type) and issubclass(value, unittest.TestCase)
                 and any(attribute.startswith("test_") for attribute in dir(value))
                 and part_of(value) == ARGS.part]
    ARGS.adapter = os.path.abspath(ARGS.adapter)
    ARGS.lister = os.path.abspath(ARGS.lister)
    ARGS.programs = dict(item.partition("=")[::2] for item in ARGS.program)
    missing = {"Dipol", "Kreis", "RUN"} - set(ARGS.programs)
    if missing:
        parser.error("--program needed for " + ", ".join(sorted(missing)))
    emulator.unittest_main([sys.argv[0]] + rest)


if __name__ == "__main__":
    main()
