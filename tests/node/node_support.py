"""Helpers of the node tests: a scratch folder with the adapter and the
programs as an install would lay them out, the programs' own output for
comparison, the node examples with their paths filled in, and a small
telnet-side client that reads with a deadline."""

import os
import select
import shutil
import socket
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))),
                                "support"))
import emulator  # noqa: E402

CONFIG_CLOSING = "73 de DB0VTR"


def program_folder(root, adapter, programs):
    """Copies vantor-node and the programs into ROOT/bin, as an install puts
    them side by side, with a config.run for RUN (CR LF lines) naming an
    empty programs directory. Copies, not links: vantor-node and RUN find
    their folder through /proc/self/exe, which follows links."""
    folder = os.path.join(root, "bin")
    os.makedirs(folder)
    shutil.copy2(adapter, os.path.join(folder, "vantor-node"))
    for name, path in programs.items():
        shutil.copy2(path, os.path.join(folder, name))
    programs_dir = os.path.join(root, "programs")
    os.makedirs(programs_dir)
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
