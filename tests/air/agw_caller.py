#!/usr/bin/env python3
"""A caller over the air, for the tests: an AGW client of the caller's own
direwolf that registers its call (X), connects (C) to a station, sends
lines (D, with CR line ends), collects the bytes the station sends until a
given text or the disconnect (d), and disconnects. Every wait is bounded.

  agw_caller.py --agw 127.0.0.1:8000 --call DL1ABC --to DB0VTR-5 "DIPOL 3.75 2.4" B

prints what the station sent (the lines typed are sent one by one, each
after the prompt that ends the station's last answer, given by --prompt).
"""

import argparse
import select
import socket
import struct
import sys
import time

HEADER = struct.Struct("<B3xcxB1x10s10sII")
LENGTH_BOUND = 1 << 16


class LinkEnded(AssertionError):
    """The station disconnected before the text waited for came."""


def call_field(call):
    return call.encode("ascii")[:9]


def frame(kind, call_from, call_to, data=b"", pid=0):
    """One AGW frame of port 0: the 36-byte header and its data."""
    return HEADER.pack(0, kind.encode(), pid, call_field(call_from), call_field(call_to),
                       len(data), 0) + data


class Caller:
    """One station's call through direwolf's AGW port."""

    def __init__(self, address, call, timeout=10):
        self.call = call
        self.sock = socket.create_connection(address, timeout=timeout)
        self.pending = b""
        self.received = b""     # every data byte the station sent
        self.read_to = 0        # where read_until looks from
        self.registered = None
        self.connected = False
        self.disconnected = False
        self.notices = []       # direwolf's texts of the C and d frames
        self.end_time = None

    def close(self):
        self.sock.close()

    def pump(self, timeout):
        """Reads what direwolf sent within TIMEOUT and takes in its frames."""
        ready, _, _ = select.select([self.sock], [], [], max(timeout, 0))
        if not ready:
            return
        data = self.sock.recv(65536)
        if not data:
            raise AssertionError("direwolf closed the AGW port of %s" % self.call)
        self.pending += data
        while len(self.pending) >= HEADER.size:
            _, kind, _, _, _, length, _ = HEADER.unpack(self.pending[:HEADER.size])
            if length > LENGTH_BOUND:
                raise AssertionError("an AGW frame of %d bytes" % length)
            if len(self.pending) < HEADER.size + length:
                break
            body = self.pending[HEADER.size:HEADER.size + length]
            self.pending = self.pending[HEADER.size + length:]
            self._take(kind, body)

    def _take(self, kind, body):
        if kind == b"X":
            self.registered = body[:1] == b"\x01"
        elif kind == b"C":
            self.connected = True
            self.notices.append(body)
        elif kind == b"D":
            self.received += body
        elif kind == b"d":
            self.disconnected = True
            self.end_time = time.monotonic()
            self.notices.append(body)
        # Other kinds (monitoring, port information) are not asked for.

    def _wait(self, done, timeout, what):
        deadline = time.monotonic() + timeout
        while not done():
            left = deadline - time.monotonic()
            if left <= 0:
                raise AssertionError("%s: timed out after %ss: %s; got %r"
                                     % (self.call, timeout, what, self.received))
            self.pump(min(left, 0.2))

    def register(self, timeout=10):
        self.registered = None
        self.sock.sendall(frame("X", self.call, ""))
        self._wait(lambda: self.registered is not None, timeout, "no answer to the registration")
        if not self.registered:
            raise AssertionError("direwolf refused the call %s" % self.call)

    def begin_connect(self, station):
        """Asks direwolf to connect to STATION, without waiting."""
        self.station = station
        self.start_time = time.monotonic()
        self.sock.sendall(frame("C", self.call, station))

    def connect(self, station, timeout=60):
        """Connects to STATION over the air; returns once direwolf reports
        the link up (C). A connect that direwolf gives up raises."""
        self.begin_connect(station)
        self._wait(lambda: self.connected or self.disconnected, timeout,
                   "no connection to %s" % station)
        if not self.connected:
            raise AssertionError("%s: no connection to %s: %r" % (self.call, station, self.notices))

    def send_line(self, text):
        data = text if isinstance(text, bytes) else text.encode("ascii")
        self.sock.sendall(frame("D", self.call, self.station, data + b"\r", pid=0xF0))

    def read_until(self, marker, timeout=60):
        """The bytes received since the last read_until up to and including
        MARKER, once it came; raises LinkEnded when the station disconnects
        first."""
        def done():
            if marker in self.received[self.read_to:]:
                return True
            if self.disconnected:
                raise LinkEnded("%s: disconnected before %r; got %r"
                                % (self.call, marker, self.received[self.read_to:]))
            return False
        self._wait(done, timeout, "no %r" % marker)
        end = self.received.index(marker, self.read_to) + len(marker)
        got, self.read_to = self.received[self.read_to:end], end
        return got

    def wait_for_disconnect(self, timeout=60):
        self._wait(lambda: self.disconnected, timeout, "still connected")

    def disconnect(self, timeout=60):
        """Sends the disconnect (d) and waits until direwolf reports the link
        down."""
        if not self.disconnected:
            self.sock.sendall(frame("d", self.call, self.station))
            self.wait_for_disconnect(timeout)

    def call_time(self):
        """Seconds from the connect asked for to the link down."""
        return self.end_time - self.start_time


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--agw", default="127.0.0.1:8000", help="direwolf's AGW port, HOST:PORT")
    parser.add_argument("--call", required=True, help="the caller's call")
    parser.add_argument("--to", required=True, help="the station called")
    parser.add_argument("--prompt", default=None, help="the station's prompt (default: TO> )")
    parser.add_argument("--timeout", type=float, default=120, help="seconds for each wait")
    parser.add_argument("line", nargs="*", help="the lines to type, one after each prompt")
    args = parser.parse_args()
    host, _, port = args.agw.rpartition(":")
    prompt = (args.prompt if args.prompt is not None else args.to + "> ").encode("ascii")
    caller = Caller((host, int(port)), args.call)
    try:
        caller.register()
        caller.connect(args.to, args.timeout)
        try:
            caller.read_until(prompt, args.timeout)
            for line in args.line:
                caller.send_line(line)
                caller.read_until(prompt, args.timeout)
        except LinkEnded:
            pass
        caller.disconnect(args.timeout)
        sys.stdout.buffer.write(caller.received)
        print("\ncall: %.1f s" % caller.call_time(), file=sys.stderr)
    finally:
        caller.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
