#!/usr/bin/env python3
"""Process tests of RUN that need more than a case table: a Ctrl-C at the
terminal while the started program runs, an interrupt aimed at the waiting
launcher alone, the signal handling the started program inherits, the
launcher's own handling being back in force after the program has ended,
the descriptors the started program gets, a CONFIG.RUN that opens but
cannot be read, one of a terabyte, and a RUN that cannot learn its own
path."""

import argparse
import os
import pty
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import termios
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))),
                                "support"))
from common import open_descriptors_3_to_9, read_until  # noqa: E402
import emulator  # noqa: E402

PROGRAM = None
CHILD = None

BANNER = b"\r\n*** Vantor-TASKGATE V1.0 - (c) Vantor-Tools-Projekt - "


class Fixture:
    """A folder with the launcher, its CONFIG.RUN and the child as progs/kid.exe;
    command() is the launcher's command with words (through a cross build's
    emulator, where there is one)."""

    def __enter__(self):
        self.folder = os.path.realpath(tempfile.mkdtemp(prefix="run-"))
        self.program = os.path.join(self.folder, "RUN")
        shutil.copy2(PROGRAM, self.program)
        os.makedirs(os.path.join(self.folder, "progs"))
        shutil.copy2(CHILD, os.path.join(self.folder, "progs", "kid.exe"))
        with open(os.path.join(self.folder, "config.run"), "wb") as handle:
            handle.write(b"progs\r\nBye\r\n")
        return self

    def __exit__(self, *_):
        shutil.rmtree(self.folder)

    def command(self, *words):
        return emulator.command([self.program] + list(words))


def child_of(pid, seconds=5):
    """The pid of the one child process of pid, once it exists."""
    end = time.time() + seconds
    while time.time() < end:
        with open("/proc/%d/task/%d/children" % (pid, pid)) as handle:
            children = handle.read().split()
        if children:
            return int(children[0])
        time.sleep(0.01)
    raise AssertionError("no child was started")


def wait_status(pid, seconds=5):
    end = time.time() + seconds
    while time.time() < end:
        done, status = os.waitpid(pid, os.WNOHANG)
        if done == pid:
            return status
        time.sleep(0.01)
    os.kill(pid, signal.SIGKILL)
    raise AssertionError("did not end")


class Interrupts(unittest.TestCase):
    def test_ctrl_c_at_the_terminal_ends_the_program_and_the_launcher_reports(self):
        emulator.skip_if_it_starts(self)
        with Fixture() as fixture:
            pid, master = pty.fork()
            if pid == 0:  # the launcher, with the terminal as controlling terminal
                try:
                    os.chdir(fixture.folder)
                    attributes = termios.tcgetattr(0)
                    attributes[1] &= ~termios.OPOST  # CR LF passes unchanged
                    attributes[3] &= ~(termios.ECHO | termios.ICANON)  # ISIG stays on
                    termios.tcsetattr(0, termios.TCSANOW, attributes)
                    command = fixture.command("kid", "wait", "2", "DL1ABC", "Hans")
                    os.execv(command[0], command)
                finally:
                    os._exit(127)
            try:
                before = read_until(master, b"waiting\r\n")
                self.assertEqual(before, BANNER + b"kid progs/kid.exe\r\n1 [wait]\r\n"
                                 b"env KID_MARK unset\r\nwaiting\r\n")
                os.write(master, b"\x03")  # the terminal sends SIGINT to both
                after = read_until(master, b"Bye\r\n")
                self.assertEqual(after, b"EXIT-Code: 0 ***\r\n\r\nBye\r\n")
                status = wait_status(pid)
                self.assertTrue(os.WIFEXITED(status), status)
                self.assertEqual(os.WEXITSTATUS(status), 0)
            finally:
                os.close(master)

    def test_an_interrupt_aimed_at_the_waiting_launcher_alone_is_ignored(self):
        emulator.skip_if_it_starts(self)
        with Fixture() as fixture:
            launcher = subprocess.Popen(fixture.command("kid", "wait", "2", "DL1ABC", "Hans"),
                                        cwd=fixture.folder, stdin=subprocess.DEVNULL,
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            self.assertTrue(read_until(launcher.stdout.fileno(), b"waiting\r\n").endswith(b"waiting\r\n"))
            child = child_of(launcher.pid)
            launcher.send_signal(signal.SIGINT)
            launcher.send_signal(signal.SIGQUIT)
            time.sleep(0.2)
            self.assertIsNone(launcher.poll(), "the launcher keeps waiting")
            os.kill(child, signal.SIGTERM)
            rest, errors = launcher.communicate(timeout=5)
            self.assertEqual(launcher.returncode, 0)
            self.assertEqual(rest, BANNER + b"EXIT-Code: 0 ***\r\n\r\nBye\r\n")
            self.assertEqual(errors, b"")

    def test_the_launchers_handling_is_back_after_the_program_ended(self):
        # The reader vanishes while the program runs; the launcher's writes
        # afterwards fail with EPIPE (the frame's handling) instead of the
        # signal ending it (the handling it was started with).
        emulator.skip_if_it_starts(self)
        with Fixture() as fixture:
            read_end, write_end = os.pipe()
            launcher = subprocess.Popen(fixture.command("kid", "wait", "2", "DL1ABC", "Hans"),
                                        cwd=fixture.folder, stdin=subprocess.DEVNULL,
                                        stdout=write_end, stderr=subprocess.PIPE)
            os.close(write_end)
            self.assertTrue(read_until(read_end, b"waiting\r\n").endswith(b"waiting\r\n"))
            child = child_of(launcher.pid)
            os.close(read_end)
            os.kill(child, signal.SIGTERM)
            launcher.communicate(timeout=5)
            self.assertEqual(launcher.returncode, 32)  # EPIPE through errorStop


class Inheritance(unittest.TestCase):
    def test_the_program_gets_the_dispositions_the_launcher_was_started_with(self):
        def ignore():
            for number in (signal.SIGINT, signal.SIGQUIT, signal.SIGPIPE):
                signal.signal(number, signal.SIG_IGN)

        emulator.skip_if_it_starts(self)
        with Fixture() as fixture:
            done = subprocess.run(fixture.command("kid", "signals", "2", "DL1ABC", "Hans"),
                                  cwd=fixture.folder, stdin=subprocess.DEVNULL,
                                  stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                  preexec_fn=ignore, timeout=10)
        self.assertEqual(done.returncode, 0)
        self.assertEqual(done.stdout, b"kid progs/kid.exe\r\n1 [signals]\r\n"
                         b"signals INT=ign QUIT=ign PIPE=ign XFSZ=dfl\r\n"
                         b"env KID_MARK unset\r\n" + BANNER + b"EXIT-Code: 0 ***\r\n\r\nBye\r\n")


class Descriptors(unittest.TestCase):
    """The started program gets standard input, output and error only, also
    where the kernel (or a filter) refuses close_range and the launcher
    marks the descriptors one by one."""

    def test_only_0_to_2_reach_the_program(self):
        emulator.skip_if_it_starts(self)
        strace = shutil.which("strace")
        ways = [("close_range", [])]
        for error in ("ENOSYS", "EINVAL"):
            if strace is not None:
                ways.append(("close_range refused with " + error,
                             [strace, "-qq", "-o", "/dev/null", "-e", "trace=close_range",
                              "-e", "inject=close_range:error=" + error]))
        expected = (b"kid progs/kid.exe\r\n1 [fds]\r\nfds 0 1 2\r\nenv KID_MARK unset\r\n" + BANNER
                    + b"EXIT-Code: 0 ***\r\n\r\nBye\r\n")
        with Fixture() as fixture:
            for way, prefix in ways:
                with self.subTest(way=way):
                    done = subprocess.run(prefix + fixture.command("kid", "fds", "2", "DL1ABC", "Hans"),
                                          cwd=fixture.folder, stdin=subprocess.DEVNULL,
                                          stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                          preexec_fn=open_descriptors_3_to_9(), close_fds=False,
                                          timeout=20)
                    self.assertEqual((done.returncode, done.stdout, done.stderr), (0, expected, b""))


class ConfigurationFile(unittest.TestCase):
    def test_a_failed_read_ends_through_the_error_stop(self):
        # /proc/self/mem opens for the process itself, but reading its first
        # page fails with EIO: the read error stops the run, nothing starts.
        with Fixture() as fixture:
            path = os.path.join(fixture.folder, "config.run")
            os.remove(path)
            os.symlink("/proc/self/mem", path)
            done = subprocess.run(fixture.command("kid", "2", "DL1ABC", "Hans"),
                                  cwd=fixture.folder, stdin=subprocess.DEVNULL,
                                  stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=10)
        self.assertEqual((done.returncode, done.stdout, done.stderr),
                         (5, b"Runtime error 005: input/output error\r\n", b""))

    def test_a_configuration_path_that_does_not_fit_is_never_opened(self):
        # Beside a launcher whose folder is so deep that "config.run" no
        # longer fits into 255 bytes, the cut name (config.r, config.ru...)
        # would be another file: it is reported as missing, even if it
        # exists, and the failure line names the path whole, not cut.
        for depth in (241, 246, 252):
            with tempfile.TemporaryDirectory() as top:
                top = os.path.realpath(top)
                folder = top + "/" + "d" * (depth - len(top) - 2) + "/"
                self.assertEqual(len(folder), depth)
                os.makedirs(folder)
                shutil.copy2(PROGRAM, folder + "RUN")
                for name in ("config.run", "config.r", "config.ru", "config.", "config"):
                    with open(folder + name, "wb") as handle:
                        handle.write(b"progs\r\nBye\r\n")
                # Only the reading is checked: the start of progs/kid.exe,
                # which is not there, fails.
                done = subprocess.run(emulator.command([folder + "RUN", "kid", "2", "DL1ABC", "Hans"]),
                                      cwd=folder, stdin=subprocess.DEVNULL,
                                      stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                      timeout=10)
            path = (folder + "config.run").encode()
            if depth + len("config.run") <= 255:
                self.assertTrue(done.stdout.startswith(BANNER), depth)
            else:
                self.assertEqual(done.stdout, b"Internal Error !!!\r\nFile <" + path +
                                 b"> no found !!\r\n", depth)
            self.assertEqual(done.returncode, 0, depth)

    def test_only_the_first_two_lines_are_read(self):
        # A config.run of a terabyte (sparse: its two lines, then a hole):
        # read to its end in 32-byte pieces it would keep RUN for hours; the
        # lines after line 2 are never read.
        with Fixture() as fixture:
            path = os.path.join(fixture.folder, "config.run")
            for size in (1 << 40, 1 << 36):
                try:
                    os.truncate(path, size)
                    break
                except OSError:
                    continue
            else:
                self.skipTest("no sparse file of 64 GiB here")
            emulator.skip_if_it_starts(self)
            done = subprocess.run(fixture.command("kid", "2", "DL1ABC", "Hans"),
                                  cwd=fixture.folder, stdin=subprocess.DEVNULL,
                                  stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=5)
        self.assertEqual((done.returncode, done.stderr), (0, b""))
        self.assertEqual(done.stdout, b"kid progs/kid.exe\r\nenv KID_MARK unset\r\n" + BANNER +
                         b"EXIT-Code: 0 ***\r\n\r\nBye\r\n")


MISSING_WITHOUT_PATH = b"Internal Error !!!\r\nFile <config.run> no found !!\r\n"


def own_errors(errors):
    """Standard error without the lines of a sanitizer runtime (a sanitizer
    build's RUN), which says so when it cannot read the program path
    either; RUN itself writes nothing there."""
    return re.sub(rb"(?m)^==\d+==.*\n", b"", errors)


class WithoutItsOwnPath(unittest.TestCase):
    """Where RUN cannot learn the path of its own file (no /proc, as in a
    chroot or a container, or a path of 4096 bytes or more), config.run
    counts as missing: the current directory, which the caller may
    control, is never taken for RUN's own folder. Each case plants a
    config.run and a program in the current directory."""

    def plant(self, folder_fd):
        def write(name, data, mode):
            descriptor = os.open(name, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, mode, dir_fd=folder_fd)
            with os.fdopen(descriptor, "wb") as handle:
                handle.write(data)
        with open(PROGRAM, "rb") as handle:
            write("RUN", handle.read(), 0o755)
        write("config.run", b"progs\r\nPlanted\r\n", 0o644)
        os.mkdir("progs", dir_fd=folder_fd)
        progs = os.open("progs", os.O_RDONLY, dir_fd=folder_fd)
        try:
            with open(CHILD, "rb") as handle:
                descriptor = os.open("kid.exe", os.O_WRONLY | os.O_CREAT, 0o755, dir_fd=progs)
                with os.fdopen(descriptor, "wb") as out:
                    out.write(handle.read())
        finally:
            os.close(progs)

    def test_a_program_path_of_4096_bytes_or_more(self):
        top = tempfile.mkdtemp(prefix="run-deep-")
        descriptors = [os.open(top, os.O_RDONLY)]
        try:
            length = len(os.path.realpath(top))
            while length < 4200:
                os.mkdir("d" * 250, dir_fd=descriptors[-1])
                descriptors.append(os.open("d" * 250, os.O_RDONLY, dir_fd=descriptors[-1]))
                length += 251
            deepest = descriptors[-1]
            self.plant(deepest)
            done = subprocess.run(emulator.command(["./RUN", "kid", "2", "DL1ABC", "Hans"]),
                                  stdin=subprocess.DEVNULL,
                                  stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=10,
                                  preexec_fn=lambda: os.fchdir(deepest))
        finally:
            for descriptor in descriptors:
                os.close(descriptor)
            shutil.rmtree(top)
        self.assertEqual((done.returncode, done.stdout, own_errors(done.stderr)),
                         (0, MISSING_WITHOUT_PATH, b""))

    def test_no_proc(self):
        if emulator.active():
            emulator.skip_native_only(self, "qemu-user answers /proc/self/exe itself, with or "
                                            "without /proc")
        # A mount namespace of its own with an empty tmpfs over /proc.
        unshare = shutil.which("unshare")
        if unshare is None:
            self.skipTest("needs unshare")
        without_proc = [unshare, "--mount", "--propagation", "private", "sh", "-c",
                        'mount -t tmpfs none /proc && exec "$@"', "sh"]
        with tempfile.TemporaryDirectory(prefix="run-noproc-") as folder:
            descriptor = os.open(folder, os.O_RDONLY)
            try:
                self.plant(descriptor)
            finally:
                os.close(descriptor)
            # A RUN that does not run cleanly there (a sanitizer runtime
            # needs /proc and warns of false reports) gives no answer
            # about config.run.
            probe = subprocess.run(without_proc + ["./RUN"], cwd=folder, stdin=subprocess.DEVNULL,
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=10)
            if (probe.returncode, probe.stderr) != (0, b"") or \
                    not probe.stdout.startswith(b"AUFRUF: RUN"):
                self.skipTest("RUN does not run cleanly without /proc here: %r" % probe.stderr[:200])
            done = subprocess.run(without_proc + ["./RUN", "kid", "2", "DL1ABC", "Hans"], cwd=folder,
                                  stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                  stderr=subprocess.PIPE, timeout=10)
        self.assertEqual((done.returncode, done.stdout, done.stderr), (0, MISSING_WITHOUT_PATH, b""))


def main():
    global PROGRAM, CHILD
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--child", required=True)
    emulator.add_option(parser)
    args, rest = parser.parse_known_args()
    PROGRAM = os.path.abspath(args.program)
    CHILD = os.path.abspath(args.child)
    emulator.use(args.emulator)
    emulator.unittest_main([sys.argv[0]] + rest)


if __name__ == "__main__":
    main()
