#!/usr/bin/env python3
"""The fault matrix: Dipol, Kreis and RUN run as processes while standard
output fails in every way the frame tells apart, and RUN meets a broken
config.run, programs it cannot start or that die, and the edges of its
words. Each fault kind is one table; each case checks the exact exit code,
the exact bytes that arrived, and that nothing was written after the first
failure: the file holds exactly what fitted, a refused first line leaves
RUN's program unstarted, and (where strace is installed) the only write
after the failing one is the single attempt of the "Runtime error" line.

  test_fault_matrix.py --dipol build/bin/Dipol --kreis build/bin/Kreis \\
      --run build/bin/RUN --child build/tests/launcher_child

A Ctrl-C while RUN waits for its program is tested with RUN's own process
tests (tests/launcher/test_run_process.py), and so is a config.run that
opens but fails to read (/proc/self/mem); neither is repeated here."""

import errno
import fcntl
import os
import pty
import random
import resource
import select
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import fault_support as fs  # noqa: E402
from fault_support import Prepared, Run, LauncherFolder, PROGRAMS, TRAILER  # noqa: E402

F_SETPIPE_SZ = 1031
os.environ.pop("KID_MARK", None)


def no_core():
    resource.setrlimit(resource.RLIMIT_CORE, (0, 0))


def own_output(prepared):
    """What the program itself writes: for a run that starts a program, the
    child's lines stand before RUN's empty line and banner."""
    if prepared.run.starts:
        return prepared.expected[prepared.expected.index(b"\r\n*** Vantor-TASKGATE"):]
    return prepared.expected


def first_statement(output):
    """The bytes of the first output statement: everything up to the first
    line end (the frame hands each statement to a device on its own)."""
    return output[:output.index(b"\r\n") + 2]


class FaultCase(unittest.TestCase):
    def check_writes(self, writes, own, code, first_offered):
        """The trace of the writes to descriptor 1: everything before the
        first failing write succeeded and matches the output, the failing
        one offered first_offered, and after it comes exactly one write:
        the runtime-error line. With code 0 nothing failed."""
        failed = [i for i, (offered, accepted, _) in enumerate(writes)
                  if accepted is None or accepted < len(offered)]
        if code == 0:
            self.assertEqual(failed, [], writes)
            self.assertEqual(b"".join(w[0] for w in writes), own)
            return
        self.assertTrue(failed, "no write failed, yet exit code %d" % code)
        first = failed[0]
        before = b"".join(w[0] for w in writes[:first])
        self.assertEqual(before + writes[first][0], own[:len(before) + len(writes[first][0])])
        if first_offered is not None:
            self.assertEqual(writes[first][0], first_offered)
        after = writes[first + 1:]
        self.assertEqual(len(after), 1, "writes after the first failure: %r" % after)
        self.assertRegex(after[0][0], fs.runtime_error_line(code))


# ---- Standard output a file that can take only so many bytes ----------------

def limits_for(length):
    return sorted({0, 1, 127, 128, 129, 200, 256, length - 1, length} - {-1})


class FileSizeLimit(FaultCase):
    """RLIMIT_FSIZE on standard output a file: a short write or EFBIG is a
    full disk, 101; the file holds exactly the bytes that fitted."""

    def run_limited(self, run, limit, trace):
        def limited():
            no_core()
            resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))

        if run.starts and fs.emulator.starts_blocked():
            fs.skip_started(["progs/mark.exe"])
        with Prepared(run) as prepared, tempfile.TemporaryFile() as out:
            if trace:
                code, writes = fs.traced_writes(prepared.command, out.fileno(), prepared.cwd, limited,
                                                watch=False)
                errors = b""
            else:
                code, errors = fs.run_with(prepared.command, out.fileno(), prepared.cwd, limited,
                                           watch=False)
                writes = None
            out.seek(0)
            return code, out.read(), errors, writes, prepared.expected, own_output(prepared)

    def test_the_file_holds_exactly_what_fitted(self):
        for run in fs.standard_runs():
            with Prepared(run) as prepared:
                length = len(prepared.expected)  # the folder's name is as long every time
            for limit in limits_for(length):
                with self.subTest(run=run.label, limit=limit):
                    code, data, errors, _, expected, _ = self.run_limited(run, limit, False)
                    self.assertEqual(data, expected[:limit])
                    self.assertEqual(code, 0 if limit >= len(expected) else 101)
                    self.assertEqual(errors, b"")

    @unittest.skipIf(fs.STRACE is None, "needs strace")
    def test_nothing_is_written_after_the_first_failure(self):
        for run in fs.standard_runs():
            for limit in (0, 1, 129, 256):
                with self.subTest(run=run.label, limit=limit):
                    code, data, _, writes, expected, own = self.run_limited(run, limit, True)
                    self.assertEqual(data, expected[:limit])
                    self.check_writes(writes, own, code, None)


class FullFileSystem(FaultCase):
    """A file system that is really full (a tmpfs of one page, mounted for
    the test): a short write and then ENOSPC is 101 as well."""

    def setUp(self):
        self.mount = tempfile.mkdtemp(prefix="faults-tmpfs-")
        try:
            done = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=4k", "tmpfs", self.mount],
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        except OSError:
            done = None
        if done is None or done.returncode != 0:
            os.rmdir(self.mount)
            self.skipTest("cannot mount a tmpfs here")

    def tearDown(self):
        subprocess.run(["umount", self.mount])
        os.rmdir(self.mount)

    def test_a_full_disk_ends_with_101_and_keeps_what_fitted(self):
        page = 4096
        for run in fs.standard_runs():
            for room in (0, 1, 128, 200):
                with self.subTest(run=run.label, room=room):
                    path = os.path.join(self.mount, "out")
                    with open(path, "wb") as handle:
                        handle.write(b"P" * (page - room))
                    with Prepared(run) as prepared:
                        out = os.open(path, os.O_WRONLY | os.O_APPEND)
                        try:
                            code, errors = fs.run_with(prepared.command, out, prepared.cwd, no_core)
                        finally:
                            os.close(out)
                        with open(path, "rb") as handle:
                            data = handle.read()
                        os.remove(path)
                        self.assertEqual(data, b"P" * (page - room) + prepared.expected[:room])
                        fitted = room >= len(prepared.expected)
                        self.assertEqual((code, errors), (0 if fitted else 101, b""))
                        self.assertEqual(prepared.started(), run.starts)


# ---- Standard output refuses the write --------------------------------------

def dev_full():
    return os.open("/dev/full", os.O_WRONLY)


def hung_up_terminal():
    """The terminal side of a pseudo-terminal whose other side is closed:
    every write fails with EIO."""
    master, slave = pty.openpty()
    os.close(master)
    return slave


def closed_reader_pipe():
    read_end, write_end = os.pipe()
    os.close(read_end)
    return write_end


def closed_peer_socket():
    ours, theirs = socket.socketpair()
    theirs.close()
    return ours.detach()


def read_only_file():
    handle, path = tempfile.mkstemp()
    os.close(handle)
    descriptor = os.open(path, os.O_RDONLY)
    os.remove(path)
    return descriptor


# (fault, how standard output is made, exit code, a device?)
REFUSED_WRITES = [
    ("/dev/full", dev_full, errno.ENOSPC, True),
    ("a terminal whose other side is gone", hung_up_terminal, errno.EIO, True),
    ("a pipe whose reader is gone", closed_reader_pipe, errno.EPIPE, False),
    ("a socket whose peer is gone", closed_peer_socket, errno.EPIPE, False),
    ("a descriptor open for reading only", read_only_file, errno.EBADF, False),
    ("a closed descriptor", None, errno.EBADF, False),
]


class RefusedWrites(FaultCase):
    """A refused write ends the run with the system's error number. On a
    device the first statement is refused at once, so RUN never starts its
    program; elsewhere the output waits in the buffer, so RUN starts it and
    fails at the stop."""

    def run_refused(self, make, trace):
        """The results of the standard runs; a run skipped under an emulator
        gives its SkipTest in place of the exit code, raised in its subtest."""
        results = []
        for run in fs.standard_runs():
            with Prepared(run) as prepared:
                out = make() if make is not None else None
                try:
                    if out is None and run.starts and fs.emulator.starts_blocked():
                        fs.skip_started(["progs/mark.exe"])
                    if trace:
                        code, writes = fs.traced_writes(prepared.command, out, prepared.cwd, no_core)
                        errors = b""
                    else:
                        code, errors = fs.run_with(prepared.command, out, prepared.cwd, no_core)
                        writes = None
                except unittest.SkipTest as skip:
                    code, errors, writes = skip, None, None
                finally:
                    if out is not None:
                        os.close(out)
                results.append((run, code, errors, writes, own_output(prepared), prepared.started()))
        return results

    def test_exit_code_and_no_start_after_a_refused_device_write(self):
        for fault, make, number, device in REFUSED_WRITES:
            for run, code, errors, _, _, started in self.run_refused(make, False):
                with self.subTest(fault=fault, run=run.label):
                    if isinstance(code, unittest.SkipTest):
                        raise code
                    self.assertEqual((code, errors), (number, b""))
                    self.assertEqual(started, run.starts and not device)

    @unittest.skipIf(fs.STRACE is None, "needs strace")
    def test_nothing_is_written_after_the_first_failure(self):
        for fault, make, number, device in REFUSED_WRITES:
            for run, code, _, writes, own, _ in self.run_refused(make, True):
                with self.subTest(fault=fault, run=run.label):
                    if isinstance(code, unittest.SkipTest):
                        raise code
                    self.assertEqual(code, number)
                    first = first_statement(own) if device else own[:128]
                    self.check_writes(writes, own, code, first)
                    self.assertEqual(writes[0][0], first, "the first write is the one refused")


# ---- Standard output non-blocking --------------------------------------------

def fill_up(descriptor):
    """Writes to the non-blocking descriptor until it takes no more; returns
    how many bytes it took."""
    count = 0
    for size in (4096, 1):
        while True:
            try:
                count += os.write(descriptor, b"P" * size)
            except BlockingIOError:
                break
    return count


def set_non_blocking(descriptor, on=True):
    flags = fcntl.fcntl(descriptor, fcntl.F_GETFL)
    fcntl.fcntl(descriptor, fcntl.F_SETFL, flags | os.O_NONBLOCK if on else flags & ~os.O_NONBLOCK)


def full_non_blocking_pipe():
    """(reader, writer, bytes already in it): a pipe of one page, full, its
    writing side non-blocking."""
    read_end, write_end = os.pipe()
    fcntl.fcntl(write_end, F_SETPIPE_SZ, 4096)
    set_non_blocking(write_end)
    return read_end, write_end, fill_up(write_end)


def full_non_blocking_socket():
    """The same with a stream socket of small buffers, where a write may
    also be taken in part."""
    ours, theirs = socket.socketpair(socket.AF_UNIX, socket.SOCK_STREAM)
    ours.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 2048)
    theirs.setsockopt(socket.SOL_SOCKET, socket.SO_SNDBUF, 2048)
    theirs.setblocking(False)
    writer = theirs.detach()
    return ours.detach(), writer, fill_up(writer)


def full_blocking_pipe():
    read_end, write_end, count = full_non_blocking_pipe()
    set_non_blocking(write_end, False)
    return read_end, write_end, count


def read_slowly(descriptor, seconds=10):
    """Everything until the end, in small pieces with pauses, so that a
    writer meets a full descriptor again and again."""
    data = b""
    end = time.time() + seconds
    while time.time() < end:
        ready, _, _ = select.select([descriptor], [], [], 0.1)
        if not ready:
            continue
        piece = os.read(descriptor, 97)
        if not piece:
            return data
        data += piece
        time.sleep(0.001)
    raise AssertionError("the output did not end within %s s" % seconds)


class NonBlockingOutput(unittest.TestCase):
    """Standard output non-blocking (a node may hand over such a socket, a
    started program may leave the shared pipe so) and full when the
    program starts: each write waits until the reader takes bytes again,
    as a blocking write does; nothing is lost and the run ends with 0."""

    def run_against(self, command, cwd, make):
        read_end, write_end, count = make()
        try:
            with subprocess.Popen(fs.command(command), stdin=subprocess.DEVNULL, stdout=write_end,
                                  stderr=subprocess.PIPE, cwd=cwd) as child:
                os.close(write_end)
                write_end = None
                time.sleep(0.2)  # long enough for the first write to find it full
                data = read_slowly(read_end)
                code = child.wait(5)
                errors = child.stderr.read()
        finally:
            os.close(read_end)
            if write_end is not None:
                os.close(write_end)
        self.assertEqual(data[:count], b"P" * count)
        return code, data[count:], errors

    def test_every_run_arrives_whole(self):
        for label, make in (("a full non-blocking pipe", full_non_blocking_pipe),
                            ("a full non-blocking socket", full_non_blocking_socket)):
            for run in fs.standard_runs():
                with self.subTest(output=label, run=run.label), Prepared(run) as prepared:
                    if run.starts and fs.emulator.starts_blocked():
                        fs.skip_started(["progs/mark.exe"])
                    got = self.run_against(prepared.command, prepared.cwd, make)
                    self.assertEqual(got, (0, prepared.expected, b""))

    def test_a_program_that_leaves_the_pipe_non_blocking(self):
        fs.emulator.skip_if_it_starts(self)
        table = [
            (["kid", "nonblock", "quiet"], b""),
            (["kid", "nonblock"], kid_lines([b"nonblock"])),
        ]
        for words, child in table:
            with self.subTest(words=words), LauncherFolder() as launcher:
                got = self.run_against([launcher.program] + words + ["2", "DL1ABC", "Hans"],
                                       launcher.folder, full_blocking_pipe)
                self.assertEqual(got, (0, child + fs.run_result_block(0), b""))


# ---- Ctrl-C while a write waits ---------------------------------------------

def blocked_in_write(pid):
    try:
        with open("/proc/%d/wchan" % pid) as handle:
            if "pipe_write" in handle.read():
                return True
        with open("/proc/%d/syscall" % pid) as handle:
            fields = handle.read().split()
        return len(fields) > 2 and fields[1] == "0x1" and fields[0] in ("1", "64")
    except OSError:
        return False


class InterruptDuringWrite(unittest.TestCase):
    """Standard output a pipe that is full and not read: the first hand-over
    waits; SIGINT then ends the program at once with 255 and no message,
    also RUN once its program has ended. (While the program runs, RUN
    waits for it; that Ctrl-C is a test of RUN's own.)"""

    def test_sigint_while_a_write_waits_ends_with_255(self):
        quiet = Run("RUN after a program that wrote nothing", "RUN",
                    ["mark", "quiet", "2", "DL1ABC", "Hans"], fs.run_result_block(0), starts=True)
        for run in [r for r in fs.standard_runs() if not r.starts] + [quiet]:
            with self.subTest(run=run.label), Prepared(run) as prepared:
                read_end, write_end = os.pipe()
                try:
                    size = fcntl.fcntl(write_end, F_SETPIPE_SZ, 4096)
                    os.write(write_end, b"P" * size)
                    if run.starts and fs.emulator.starts_blocked():
                        fs.skip_started(["progs/mark.exe"])
                    with subprocess.Popen(fs.command(prepared.command), stdin=subprocess.DEVNULL,
                                          stdout=write_end, stderr=subprocess.PIPE,
                                          cwd=prepared.cwd) as child:
                        os.close(write_end)
                        write_end = None
                        end = time.time() + 5
                        while not blocked_in_write(child.pid) and time.time() < end:
                            time.sleep(0.01)
                        waited = blocked_in_write(child.pid)
                        child.send_signal(signal.SIGINT)
                        code = child.wait(5)
                        errors = child.stderr.read()
                    self.assertTrue(waited, "the write does not wait")
                    data = b""
                    while True:
                        piece = os.read(read_end, 65536)
                        if not piece:
                            break
                        data += piece
                    self.assertEqual(code, 255)
                    self.assertEqual(errors, b"")
                    self.assertEqual(data[:size], b"P" * size)
                    rest = data[size:]
                    self.assertEqual(rest, prepared.expected[:len(rest)], "no message, nothing else")
                finally:
                    os.close(read_end)
                    if write_end is not None:
                        os.close(write_end)


# ---- Ctrl-C at the n-th write ----------------------------------------------

def interrupted_at_write(command, stdout, cwd, number, refused):
    """Runs command under strace, which sends SIGINT at the entry of its
    write number (from 1): with refused, the write fails with EINTR before
    it takes a byte (as a real DOS kernel raises Ctrl-C at the entry of a
    write), otherwise it goes through and the signal arrives as it returns.
    Returns (exit code, standard error)."""
    inject = "write:%ssignal=SIGINT:when=%d" % ("error=EINTR:" if refused else "", number)
    done = subprocess.run([fs.STRACE, "-qq", "-o", os.devnull, "-e", "trace=write",
                           "-e", "inject=" + inject] + fs.command(command),
                          stdin=subprocess.DEVNULL, stdout=stdout, stderr=subprocess.PIPE,
                          cwd=cwd, timeout=10)
    return done.returncode, done.stderr


@unittest.skipIf(fs.STRACE is None, "needs strace")
class InterruptAtAWrite(unittest.TestCase):
    """SIGINT at the first, a middle and the last write to a file: the run
    ends at once with 255, and the file holds everything up to and with the
    bytes of that write, once: nothing lost when the signal cut the write
    short before it took a byte (the write is tried again, since the file
    takes bytes at once), nothing twice when it came after the write."""

    def test_the_bytes_of_the_write_arrive_once(self):
        for run in fs.standard_runs():
            if run.starts and fs.emulator.starts_blocked():
                with self.subTest(run=run.label):
                    fs.skip_started(["progs/mark.exe"])
                continue
            with Prepared(run) as prepared, tempfile.TemporaryFile() as out:
                code, writes = fs.traced_writes(prepared.command, out.fileno(), prepared.cwd)
                own = own_output(prepared)
                before_own = len(prepared.expected) - len(own)
                self.assertEqual((code, b"".join(w[0] for w in writes)), (0, own), run.label)
            for number in sorted({1, (len(writes) + 1) // 2, len(writes)}):
                # The folder's name is as long every time, so are the writes.
                length = before_own + sum(len(w[0]) for w in writes[:number])
                for refused in (False, True):
                    with self.subTest(run=run.label, write=number, refused=refused), \
                            Prepared(run) as again, tempfile.TemporaryFile() as out:
                        code, errors = interrupted_at_write(again.command, out.fileno(), again.cwd,
                                                            number, refused)
                        out.seek(0)
                        self.assertEqual((code, errors), (255, b""))
                        self.assertEqual(out.read(), again.expected[:length])


# ---- config.run that cannot be used -----------------------------------------

def configuration_values(data):
    """The programs directory and the closing line by the file's line rules
    on POSIX: CR ends a line and takes one LF after it, an LF alone ends one
    too, Ctrl-Z ends the file, a line counts with its first 255 bytes."""
    lines = []
    i, n = 0, len(data)
    while i < n and data[i] != 0x1A and len(lines) < 2:
        line = bytearray()
        while len(line) < 255 and i < n and data[i] not in (0x0D, 0x0A, 0x1A):
            line.append(data[i])
            i += 1
        while i < n and data[i] != 0x1A:
            byte = data[i]
            i += 1
            if byte == 0x0D:
                if i < n and data[i] == 0x0A:
                    i += 1
                break
            if byte == 0x0A:
                break
        lines.append(bytes(line))
    lines += [b"", b""]
    return lines[0], lines[1]


def kid_lines(words):
    return (b"kid progs/kid.exe\r\n" + b"".join(b"%d [%s]\r\n" % (i, w) for i, w in enumerate(words, 1))
            + b"env KID_MARK unset\r\n")


def expected_start(folder, directory):
    """RUN's output for program kid with the programs directory directory:
    the child's lines and result block when the path names the child,
    otherwise the start result the system gives for the path."""
    path = directory + b"/kid.exe"
    if len(path) > 255:
        return None, 2
    cut = path.split(b"\0")[0]  # what a NUL-terminated path holds
    if cut == b"":
        return None, errno.ENOENT
    full = os.path.join(folder.encode(), cut)
    if os.path.realpath(full) == os.path.realpath(os.path.join(folder, "progs", "kid.exe")).encode():
        return kid_lines([]), 0
    try:
        os.stat(full)
    except FileNotFoundError:
        return None, errno.ENOENT
    except NotADirectoryError:
        return None, errno.ENOTDIR
    if os.path.isdir(full):
        return None, errno.EACCES
    raise AssertionError("the programs directory %r names something that exists" % directory)


def garbage(seed, without=b""):
    data = bytearray(random.Random(seed).randbytes(1 << 20))
    for byte in without:
        data = data.replace(bytes([byte]), b"#")
    return bytes(data)


def as_nobody():
    os.setgid(65534)
    os.setuid(65534)


def needs_loader(path):
    """True for a dynamically linked program (an ELF file with an
    interpreter): its loader opens files before the program runs."""
    with open(path, "rb") as handle:
        head = handle.read(64)
        if head[:4] != b"\x7fELF" or head[4] != 2:
            return False
        order = "<" if head[5] == 1 else ">"
        phoff, = struct.unpack(order + "Q", head[0x20:0x28])
        size, count = struct.unpack(order + "HH", head[0x36:0x3A])
        handle.seek(phoff)
        headers = handle.read(size * count)
    return any(struct.unpack(order + "I", headers[i * size:i * size + 4])[0] == 3 for i in range(count))


def failure_lines(folder):
    return b"Internal Error !!!\r\nFile <" + folder.encode() + b"/config.run> no found !!\r\n"


class ConfigurationFaults(unittest.TestCase):
    """config.run that does not open (a dangling link, a link loop, a link
    to a directory, a directory, a file its user may not read, no free
    descriptor) gives the two failure lines and exit code 0; a megabyte of garbage is read by the
    line rules and only its first two lines count."""

    WORDS = ["kid", "2", "DL1ABC", "Hans"]

    def run_launcher(self, launcher, preexec=None):
        with tempfile.TemporaryFile() as out:
            code, errors = fs.run_with([launcher.program] + self.WORDS, out.fileno(),
                                       launcher.folder, preexec, timeout=20)
            out.seek(0)
            return code, out.read(), errors

    def test_a_config_that_does_not_open_gives_the_failure_lines(self):
        def dangling(launcher):
            os.symlink("nowhere", launcher.path("config.run"))

        def link_to_directory(launcher):
            os.symlink("progs", launcher.path("config.run"))

        def directory(launcher):
            os.mkdir(launcher.path("config.run"))
            launcher.write("config.run/inside", b"progs\r\nBye\r\n")

        def unreadable(launcher):
            launcher.write("config.run", b"progs\r\nBye\r\n", 0o000)

        def loop(launcher):
            os.symlink("config.run", launcher.path("config.run"))

        def no_free_descriptor():
            resource.setrlimit(resource.RLIMIT_NOFILE, (3, 3))

        table = [
            ("a dangling symbolic link", dangling, None),
            ("a symbolic link to itself", loop, None),
            ("a good file, but no descriptor free to open it",
             lambda launcher: launcher.write("config.run", b"progs\r\nBye\r\n"), no_free_descriptor),
            ("a symbolic link to a directory", link_to_directory, None),
            ("a directory", directory, None),
            ("a file its user may not read", unreadable, as_nobody if os.getuid() == 0 else None),
        ]
        for label, make, preexec in table:
            with self.subTest(config=label), LauncherFolder(config=None) as launcher:
                if preexec is no_free_descriptor and needs_loader(launcher.program):
                    self.skipTest("the loader of a dynamic RUN needs a descriptor itself")
                if preexec is no_free_descriptor and fs.emulator.active():
                    fs.emulator.skip_native_only(self, "the emulator needs descriptors of its own")
                make(launcher)
                try:
                    code, data, errors = self.run_launcher(launcher, preexec)
                except PermissionError:  # the temporary folder is closed to other users
                    self.skipTest("RUN cannot run as another user in %s" % launcher.folder)
                self.assertEqual((code, data, errors), (0, failure_lines(launcher.folder), b""))
                self.assertFalse(launcher.started())

    def test_a_megabyte_of_garbage_is_read_by_the_line_rules(self):
        table = [
            ("random bytes", garbage(1)),
            ("random bytes without Ctrl-Z: all of it is read", garbage(2, b"\x1a")),
            ("random bytes without CR, LF and Ctrl-Z: one line", garbage(3, b"\r\n\x1a")),
            ("random bytes without CR and Ctrl-Z: LF ends the lines", garbage(7, b"\r\x1a")),
            ("random bytes behind two good lines", b"progs\r\nBye\r\n" + garbage(4, b"\x1a")),
            ("random bytes behind a Ctrl-Z", b"progs\r\nBye\x1a" + garbage(5)),
            ("a closing line of a megabyte", b"progs\r\n" + garbage(6, b"\r\n\x1a")),
        ]
        for label, data in table:
            with self.subTest(config=label), LauncherFolder(config=data) as launcher:
                directory, closing = configuration_values(data)
                child, start = expected_start(launcher.folder, directory)
                code, output, errors = self.run_launcher(launcher)
                self.assertEqual(code, 0)
                self.assertEqual(errors, b"")
                self.assertEqual(output, (child or b"") + fs.run_result_block(start, closing))


# ---- Programs RUN cannot start, and programs that die -----------------------

def script(body):
    return b"#!/bin/sh\n" + body + b"\n"


class TargetFaults(unittest.TestCase):
    """What stands at the target path decides the start result; how the
    started program ends does not."""

    # (label, files to create {path: (bytes, mode)} or a callable, word 1,
    #  the child's output, start result)
    TABLE = [
        ("the programs directory missing", {"config.run": (b"nodir\r\nBye\r\n", 0o644)},
         "kid", b"", errno.ENOENT),
        ("the target a directory", lambda l: os.mkdir(l.path("progs/dir.exe")), "dir", b"", errno.EACCES),
        ("the target without any execute permission",
         lambda l: os.chmod(l.path("progs/kid.exe"), 0o644), "kid", b"", errno.EACCES),
        ("the target a text file without #!", {"progs/text.exe": (b"echo hello\r\n", 0o755)},
         "text", b"", errno.ENOEXEC),
        ("the target an empty executable file", {"progs/empty.exe": (b"", 0o755)},
         "empty", b"", errno.ENOEXEC),
        ("the target a dangling symbolic link", lambda l: os.symlink("gone", l.path("progs/link.exe")),
         "link", b"", errno.ENOENT),
        ("the target a script whose interpreter is missing",
         {"progs/lost.exe": (b"#!/nonexistent/shell\n", 0o755)}, "lost", b"", errno.ENOENT),
        ("the target a script: it runs",
         {"progs/hello.exe": (script(b"printf 'hello\\r\\n'"), 0o755)}, "hello", b"hello\r\n", 0),
        ("the program killed by SIGKILL",
         {"progs/die.exe": (script(b"printf 'dying\\r\\n'; kill -KILL $$"), 0o755)},
         "die", b"dying\r\n", 0),
        ("the program killed by SIGSEGV",
         {"progs/die.exe": (script(b"printf 'dying\\r\\n'; kill -SEGV $$"), 0o755)},
         "die", b"dying\r\n", 0),
        ("the program killed by SIGTERM, its line unfinished",
         {"progs/die.exe": (script(b"printf 'dying'; kill -TERM $$"), 0o755)}, "die", b"dying", 0),
        ("the program ending with exit code 255",
         {"progs/die.exe": (script(b"exit 255"), 0o755)}, "die", b"", 0),
    ]

    def test_start_results(self):
        for label, make, name, child, start in self.TABLE:
            with self.subTest(target=label), LauncherFolder() as launcher:
                if callable(make):
                    make(launcher)
                else:
                    for path, (data, mode) in make.items():
                        launcher.write(path, data, mode)
                with tempfile.TemporaryFile() as out:
                    code, errors = fs.run_with([launcher.program, name, "2", "DL1ABC", "Hans"],
                                               out.fileno(), launcher.folder, no_core)
                    out.seek(0)
                    data = out.read()
                self.assertEqual((code, errors), (0, b""))
                self.assertEqual(data, child + fs.run_result_block(start))


# ---- Long words and many words ----------------------------------------------

def run_plain(program, argv, folder=None):
    """(exit code, output, errors) of a run with standard output a file."""
    command = [folder.program if folder is not None else PROGRAMS[program]] + argv
    with tempfile.TemporaryFile() as out:
        code, errors = fs.run_with(command, out.fileno(),
                                   folder.folder if folder is not None else None)
        out.seek(0)
        return code, out.read(), errors


class LongWords(unittest.TestCase):
    """A word holds at most 255 bytes: a longer one is cut, not refused."""

    def test_a_calculator_reads_a_long_word_as_its_first_255_bytes(self):
        z = "0"
        table = [
            ("Dipol", "word 1 of 255 bytes is whole", [z * 251 + "3.75", "2.4"], ["3.75", "2.4"]),
            ("Dipol", "word 1 of 256 bytes is cut", [z * 252 + "3.75", "2.4"], ["3.7", "2.4"]),
            ("Dipol", "word 1 of 300 bytes is cut", [z * 296 + "3.75", "2.4"], ["0", "2.4"]),
            ("Dipol", "word 2 of 300 bytes is cut", ["3.75", z * 297 + "2.4"], ["3.75", "0"]),
            ("Dipol", "a word of 300 letters", ["x" * 300, "2.4"], ["x", "2.4"]),
            ("Kreis", "word 1 of 255 bytes is whole", [z * 252 + "100", "x", "10"], ["100", "x", "10"]),
            ("Kreis", "word 1 of 256 bytes is cut", [z * 253 + "100", "x", "10"], ["10", "x", "10"]),
            ("Kreis", "word 3 of 300 bytes is cut", ["100", "x", z * 298 + "10"], ["100", "x", "0"]),
        ]
        for program, label, words, same_as in table:
            with self.subTest(program=program, words=label):
                got = run_plain(program, words + TRAILER)
                want = run_plain(program, same_as + TRAILER)
                self.assertEqual(got, want)

    def test_run_cuts_long_words_and_its_argument_text(self):
        a, b, h = b"a", b"b", b"h"
        greeting = b"Hey %s, missing Program-Name !!\r\nType: //RUN PROGNAME [PARAS]\r\n"
        table = [
            ("a program name of 255 bytes: the path is too long", [b"n" * 255, b"2", b"DL1ABC", b"Hans"],
             fs.run_result_block(errno.ENOENT)),
            ("a parameter of 255 bytes: the argument text keeps 254 of it",
             [b"kid", a * 255, b"2", b"DL1ABC", b"Hans"], kid_lines([a * 254]) + fs.run_result_block(0)),
            ("a parameter of 300 bytes", [b"kid", a * 300, b"2", b"DL1ABC", b"Hans"],
             kid_lines([a * 254]) + fs.run_result_block(0)),
            ("two parameters of 200 bytes", [b"kid", a * 200, b * 200, b"2", b"DL1ABC", b"Hans"],
             kid_lines([a * 200, b * 53]) + fs.run_result_block(0)),
            ("word 3 of 255 bytes in the greeting", [b"2", b"DL1ABC", h * 255], greeting % (h * 255)),
            ("word 3 of 300 bytes in the greeting", [b"2", b"DL1ABC", h * 300], greeting % (h * 255)),
        ]
        for label, words, expected in table:
            with self.subTest(words=label), LauncherFolder() as launcher:
                argv = [os.fsdecode(w) for w in words]
                self.assertEqual(run_plain("RUN", argv, launcher), (0, expected, b""))


COUNTS = [0, 1, 2, 3, 4, 5, 6, 7, 12, 63, 64, 126, 127, 128, 129, 130, 200]


class ManyWords(unittest.TestCase):
    """From no word to 200: the thresholds count every word, the
    calculators ignore the words they do not read, and RUN passes words 2
    up to the last before the trailer, its argument text cut at 255."""

    def test_the_calculators(self):
        report_d = fs.case("dipol.cases", "report_3_75_2_4").expected
        usage_d = fs.block("dipol.cases", "usage")
        report_k = fs.case("kreis.cases", "report_100_x_10").expected
        usage_k = fs.block("kreis.cases", "usage")
        missing = b"Parameter fehlt !!\r\n"
        for count in COUNTS:
            dipol = (["3.75", "2.4"] + ["7"] * count)[:count]
            want = usage_d if count < 4 else missing + usage_d if count == 4 else report_d
            with self.subTest(program="Dipol", count=count):
                self.assertEqual(run_plain("Dipol", dipol), (0, want, b""))
            kreis = (["100", "x", "10"] + ["7"] * count)[:count]
            want = usage_k if count <= 2 else missing + usage_k if count <= 5 else report_k
            with self.subTest(program="Kreis", count=count):
                self.assertEqual(run_plain("Kreis", kreis), (0, want, b""))

    def test_run(self):
        usage = fs.block("run.cases", "usage")
        with LauncherFolder() as launcher:
            for count in COUNTS:
                words = [b"kid"] + [b"w%d" % i for i in range(2, count + 1)]
                words = words[:count]
                if count == 0:
                    want = usage
                elif count == 3:
                    want = b"Hey w3, missing Program-Name !!\r\nType: //RUN PROGNAME [PARAS]\r\n"
                else:
                    text = b"".join(b" " + w for w in words[1:count - 3])[:255]
                    want = kid_lines(text.split()) + fs.run_result_block(0)
                with self.subTest(count=count):
                    argv = [os.fsdecode(w) for w in words]
                    self.assertEqual(run_plain("RUN", argv, launcher), (0, want, b""))


def main():
    rest = fs.parse_program_arguments(__doc__.split("\n\n")[0])
    fs.emulator.unittest_main([sys.argv[0]] + rest)


if __name__ == "__main__":
    main()
