"""Starting the programs under test through a cross build's emulator.

A cross build (cmake/toolchain-*.cmake) runs its programs through qemu-user,
CMake's CMAKE_CROSSCOMPILING_EMULATOR, which the test runners get as one
option: --emulator "qemu-aarch64-static -L /usr/aarch64-linux-gnu". Every
program a runner starts goes through command(); in a native build the
option is empty and the command is the program's own.

qemu-user runs only the program it is given. A program that program starts
(RUN's posix_spawn, vantor-host's start of a program) goes to the kernel,
which runs a program of the target only where binfmt_misc hands such
programs to qemu: tests/support/binfmt_namespace.py registers qemu so in a
namespace of its own, and the cross rounds run their tests there. Then
children_run() is true and every run goes ahead as on the board; the -L
folder and the -cpu of the emulator line reach the started programs through
qemu's environment variables (QEMU_LD_PREFIX, QEMU_CPU).

Without that registration such a start fails, and qemu turns the vfork of
posix_spawn into a fork that may lose the failed start; a run that starts
a program then shows nothing of what the board would show. So run() and
Watch keep qemu's log of the system calls and tell which programs a run
tried to start; where starts_blocked(), the runners skip those runs with
START_SKIP_REASON, and a unittest runner skips a test that starts a program
(skip_if_it_starts). A runner that skipped for this reason exits with 77
(ctest: skipped) when everything else passed.

Every runner prints the tally line of tests/support/tally.py at its end.
"""

import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile

import tally

SKIP = 77
_words = []
_children_run = None

START_SKIP_REASON = ("the run starts another program, which qemu-user without binfmt_misc "
                     "cannot run (the host kernel refuses the target's executable, and qemu's "
                     "emulated vfork hides the failed start)")
NATIVE_ONLY = "native only"
BINFMT = "/proc/sys/fs/binfmt_misc"
# An execve in qemu's -strace log. A child's line may come in pieces between
# its parent's lines, so the call is looked for anywhere, not at a line start.
_EXECVE = re.compile(r'execve\("([^"]*)"')


def add_option(parser):
    parser.add_argument("--emulator", default="",
                        help="the emulator's command line (CMAKE_CROSSCOMPILING_EMULATOR), "
                             "through which every program is started")


def use(command_line):
    """Takes the value of --emulator. The emulator line's -L folder and -cpu
    go into the environment as well, for the programs that binfmt_misc
    starts through qemu."""
    global _children_run
    _words[:] = shlex.split(command_line)
    _children_run = None
    if _words and not os.path.basename(_words[0]).startswith("qemu-"):
        raise SystemExit("--emulator %r: only qemu-user is known, whose log shows the "
                         "programs a run starts" % command_line)
    for option, variable in (("-L", "QEMU_LD_PREFIX"), ("-cpu", "QEMU_CPU")):
        if option in _words[:-1]:
            os.environ[variable] = _words[_words.index(option) + 1]


def active():
    return bool(_words)


def name():
    return os.path.basename(_words[0]) if _words else "none"


def _registered_interpreters():
    """The interpreters of the enabled binfmt_misc entries this process sees."""
    try:
        with open(os.path.join(BINFMT, "status")) as handle:
            if handle.read().strip() != "enabled":
                return []
        entries = os.listdir(BINFMT)
    except OSError:
        return []
    found = []
    for entry in entries:
        if entry in ("register", "status"):
            continue
        try:
            with open(os.path.join(BINFMT, entry)) as handle:
                lines = handle.read().splitlines()
        except OSError:
            continue
        if lines and lines[0] == "enabled":
            found += [line.split(" ", 1)[1] for line in lines if line.startswith("interpreter ")]
    return found


def children_run():
    """True when a program that the program under test starts runs as on the
    target: natively, or where binfmt_misc hands the target's programs to
    this build's qemu (the same file, as Debian's entries name it through
    /usr/libexec/qemu-binfmt)."""
    global _children_run
    if not _words:
        return True
    if _children_run is None:
        qemu = shutil.which(_words[0])
        qemu = os.path.realpath(qemu) if qemu else None
        _children_run = qemu is not None and any(
            os.path.realpath(path) == qemu for path in _registered_interpreters())
    return _children_run


def starts_blocked():
    """True where a started program cannot run: under the emulator without
    binfmt_misc for the target."""
    return not children_run()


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
            text = handle.read().decode("latin-1")
        os.unlink(self.log)
        self.log = None
        # "PID execve("PATH",{...}) = ..." in qemu's -strace format.
        return _EXECVE.findall(text)


def run(argv, **options):
    """subprocess.run of argv through the emulator; returns (completed
    process, the programs the run tried to start)."""
    watch = Watch(argv)
    try:
        done = subprocess.run(watch.command, **options)
    finally:
        started = watch.started()
    return done, started


def skip_native_only(test, why):
    """Skips a test that cannot run under an emulator at all, whatever the
    kernel does: its "native only" is what tests/support/ctest_tally.py
    counts apart from the other skips."""
    test.skipTest("%s, under %s: %s" % (NATIVE_ONLY, name(), why))


def skip_if_it_starts(test):
    """Skips a unittest test that starts another program, where that program
    cannot run."""
    if starts_blocked():
        test.skipTest("under %s: %s" % (name(), START_SKIP_REASON))


def unittest_main(argv):
    """unittest.main over argv with the tally line; exits 1 on a failure, 77
    when the emulator made tests skip and the others passed, 0 otherwise."""
    result = tally.run_unittests(argv)
    if not result.wasSuccessful():
        sys.exit(1)
    if any(START_SKIP_REASON in reason for _, reason in result.skipped):
        sys.exit(SKIP)
    sys.exit(0)
