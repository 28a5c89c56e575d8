"""Helpers of the node tests: a scratch folder with the adapter and the
programs as an install would lay them out, the programs' own output for
comparison, the node examples with their paths filled in, a small
telnet-side client that reads with a deadline, a syslog socket of the
test's own, and descriptors left open as node software leaves them."""

import os
import select
import shutil
import socket
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))),
                                "support"))
import emulator  # noqa: E402
from common import open_descriptors_3_to_9  # noqa: E402,F401 (for the node tests)

CONFIG_CLOSING = "73 de DB0VTR"


def add_adapter_options(parser, lister_help="the test child, RUN's kid.exe"):
    """The options of a test of vantor-node as a process: the adapter, the
    programs to lay out beside it (--program NAME=PATH, repeated), the test
    child that RUN offers as kid.exe, and the emulator of a cross build."""
    parser.add_argument("--adapter", required=True)
    parser.add_argument("--program", action="append", default=[], metavar="NAME=PATH")
    parser.add_argument("--lister", required=True, help=lister_help)
    emulator.add_option(parser)


def use_adapter_options(args):
    """Takes the options of add_adapter_options into use: the emulator, the
    paths made absolute, args.programs as NAME -> PATH. The umask makes the
    settings files written here a sysop's, which vantor-node takes only
    while neither group nor others may write them."""
    emulator.use(args.emulator)
    os.umask(0o022)
    args.adapter = os.path.abspath(args.adapter)
    args.lister = os.path.abspath(args.lister)
    args.programs = dict(item.partition("=")[::2] for item in args.program)


def program_folder(root, adapter, programs, lister=None):
    """Copies vantor-node and the programs into ROOT/bin, as an install puts
    them side by side, with a config.run for RUN (CR LF lines) naming a
    programs directory, empty but for LISTER as kid.exe where one is given
    (the test child, whose word fds lists its open descriptors). Copies,
    not links: vantor-node and RUN find their folder through
    /proc/self/exe, which follows links."""
    folder = os.path.join(root, "bin")
    os.makedirs(folder)
    shutil.copy2(adapter, os.path.join(folder, "vantor-node"))
    for name, path in programs.items():
        shutil.copy2(path, os.path.join(folder, name))
    programs_dir = os.path.join(root, "programs")
    os.makedirs(programs_dir)
    if lister is not None:
        shutil.copy2(lister, os.path.join(programs_dir, "kid.exe"))
    with open(os.path.join(folder, "config.run"), "wb") as stream:
        stream.write((programs_dir + "\r\n" + CONFIG_CLOSING + "\r\n").encode())
    # The node may start the adapter under another user; the folders must
    # let it in.
    for path in (root, folder, programs_dir):
        os.chmod(path, 0o755)
    return folder


def direct(path, *words):
    """The exact bytes a program writes for these words, started directly
    with standard output a pipe, as the adapter's caller gets them."""
    done = subprocess.run(emulator.command([path] + list(words)), stdin=subprocess.DEVNULL,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=20)
    return done.stdout


def filled_in(template_path, values):
    """The example file with its @NAME@ place-holders filled in, as the
    install does."""
    with open(template_path, encoding="ascii") as stream:
        text = stream.read()
    for name, value in values.items():
        text = text.replace("@" + name + "@", value)
    return text


class Client:
    """The caller's end of a TCP connection: sends bytes, and reads until a
    marker shows up or a deadline passes, keeping every byte it got."""

    def __init__(self, sock):
        self.sock = sock
        self.pending = b""

    @classmethod
    def connect(cls, port, timeout=10):
        deadline = time.monotonic() + timeout
        while True:
            try:
                return cls(socket.create_connection(("127.0.0.1", port), timeout=2))
            except OSError:
                if time.monotonic() > deadline:
                    raise
                time.sleep(0.1)

    def send(self, data):
        self.sock.sendall(data)

    def read_until(self, marker, timeout=15):
        """Everything up to and including MARKER; raises on time-out or on
        end of input first, showing what did arrive."""
        deadline = time.monotonic() + timeout
        while marker not in self.pending:
            left = deadline - time.monotonic()
            if left <= 0:
                raise AssertionError("no %r within %ss; got %r" % (marker, timeout, self.pending))
            ready, _, _ = select.select([self.sock], [], [], left)
            if not ready:
                continue
            data = self.sock.recv(65536)
            if not data:
                raise AssertionError("link ended before %r; got %r" % (marker, self.pending))
            self.pending += data
        end = self.pending.index(marker) + len(marker)
        got, self.pending = self.pending[:end], self.pending[end:]
        return got

    def read_to_end(self, timeout=15):
        """Everything until the other side closes."""
        deadline = time.monotonic() + timeout
        while True:
            left = deadline - time.monotonic()
            if left <= 0:
                raise AssertionError("link still open after %ss; got %r" % (timeout, self.pending))
            ready, _, _ = select.select([self.sock], [], [], left)
            if not ready:
                continue
            try:
                data = self.sock.recv(65536)
            except ConnectionResetError:
                data = b""
            if not data:
                got, self.pending = self.pending, b""
                return got
            self.pending += data

    def close(self):
        self.sock.close()


# What the test child writes for its word fds when only standard input,
# output and error reached it.
ONLY_0_TO_2 = b"\r\nfds 0 1 2\r\n"


class SyslogSocket:
    """A syslog socket of the test's own: a datagram socket in a scratch
    folder, which command() binds over /dev/log in a private mount
    namespace (unshare; /dev there holds only it and /dev/null), so that
    the machine's own log is never touched. lines() gives the datagrams
    that came, as text."""

    def __init__(self):
        self.folder = tempfile.mkdtemp(prefix="vantor-syslog-")
        self.path = os.path.join(self.folder, "log")
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM)
        self.sock.bind(self.path)
        os.chmod(self.path, 0o666)
        open(os.path.join(self.folder, "null"), "w").close()
        self.unshare = shutil.which("unshare")

    def usable(self):
        """None, or why the private /dev/log cannot be made here."""
        if self.unshare is None:
            return "unshare is missing (Debian package util-linux)"
        probe = subprocess.run(self.command(["sh", "-c", "test -S /dev/log && test -c /dev/null"]),
                               stdin=subprocess.DEVNULL, capture_output=True, timeout=20)
        if probe.returncode != 0:
            return "no private mount namespace here: %r" % probe.stderr[:200]
        return None

    def command(self, argv):
        """argv run with this socket as /dev/log."""
        script = ('mount --bind /dev/null "$1/null" && mount --rbind "$1" /dev && shift '
                  '&& exec "$@"')
        return [self.unshare, "--mount", "--propagation", "private", "sh", "-c", script, "sh",
                self.folder] + list(argv)

    def lines(self, wait=0.5):
        """The datagrams that arrived, waiting up to WAIT for the first."""
        got = []
        deadline = time.monotonic() + wait
        while True:
            left = deadline - time.monotonic() if not got else 0
            ready, _, _ = select.select([self.sock], [], [], max(left, 0))
            if not ready:
                return got
            got.append(self.sock.recv(4096).decode("latin-1"))

    def close(self):
        self.sock.close()
        shutil.rmtree(self.folder, ignore_errors=True)


def traced(strace, *options):
    """The command prefix that runs a program under strace with OPTIONS. A
    sanitizer build's leak check cannot work under ptrace and would fail
    the run at its exit, so it is off there (the leak check runs in every
    other test)."""
    leaks_off = ":".join(filter(None, [os.environ.get("ASAN_OPTIONS", ""), "detect_leaks=0"]))
    return ["env", "ASAN_OPTIONS=" + leaks_off, strace, "-qq"] + list(options)
