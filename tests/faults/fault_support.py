"""Shared pieces of the fault tests: where the built programs are, the
expected outputs taken from the case tables, a folder set up for RUN, the
runs the fault tables work on, and ways to run a program as a process with
a given standard output (and, where strace is installed, to see every write
it made to descriptor 1 and what the system answered). In a cross build
every program starts through the emulator (--emulator), and a run that
starts another program there is skipped where the kernel cannot run it
(tests/support/emulator.py)."""

import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
CASES = os.path.join(os.path.dirname(HERE), "cases")
sys.path.insert(0, CASES)
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "support"))
import case_table  # noqa: E402
import emulator  # noqa: E402
import tally  # noqa: E402,F401  (the fault runners take it from here)
from common import TRAILER  # noqa: E402,F401  (the fault tests take it from here)

PROGRAMS = {}  # "Dipol", "Kreis", "RUN", "child" -> absolute path


def parse_program_arguments(description):
    """Reads --program NAME=PATH (once per program) and --child; returns the
    remaining argv for unittest (or for the caller's own options)."""
    parser = argparse.ArgumentParser(description=description, add_help=False)
    parser.add_argument("--program", action="append", default=[], metavar="NAME=PATH")
    parser.add_argument("--child", required=True)
    emulator.add_option(parser)
    args, rest = parser.parse_known_args()
    emulator.use(args.emulator)
    for item in args.program:
        name, _, path = item.partition("=")
        PROGRAMS[name] = os.path.abspath(path)
    for name in ("Dipol", "Kreis", "RUN"):
        if name not in PROGRAMS:
            parser.error("--program %s=PATH is missing" % name)
    PROGRAMS["child"] = os.path.abspath(args.child)
    return rest


# ---- Expected output kept in the case tables --------------------------------

_TABLES = {}


def _table(file_name):
    """(cases by name, blocks by name) of one case table, parsed on its own
    (every table defines its own "usage" block)."""
    if file_name not in _TABLES:
        blocks = {}
        with open(os.path.join(CASES, file_name), encoding="latin-1", newline="") as handle:
            cases = case_table.parse(handle.read(), file_name, blocks)
        _TABLES[file_name] = ({c.name: c for c in cases},
                              {k: b"".join(v) for k, v in blocks.items()})
    return _TABLES[file_name]


def case(file_name, name):
    return _table(file_name)[0][name]


def block(file_name, name):
    return _table(file_name)[1][name]


def runtime_error_line(number):
    """The pattern of the line errorStop writes for number."""
    return re.compile(rb"Runtime error %03d[^\r\n]*\r\n\Z" % (number % 1000))


# ---- RUN's folder ------------------------------------------------------------

CHILD_SCRIPT_MARK = (b"#!/bin/sh\n"
                     b": > started\n"
                     b"exec progs/kid.exe \"$@\"\n")


class LauncherFolder:
    """A folder readable by every user holding a copy of RUN, its
    config.run (None: no file), the test child as progs/kid.exe and
    progs/mark.exe, a script that leaves the file "started" in the current
    directory and then runs the child with its words."""

    def __init__(self, config=b"progs\r\nBye\r\n", parent=None):
        self.config = config
        self.parent = parent

    def __enter__(self):
        self.folder = os.path.realpath(tempfile.mkdtemp(prefix="faults-", dir=self.parent))
        os.chmod(self.folder, 0o755)
        self.program = os.path.join(self.folder, "RUN")
        shutil.copy2(PROGRAMS["RUN"], self.program)
        progs = os.path.join(self.folder, "progs")
        os.makedirs(progs)
        os.chmod(progs, 0o755)
        shutil.copy2(PROGRAMS["child"], os.path.join(progs, "kid.exe"))
        self.write("progs/mark.exe", CHILD_SCRIPT_MARK, 0o755)
        if self.config is not None:
            self.write("config.run", self.config)
        return self

    def __exit__(self, *_):
        shutil.rmtree(self.folder, ignore_errors=True)

    def path(self, relative):
        return os.path.join(self.folder, relative)

    def write(self, relative, data, mode=0o644):
        target = self.path(relative)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        with open(target, "wb") as handle:
            handle.write(data)
        os.chmod(target, mode)
        return target

    def started(self):
        """True when progs/mark.exe has run."""
        return os.path.exists(self.path("started"))


def run_result_block(start_result, closing=b"Bye"):
    """RUN's output after the child's when standard output is no device:
    the empty line, the banner, the result line and what follows it."""
    banner = block("run.cases", "banner")
    if start_result == 0:
        rest = block("run.cases", "started")
    else:
        rest = (b"EXIT-Code: %d ***\r\n" % start_result +
                b"Program or Path not found, or not enough Memory!!\r\n\r\n")
    return banner + rest + closing + b"\r\n"


# ---- The runs the fault tables work on ---------------------------------------

class Run:
    """One call of a program with its expected output on a healthy pipe.
    For RUN, config says what config.run holds (None: no such file) and
    starts tells whether the run starts progs/mark.exe."""

    def __init__(self, label, program, argv, expected, config=b"progs\r\nBye\r\n", starts=False):
        self.label = label
        self.program = program
        self.argv = argv
        self.expected = expected
        self.config = config
        self.starts = starts

    def __repr__(self):
        return self.label


def _from_case(label, program, file_name, name, **options):
    found = case(file_name, name)
    return Run(label, program, list(found.argv), found.expected, **options)


def standard_runs():
    """A report, a message with the usage text and the bare usage text of
    each calculator; for RUN a start, the usage text and a missing
    config.run."""
    started = case("run.cases", "five words: one parameter")
    return [
        _from_case("Dipol report", "Dipol", "dipol.cases", "report_3_75_2_4"),
        _from_case("Dipol message and usage", "Dipol", "dipol.cases", "missing_second_value"),
        _from_case("Dipol usage", "Dipol", "dipol.cases", "usage_no_words"),
        _from_case("Kreis report", "Kreis", "kreis.cases", "report_100_x_10"),
        _from_case("Kreis message and usage", "Kreis", "kreis.cases", "two_failed_words"),
        _from_case("Kreis usage", "Kreis", "kreis.cases", "usage_no_words"),
        Run("RUN start", "RUN", ["mark"] + started.argv[1:], started.expected, starts=True),
        _from_case("RUN usage", "RUN", "run.cases", "no words: the usage text, without any CONFIG.RUN"),
        _from_case("RUN without config.run", "RUN", "run.cases",
                   "three words without CONFIG.RUN: the failure lines, not the missing name",
                   config=None),
    ]


class Prepared:
    """A run made ready: its command, its folder and expected output (with
    {folder} filled in); a context manager."""

    def __init__(self, run, parent=None):
        self.run = run
        self.parent = parent
        self.launcher = None

    def __enter__(self):
        if self.run.program == "RUN":
            self.launcher = LauncherFolder(self.run.config, self.parent).__enter__()
            self.cwd = self.launcher.folder
            self.command = [self.launcher.program] + self.run.argv
        else:
            self.cwd = tempfile.gettempdir()
            self.command = [PROGRAMS[self.run.program]] + self.run.argv
        self.expected = self.run.expected.replace(b"{folder}", self.cwd.encode())
        return self

    def __exit__(self, *exc):
        if self.launcher is not None:
            self.launcher.__exit__(*exc)

    def started(self):
        return self.launcher is not None and self.launcher.started()


# ---- Running with a given standard output -----------------------------------

def command(argv):
    """The command that starts argv (program first) on the build's target."""
    return emulator.command(argv)


def skip_started(started):
    """Under an emulator, a run that started another program is skipped
    where the kernel cannot run that program."""
    if started and emulator.starts_blocked():
        raise unittest.SkipTest("under %s: %s (started %s)"
                                % (emulator.name(), emulator.START_SKIP_REASON, started[0]))


def watch_for(command, stdout, watch):
    """The emulator's watch of a run. Its log is a file the emulator opens,
    which would take a closed descriptor 1 or count against a file-size
    limit: such runs (watch False, or stdout None) go unwatched, and their
    callers skip the runs that start a program."""
    if watch and stdout is not None:
        return emulator.Watch(command)
    return emulator.Watch.unwatched(command)


def _run_watched(prefix, command, stdout, cwd, preexec, timeout, watch):
    """Runs prefix + command (the command through the emulator where there
    is one) with standard output the descriptor stdout (None: a closed
    descriptor 1) and standard input /dev/null; skips a run that started a
    program the kernel cannot run. Returns the finished process, its
    standard error captured."""
    def prepare():
        if stdout is None:
            os.close(1)
        if preexec is not None:
            preexec()

    watch = watch_for(command, stdout, watch)
    try:
        done = subprocess.run(prefix + watch.command, stdin=subprocess.DEVNULL,
                              stdout=subprocess.DEVNULL if stdout is None else stdout,
                              stderr=subprocess.PIPE, cwd=cwd, preexec_fn=prepare,
                              timeout=timeout)
    finally:
        started = watch.started()
    skip_started(started)
    return done


def run_with(command, stdout, cwd=None, preexec=None, timeout=10, watch=True):
    """Runs command (program first) as _run_watched does; returns (exit
    code, what it wrote to standard error)."""
    done = _run_watched([], command, stdout, cwd, preexec, timeout, watch)
    return done.returncode, done.stderr


STRACE = shutil.which("strace")

_WRITE = re.compile(r'^write\(1, "((?:\\x[0-9a-f]{2})*)"(?:\.\.\.)?, (\d+)\) += (-?\d+)(?: (E[A-Z]+))?')


def traced_writes(command, stdout, cwd=None, preexec=None, timeout=10, watch=True):
    """Runs command under strace (the process itself, not its children)
    and returns (exit code, writes): every write to descriptor 1 as
    (bytes offered, bytes accepted or None, error name or None)."""
    done = _run_watched([STRACE, "-qq", "-xx", "-s", "70000", "-e", "trace=write",
                         "-e", "signal=none"], command, stdout, cwd, preexec, timeout, watch)
    writes = []
    for line in done.stderr.decode("ascii", "replace").splitlines():
        match = _WRITE.match(line)
        if match is None:
            if line.startswith("write(1,"):
                raise AssertionError("unreadable trace line %r" % line)
            continue
        offered = bytes.fromhex(match.group(1).replace("\\x", ""))
        result = int(match.group(3))
        writes.append((offered, None if result < 0 else result, match.group(4)))
    return done.returncode, writes
