#!/usr/bin/env python3
"""A simulated radio channel between two direwolf soundcard TNCs, without
sound hardware. Each direwolf plays its transmit audio through ALSA's file
plugin into a FIFO; this relay reads each FIFO and feeds the audio, in real
time and in 10 ms blocks, to the other direwolf's UDP audio input, with
silence whenever nobody transmits (a receiver fed nothing at all may keep
its carrier detect up). Fades mute random 100 ms slots of either direction;
the link can be cut entirely, by SIGUSR1 (SIGUSR2 restores it) or while a
control file exists.

  audio_relay.py --fifo A.fifo B.fifo --port A_PORT B_PORT [--rate 44100]
                 [--fade 0.05 --seed 1] [--cut-file PATH]

A's FIFO goes to B's port and B's FIFO to A's port. The audio is what
direwolf writes: 16-bit signed little-endian mono samples at the rate.
"""

import argparse
import errno
import os
import random
import signal
import socket
import sys
import time

BLOCK_SECONDS = 0.01
SLOT_BLOCKS = 10            # a fade mutes 100 ms
BACKLOG_BLOCKS = 4          # read ahead no further: direwolf's writes wait as on a sound card


class Direction:
    """One way of the channel: a transmitter's FIFO to a receiver's port."""

    def __init__(self, fifo, port, block_bytes, fade, seed):
        # Read and write, so that the FIFO always has a writer: a direwolf
        # restarting never turns the reads into end of file.
        self.fd = os.open(fifo, os.O_RDWR | os.O_NONBLOCK)
        self.address = ("127.0.0.1", port)
        self.block_bytes = block_bytes
        self.pending = b""
        self.fade = fade
        self.random = random.Random(seed)
        self.blocks = 0
        self.muted = False
        self.sent_audio = 0     # blocks that carried a transmitter's audio
        self.faded = 0          # slots muted
        self.lost = 0           # blocks of a transmitter's audio that a fade or the cut took

    def next_block(self, cut):
        """The next 10 ms: the transmitter's audio, or silence."""
        while len(self.pending) < BACKLOG_BLOCKS * self.block_bytes:
            try:
                data = os.read(self.fd, BACKLOG_BLOCKS * self.block_bytes - len(self.pending))
            except OSError as error:
                if error.errno in (errno.EAGAIN, errno.EWOULDBLOCK):
                    break
                raise
            if not data:
                break
            self.pending += data
        if self.blocks % SLOT_BLOCKS == 0:
            self.muted = self.fade > 0 and self.random.random() < self.fade
            self.faded += self.muted
        self.blocks += 1
        # Whole samples only, padded with silence at a transmission's end.
        taken = min(len(self.pending), self.block_bytes) & ~1
        audio, self.pending = self.pending[:taken], self.pending[taken:]
        if audio:
            self.sent_audio += 1
        if audio and (cut or self.muted):
            self.lost += 1
        if cut or self.muted:
            audio = b""
        return audio + bytes(self.block_bytes - len(audio))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--fifo", nargs=2, required=True, metavar=("A_FIFO", "B_FIFO"),
                        help="where each direwolf's transmit audio comes out")
    parser.add_argument("--port", nargs=2, type=int, required=True, metavar=("A_PORT", "B_PORT"),
                        help="each direwolf's UDP audio input (ADEVICE UDP:port)")
    parser.add_argument("--rate", type=int, default=44100, help="samples per second (ARATE)")
    parser.add_argument("--fade", type=float, default=0.0,
                        help="the chance that a 100 ms slot of either direction is muted")
    parser.add_argument("--seed", type=int, default=1, help="the fades' random seed")
    parser.add_argument("--cut-file", help="the link is cut while this file exists")
    args = parser.parse_args()

    block_bytes = 2 * int(args.rate * BLOCK_SECONDS)
    for path in args.fifo:
        if not os.path.exists(path):
            os.mkfifo(path)
    directions = [Direction(args.fifo[0], args.port[1], block_bytes, args.fade, args.seed),
                  Direction(args.fifo[1], args.port[0], block_bytes, args.fade, args.seed + 1)]
    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)

    state = {"cut": False, "running": True}

    def cut(signum, _frame):
        state["cut"] = signum == signal.SIGUSR1

    def stop(_signum, _frame):
        state["running"] = False

    signal.signal(signal.SIGUSR1, cut)
    signal.signal(signal.SIGUSR2, cut)
    signal.signal(signal.SIGTERM, stop)
    signal.signal(signal.SIGINT, stop)

    print("relay: %d Hz, blocks of %d bytes, fade %.3f, seed %d"
          % (args.rate, block_bytes, args.fade, args.seed), flush=True)
    due = time.monotonic()
    while state["running"]:
        link_cut = state["cut"] or (args.cut_file is not None and os.path.exists(args.cut_file))
        for direction in directions:
            block = direction.next_block(link_cut)
            try:
                sock.sendto(block, direction.address)
            except OSError:
                pass    # the receiver is not up (yet, or again): the audio is lost, as on air
        due += BLOCK_SECONDS
        left = due - time.monotonic()
        if left > 0:
            time.sleep(left)
        elif left < -0.1:
            due = time.monotonic()  # far behind (a stopped machine): no burst to catch up
    print("relay: audio blocks A->B %d, B->A %d; faded slots A->B %d, B->A %d; "
          "audio blocks lost A->B %d, B->A %d"
          % (directions[0].sent_audio, directions[1].sent_audio,
             directions[0].faded, directions[1].faded,
             directions[0].lost, directions[1].lost), flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
