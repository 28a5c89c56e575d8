#!/usr/bin/env python3
"""The delay that vantor-agw adds per frame: the same session answers `?`
(the help line and the prompt) once over a socket pair of its own, as
inetd or systemd would give it, and once through `vantor-node agw` and a
fake AGW port on loopback, which takes each frame at once and reports
none outstanding. The bridge's part of a round trip is the difference of
the medians; each round trip is one frame in and the reply's frames out.

  bench/agw_delay.py BUILD_DIR [ROUNDS]
"""

import os
import shutil
import socket
import statistics
import struct
import subprocess
import sys
import tempfile
import time

HOST_CALL = "DB0VTR-5"
PROMPT = HOST_CALL.encode() + b"> "
HEADER = "<B3xcxB1x10s10sII"


def frame(kind, call_from, call_to, data=b"", pid=0):
    return struct.pack(HEADER, 0, kind.encode(), pid, call_from.encode(), call_to.encode(),
                       len(data), 0) + data


def read_until(sock, buffer, done, timeout=10):
    deadline = time.monotonic() + timeout
    while not done(buffer):
        sock.settimeout(max(deadline - time.monotonic(), 0.001))
        got = sock.recv(65536)
        if not got:
            raise SystemExit("agw_delay: the other side closed")
        buffer += got
    return buffer


def direct_rounds(node, settings, rounds):
    ours, theirs = socket.socketpair()
    session = subprocess.Popen([node, "--settings", settings, "--nocall", "--caller", "DL1ABC",
                                "session"], stdin=theirs, stdout=theirs)
    theirs.close()
    read_until(ours, b"", lambda b: b.endswith(PROMPT))
    times = []
    for _ in range(rounds):
        began = time.perf_counter()
        ours.sendall(b"?\r")
        read_until(ours, b"", lambda b: b.endswith(PROMPT))
        times.append(time.perf_counter() - began)
    ours.sendall(b"B\r")
    ours.close()
    session.wait(timeout=10)
    return times


class Port:
    """direwolf's side of the AGW port, only as much as a session needs."""

    def __init__(self, listener):
        self.conn, _ = listener.accept()
        self.pending = b""
        self.data = b""

    def pump(self):
        got = self.conn.recv(65536)
        if not got:
            raise SystemExit("agw_delay: the bridge closed the port")
        self.pending += got
        while len(self.pending) >= 36:
            _, kind, _, call_from, call_to, length, _ = struct.unpack(HEADER, self.pending[:36])
            if len(self.pending) < 36 + length:
                break
            data, self.pending = self.pending[36:36 + length], self.pending[36 + length:]
            if kind == b"X":
                self.conn.sendall(frame("X", call_from.rstrip(b"\0").decode(), "", b"\x01"))
            elif kind == b"Y":
                self.conn.sendall(frame("Y", HOST_CALL, call_to.rstrip(b"\0").decode(),
                                        struct.pack("<I", 0)))
            elif kind == b"D":
                self.data += data

    def until_prompt(self):
        self.conn.settimeout(10)
        while not self.data.endswith(PROMPT):
            self.pump()
        self.data = b""


def bridge_rounds(node, settings, rounds):
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(1)
    bridge = subprocess.Popen([node, "--settings", settings, "--agw",
                               "127.0.0.1:%d" % listener.getsockname()[1], "agw"],
                              stdin=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        listener.settimeout(10)
        port = Port(listener)
        port.conn.sendall(frame("C", "DL1ABC", HOST_CALL, b"*** CONNECTED With Station DL1ABC\r"))
        port.until_prompt()
        times = []
        for _ in range(rounds):
            began = time.perf_counter()
            port.conn.sendall(frame("D", "DL1ABC", HOST_CALL, b"?\r", pid=0xF0))
            port.until_prompt()
            times.append(time.perf_counter() - began)
        return times
    finally:
        bridge.kill()
        bridge.wait()
        listener.close()


def main():
    if len(sys.argv) < 2:
        raise SystemExit(__doc__.strip())
    build = sys.argv[1]
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 500
    scratch = tempfile.mkdtemp(prefix="agw-delay-")
    try:
        for name in ("vantor-node", "vantor-agw", "Dipol", "Kreis", "RUN"):
            shutil.copy2(os.path.join(build, "bin", name), scratch)
        settings = os.path.join(scratch, "vantor.conf")
        with open(settings, "w") as stream:
            stream.write("HOST_CALL=%s\nLOG=no\n" % HOST_CALL)
        os.chmod(settings, 0o644)
        node = os.path.join(scratch, "vantor-node")
        direct = statistics.median(direct_rounds(node, settings, rounds)) * 1000
        bridged = statistics.median(bridge_rounds(node, settings, rounds)) * 1000
        print("agw delay: %d round trips of `?`: session alone %.3f ms, through the bridge %.3f ms "
              "(median); the bridge adds %.3f ms a round trip, %.3f ms a frame"
              % (rounds, direct, bridged, bridged - direct, (bridged - direct) / 2))
    finally:
        shutil.rmtree(scratch)


if __name__ == "__main__":
    main()
