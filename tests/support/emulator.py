"""Starting the programs under test through a cross build's emulator.

A cross build (cmake/toolchain-*.cmake) runs its programs through qemu-user,
CMake's CMAKE_CROSSCOMPILING_EMULATOR, which the test runners get as one
option: --emulator "qemu-aarch64-static -L /usr/aarch64-linux-gnu". Every
program a runner starts goes through command(); in a native build the
option is empty and the command is the program's own.

qemu-user runs only the program it is given. A program that program starts
(RUN's posix_spawn, vantor-host's start of a program) goes to the host's
kernel, which cannot execute a program of the target without binfmt_misc,
and qemu turns the vfork of posix_spawn into a fork that loses the failed
start. Such a run shows nothing of what the board would show, so run()
watches qemu's log of the system calls and tells which programs a run
tried to start; the runners skip those runs with START_SKIP_REASON, and a
unittest runner skips a test that starts a program (skip_if_it_starts).
A runner that skipped for this reason exits with 77 (ctest: skipped) when
everything else passed.
"""

import os
import shlex
import subprocess
import sys
import tempfile
import unittest

SKIP = 77
_words = []

START_SKIP_REASON = ("the run starts another program, which qemu-user without binfmt_misc "
                     "cannot run (the host kernel refuses the target's executable, and qemu's "
                     "emulated vfork hides the failed start)")


def add_option(parser):
    parser.add_argument("--emulator", default="",
                        help="the emulator's command line (CMAKE_CROSSCOMPILING_EMULATOR), "
                             "through which every program is started")


def use(command_line):
    """Takes the value of --emulator."""
    _words[:] = shlex.split(command_line)
    if _words and not os.path.basename(_words[0]).startswith("qemu-"):
        raise SystemExit("--emulator %r: only qemu-user is known, whose log shows the "
                         "programs a run starts" % command_line)


def active():
    return bool(_words)


def name():
    return os.path.basename(_words[0]) if _words else "none"


def command(argv):
    """The command that starts argv (program first) on this build's target."""
    return _words + list(argv)


class Watch:
    """The command for argv with qemu's system-call log in a file of its own,
    and afterwards the programs the run tried to start (execve), read from
    that log. Natively the command is argv, and nothing is ever started as
    far as started() tells."""

    def __init__(self, argv):
        self.log = None
        if _words:
            handle, self.log = tempfile.mkstemp(prefix="qemu-strace-")
            os.close(handle)
            os.chmod(self.log, 0o666)  # also for a run as another user
            self.command = _words + ["-strace", "-D", self.log] + list(argv)
        else:
            self.command = list(argv)

    @classmethod
    def unwatched(cls, argv):
        """The command through the emulator without its log, for a run whose
        descriptors or limits the log would disturb; started() is empty."""
        watch = cls.__new__(cls)
        watch.log = None
        watch.command = command(argv)
        return watch

    def started(self):
        if self.log is None:
            return []
        with open(self.log, "rb") as handle:
            lines = handle.read().decode("latin-1").splitlines()
        os.unlink(self.log)
        self.log = None
        found = []
        for line in lines:
            # "PID execve("PATH",{...}) = ..." in qemu's -strace format.
            _, _, call = line.partition(" ")
            if call.startswith("execve(\""):
                found.append(call[len("execve(\""):].split("\"", 1)[0])
        return found


def run(argv, **options):
    """subprocess.run of argv through the emulator; returns (completed
    process, the programs the run tried to start)."""
    watch = Watch(argv)
    try:
        done = subprocess.run(watch.command, **options)
    finally:
        started = watch.started()
    return done, started


def skip_if_it_starts(test):
    """Skips a unittest test that starts another program, under an emulator."""
    if _words:
        test.skipTest("under %s: %s" % (name(), START_SKIP_REASON))


def unittest_main(argv):
    """unittest.main over argv; exits 1 on a failure, 77 when the emulator
    made tests skip and the others passed, 0 otherwise."""
    result = unittest.main(argv=argv, verbosity=2, exit=False).result
    if not result.wasSuccessful():
        sys.exit(1)
    if any(START_SKIP_REASON in reason for _, reason in result.skipped):
        sys.exit(SKIP)
    sys.exit(0)
