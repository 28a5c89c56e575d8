#!/usr/bin/env python3
"""Process tests of the console writer and the stops, run against the frame
probe (a program whose words are a script of writer and stop operations):
buffering to files and devices, 128-byte hand-overs, full files, closed
pipes and descriptors, the interrupt stop, faults and the usage stop."""

import argparse
import os
import pty
import resource
import signal
import subprocess
import sys
import tempfile
import time
import tty
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))),
                                "support"))
from common import read_until  # noqa: E402
import emulator  # noqa: E402

PROBE = None


def probe(words):
    """The command that runs the probe with words (through a cross build's
    emulator, where there is one)."""
    return emulator.command([PROBE] + words)


def run_to_file(words, preexec=None, timeout=10):
    with tempfile.TemporaryFile() as out:
        done = subprocess.run(probe(words), stdin=subprocess.DEVNULL, stdout=out,
                              stderr=subprocess.PIPE, preexec_fn=preexec, timeout=timeout)
        out.seek(0)
        return done.returncode, out.read(), done.stderr


def start_to_file(words, out):
    return subprocess.Popen(probe(words), stdin=subprocess.DEVNULL, stdout=out,
                            stderr=subprocess.PIPE)


def wait_for_spin(child):
    """Waits until the probe has used some CPU time: then it has written
    everything before its spin and is looping."""
    end = time.time() + 10
    while time.time() < end:
        with open("/proc/%d/stat" % child.pid) as handle:
            fields = handle.read().rsplit(")", 1)[1].split()
        if int(fields[11]) >= 5:  # utime, in clock ticks
            return
        time.sleep(0.02)
    raise AssertionError("the probe never reached its spin")


class FileOutput(unittest.TestCase):
    def test_short_output_reaches_a_file_only_at_the_stop(self):
        with tempfile.NamedTemporaryFile() as out:
            child = start_to_file(["w:abc", "nl", "w:def", "st", "spin"], out)
            wait_for_spin(child)
            self.assertEqual(os.path.getsize(out.name), 0, "nothing before the stop")
            child.send_signal(signal.SIGINT)
            self.assertEqual(child.wait(5), 255)
            with open(out.name, "rb") as handle:
                self.assertEqual(handle.read(), b"abc\r\ndef")

    def test_statement_without_line_end(self):
        self.assertEqual(run_to_file(["w:abc", "nl", "w:def", "st"]), (0, b"abc\r\ndef", b""))

    def test_full_buffer_is_handed_over_in_128_byte_writes(self):
        with tempfile.NamedTemporaryFile() as out:
            child = start_to_file(["rep:300:x", "spin"], out)
            wait_for_spin(child)
            self.assertEqual(os.path.getsize(out.name), 256, "two full buffers, also mid-text")
            child.send_signal(signal.SIGINT)
            self.assertEqual(child.wait(5), 255)
            with open(out.name, "rb") as handle:
                self.assertEqual(handle.read(), b"x" * 300)

    def test_file_size_limit_ends_with_101(self):
        def limit():
            resource.setrlimit(resource.RLIMIT_FSIZE, (512, 512))
        code, data, err = run_to_file(["rep:1000:y", "nl", "w:never", "nl"], preexec=limit)
        self.assertEqual(code, 101)
        self.assertEqual(data, b"y" * 512, "nothing after the first failure")
        self.assertEqual(err, b"")

    def test_file_size_limit_at_the_stop_is_not_a_success(self):
        def limit():
            resource.setrlimit(resource.RLIMIT_FSIZE, (0, 0))
        code, data, _ = run_to_file(["w:abc", "nl"], preexec=limit)
        self.assertEqual((code, data), (101, b""))


class DeviceOutput(unittest.TestCase):
    def test_each_statement_reaches_a_device_when_closed(self):
        master, slave = pty.openpty()
        tty.setraw(slave)
        try:
            child = subprocess.Popen(probe(["w:abc", "nl", "w:def", "st", "spin"]),
                                     stdin=subprocess.DEVNULL, stdout=slave,
                                     stderr=subprocess.PIPE)
            os.close(slave)
            self.assertEqual(read_until(master, b"def"), b"abc\r\ndef")
            child.send_signal(signal.SIGINT)
            self.assertEqual(child.wait(5), 255)
        finally:
            os.close(master)

    def test_a_refused_device_write_ends_with_its_error_number(self):
        with open("/dev/full", "wb") as full:
            done = subprocess.run(probe(["w:a", "nl", "w:b", "nl"]), stdout=full,
                                  stdin=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=10)
        self.assertEqual(done.returncode, 28)  # ENOSPC


class BrokenOutput(unittest.TestCase):
    def test_a_vanished_reader_ends_with_epipe_not_a_signal(self):
        read_end, write_end = os.pipe()
        os.close(read_end)
        done = subprocess.run(probe(["rep:200:z", "nl"]), stdout=write_end,
                              stdin=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=10)
        os.close(write_end)
        self.assertEqual(done.returncode, 32)

    def test_closed_standard_output_ends_with_ebadf(self):
        for words in (["rep:200:z", "nl"], ["w:a", "nl"]):
            done = subprocess.run(probe(words), stdout=subprocess.DEVNULL,
                                  stdin=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                  preexec_fn=lambda: os.close(1), timeout=10)
            self.assertEqual(done.returncode, 9, words)


class Stops(unittest.TestCase):
    def test_usage_then_stop_exits_0(self):
        usage = b"USAGE: probe SCRIPT\r\nsecond line\r\n"
        self.assertEqual(run_to_file(["usage", "w:never"]), (0, usage, b""))
        self.assertEqual(run_to_file(["w:Parameter_fehlt_!!", "nl", "usage"]),
                         (0, b"Parameter_fehlt_!!\r\n" + usage, b""))

    def test_stop_codes(self):
        self.assertEqual(run_to_file(["w:a", "stop:7"]), (7, b"a", b""))
        self.assertEqual(run_to_file([]), (0, b"", b""))

    def test_error_stop_line(self):
        table = [
            (["err:101"], 101, b"Runtime error 101: disk write error\r\n"),
            (["err:5"], 5, b"Runtime error 005: input/output error\r\n"),
            (["w:kept", "err:150"], 150, b"keptRuntime error 150: device fault\r\n"),
            (["err:300"], 44, b"Runtime error 300: input/output error\r\n"),
        ]
        for words, code, output in table:
            self.assertEqual(run_to_file(words), (code, output, b""), words)

    def test_arithmetic_faults(self):
        table = [
            ("div0", 200, b"Runtime error 200: division by zero\r\n"),
            ("overflow", 205, b"Runtime error 205: floating point overflow\r\n"),
            ("exp89", 205, b"Runtime error 205: floating point overflow\r\n"),
            ("ln0", 207, b"Runtime error 207: invalid floating point operation\r\n"),
            ("sqrtneg", 207, b"Runtime error 207: invalid floating point operation\r\n"),
        ]
        for word, code, output in table:
            self.assertEqual(run_to_file(["w:before", word, "w:after", "nl"]),
                             (code, b"before" + output, b""), word)


class Words(unittest.TestCase):
    def test_words_from_arguments_and_word_0(self):
        code, data, _ = run_to_file(["words", "a b", "\tc", ""])
        path = os.path.realpath(PROBE).encode()
        self.assertEqual(code, 0)
        self.assertEqual(data, b"0 [" + path + b"]\r\n1 [words]\r\n2 [a]\r\n3 [b]\r\n"
                               b"4 [c]\r\n5 []\r\n")


def main():
    global PROBE
    parser = argparse.ArgumentParser()
    parser.add_argument("--probe", required=True)
    emulator.add_option(parser)
    args, rest = parser.parse_known_args()
    PROBE = os.path.abspath(args.probe)
    emulator.use(args.emulator)
    emulator.unittest_main([sys.argv[0]] + rest)


if __name__ == "__main__":
    main()
