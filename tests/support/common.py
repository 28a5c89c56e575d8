"""Pieces the process tests share: the host trailer the programs see behind
the caller's words, and reading a program's output from the master side of
a pseudo-terminal (or a pipe) while the program runs."""

import os
import select
import time

# The three words the host appends: the caller's privilege, the host's call
# sign and the caller's call sign.
TRAILER = ["7", "DB0VTR", "DL1ABC"]


def read_output(descriptor, wanted=None, seconds=5):
    """Reads from descriptor until wanted (bytes) has arrived, or, with no
    wanted, until every writer has closed it; gives up after seconds.
    Returns (data, ended): ended is True when no writer was left."""
    data = b""
    end = time.time() + seconds
    while (wanted is None or wanted not in data) and time.time() < end:
        ready, _, _ = select.select([descriptor], [], [], 0.1)
        if not ready:
            continue
        try:
            piece = os.read(descriptor, 4096)
        except OSError:  # EIO: the terminal has no writer left
            return data, True
        if not piece:
            return data, True
        data += piece
    return data, False


def read_until(descriptor, wanted, seconds=5):
    """The output up to and including wanted, or what came before the
    writers closed or the time ran out."""
    return read_output(descriptor, wanted, seconds)[0]


def open_descriptors_3_to_9():
    """For preexec_fn: descriptors 3 to 9 open and inheritable in the child,
    as node software leaves its files and pipes open (URONode: its
    permission, user and message files and a pipe)."""
    def open_them():
        for number in range(3, 10):
            descriptor = os.open("/dev/null", os.O_RDONLY)
            if descriptor != number:
                os.dup2(descriptor, number)
                os.close(descriptor)
    return open_them
