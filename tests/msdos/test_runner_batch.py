#!/usr/bin/env python3
"""Checks the batch file that dosbox_runner writes, without DOSBox: the line
that runs a case's program holds the program, the case's tail byte for byte
and then the redirection, with no blank in front of the ">". A DOS shell
passes what stands before a redirection on in the command tail; DOSBox's
drops the blank there, FreeDOS's keeps it, so a blank would make the tail a
program sees depend on the shell.

  test_runner_batch.py
"""

import os
import shutil
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import dosbox_runner as dr  # noqa: E402


class BatchLines(unittest.TestCase):
    def batch_for(self, cases):
        """The lines of TESTS.BAT for the cases; a program that does nothing
        stands in for DOSBox."""
        with tempfile.TemporaryDirectory() as root:
            exe_dir = os.path.join(root, "exe")
            os.makedirs(exe_dir)
            with open(os.path.join(exe_dir, "PROG.EXE"), "wb") as handle:
                handle.write(b"MZ")
            keep = os.path.join(root, "keep")
            dr.run_cases(cases, exe_dir, dosbox=shutil.which("true"), keep=keep)
            with open(os.path.join(keep, "drive", "TESTS.BAT"), "rb") as handle:
                return handle.read().split(b"\r\n")

    def test_no_blank_before_a_redirection_of_a_program(self):
        tail = b" 3.75\t2.4 x"
        table = [
            ("file", dict(), b"\\BIN\\PROG.EXE" + tail + b">\\OUT\\O001.TXT"),
            ("nul", dict(redirect="nul"), b"\\BIN\\PROG.EXE" + tail + b">NUL"),
            ("console", dict(redirect="console"), b"\\BIN\\PROG.EXE" + tail),
            ("full disk", dict(free_bytes=1024), b"\\BIN\\PROG.EXE" + tail + b">D:\\OUT.TXT"),
            ("copy", dict(placement="copy"), b"\\C001\\PROG.EXE" + tail + b">\\OUT\\O001.TXT"),
        ]
        for label, options, wanted in table:
            with self.subTest(redirect=label):
                lines = self.batch_for([dr.DosCase(label, "PROG", tail, b"", 0, **options)])
                runs = [line for line in lines if b"PROG.EXE" in line]
                self.assertEqual(runs, [wanted])

    def test_no_tail(self):
        lines = self.batch_for([dr.DosCase("no tail", "PROG", b"", b"", 0)])
        runs = [line for line in lines if b"PROG.EXE" in line]
        self.assertEqual(runs, [b"\\BIN\\PROG.EXE>\\OUT\\O001.TXT"])


if __name__ == "__main__":
    unittest.main(verbosity=2)
