#!/usr/bin/env python3
"""Regression cases for faults the fault matrix and the random runs found,
each run as a process against the built programs:

- a run of 65536 or more separator bytes inside one argument hides every
  word behind it (the argument is taken as at most 65535 bytes);
- more than 65535 arguments: the words behind the first 65535 were dropped;
- a config.run that is a FIFO without a writer, or endless like
  /dev/zero, keeps RUN from ever ending;
- a launcher whose directory part, with "config.run", is longer than 255
  bytes read a file other than the one beside it (the path was cut; it now
  reports the file as missing and names its path whole);
- a programs directory holding a NUL byte starts a program other than the
  one the caller named (the path ends at the NUL).

  test_fault_regressions.py --dipol build/bin/Dipol --kreis build/bin/Kreis \\
      --run build/bin/RUN --child build/tests/launcher_child"""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import fault_support as fs  # noqa: E402
from fault_support import LauncherFolder, PROGRAMS, TRAILER  # noqa: E402

os.environ.pop("KID_MARK", None)


def run(command, cwd=None, timeout=10):
    """(exit code, output, errors) with standard output a pipe; through the
    emulator where there is one, where a run that starts a program is skipped."""
    done, started = fs.emulator.run(command, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                    stderr=subprocess.PIPE, cwd=cwd, timeout=timeout)
    fs.skip_started(started)
    return done.returncode, done.stdout, done.stderr


def kid_lines(words):
    return (b"kid progs/kid.exe\r\n" + b"".join(b"%d [%s]\r\n" % (i, w) for i, w in enumerate(words, 1))
            + b"env KID_MARK unset\r\n")


def failure_lines(path):
    return b"Internal Error !!!\r\nFile <" + path + b"> no found !!\r\n"


class LongSeparatorRuns(unittest.TestCase):
    """Any number of separator bytes counts as one separator, also 65536 of
    them inside one argument."""

    def test_words_behind_a_long_run_of_blanks_count(self):
        wide = " " * 65536
        table = [
            ("Dipol", [wide + "3.75", "2.4"] + TRAILER, ["3.75", "2.4"] + TRAILER),
            ("Dipol", ["3.75", "2.4", "7", "DB0VTR", "\t" * 70000 + "DL1ABC"], ["3.75", "2.4"] + TRAILER),
            ("Kreis", ["100", "x", wide + "10"] + TRAILER, ["100", "x", "10"] + TRAILER),
        ]
        for program, argv, same_as in table:
            with self.subTest(program=program, argv=[a[-12:] for a in argv]):
                self.assertEqual(run([PROGRAMS[program]] + argv), run([PROGRAMS[program]] + same_as))

    def test_run_passes_the_words_behind_a_long_run_of_blanks(self):
        with LauncherFolder() as launcher:
            got = run([launcher.program, "kid", "a" + " " * 65536 + "b", "2", "DL1ABC", "Hans"],
                      launcher.folder)
        self.assertEqual(got, (0, kid_lines([b"a", b"b"]) + fs.run_result_block(0), b""))


class ManyArguments(unittest.TestCase):
    """More than 65535 arguments: the words behind the first 65535 count
    too (empty arguments hold no word, so 70000 of them in front leave the
    words to read at the end)."""

    def test_the_words_behind_70000_empty_arguments_count(self):
        empty = [""] * 70000
        table = [
            ("Dipol", ["3.75", "2.4"] + TRAILER),
            ("Kreis", ["100", "x", "10"] + TRAILER),
        ]
        for program, words in table:
            with self.subTest(program=program):
                self.assertEqual(run([PROGRAMS[program]] + empty + words),
                                 run([PROGRAMS[program]] + words))

    def test_run_starts_the_program_named_behind_them(self):
        with LauncherFolder() as launcher:
            got = run([launcher.program] + [""] * 70000 + ["kid", "a", "2", "DL1ABC", "Hans"],
                      launcher.folder)
        self.assertEqual(got, (0, kid_lines([b"a"]) + fs.run_result_block(0), b""))


class UnusualConfigurationFiles(unittest.TestCase):
    """config.run that is no plain file: RUN must still end by itself. Like
    a directory, such a file counts as one that cannot be opened."""

    def test_the_run_ends_by_itself(self):
        table = [
            ("a FIFO without a writer", lambda path: os.mkfifo(path)),
            ("a link to /dev/zero, endless and without a line end",
             lambda path: os.symlink("/dev/zero", path)),
        ]
        for label, make in table:
            with self.subTest(config=label), LauncherFolder(config=None) as launcher:
                make(launcher.path("config.run"))
                try:
                    got = run([launcher.program, "kid", "2", "DL1ABC", "Hans"], launcher.folder,
                              timeout=5)
                except subprocess.TimeoutExpired:
                    self.fail("RUN did not end within 5 s")
                expected = failure_lines(launcher.path("config.run").encode())
                self.assertEqual(got, (0, expected, b""))


class LongLauncherPaths(unittest.TestCase):
    """RUN reads config.run beside its own program file and no other file,
    however long the path of its folder: either it reads its own (the
    closing line "Mine") or it reports that it found none, naming the path
    whole; it never takes the planted file that a cut path would name."""

    def deep_folder(self, base, length):
        """A folder below base whose path is length bytes long."""
        path = base
        while len(path) < length:
            path = os.path.join(path, "d" * min(100, length - len(path) - 1))
        os.makedirs(path)
        return path

    def check(self, folder, planted):
        shutil.copy2(PROGRAMS["RUN"], os.path.join(folder, "RUN"))
        os.makedirs(os.path.join(folder, "progs"))
        shutil.copy2(PROGRAMS["child"], os.path.join(folder, "progs", "kid.exe"))
        with open(os.path.join(folder, "config.run"), "wb") as handle:
            handle.write(b"progs\r\nMine\r\n")
        with open(planted, "wb") as handle:
            handle.write(b"progs\r\nPlanted\r\n")
        code, output, errors = run([os.path.join(folder, "RUN"), "kid", "2", "DL1ABC", "Hans"], folder)
        self.assertEqual((code, errors), (0, b""))
        self.assertNotIn(b"Planted", output, "RUN read %s" % planted)
        own = kid_lines([]) + fs.run_result_block(0, b"Mine")
        if output != own:
            self.assertEqual(output, failure_lines(os.path.join(folder, "config.run").encode()))

    def test_a_program_path_longer_than_255_bytes(self):
        with tempfile.TemporaryDirectory() as base:
            parent = self.deep_folder(os.path.realpath(base), 200)
            folder = self.deep_folder(parent, 280)
            self.check(folder, os.path.join(parent, "config.run"))

    def test_a_directory_part_that_leaves_no_room_for_the_file_name(self):
        with tempfile.TemporaryDirectory() as base:
            folder = self.deep_folder(os.path.realpath(base), 245)  # 246 with the slash
            cut = "config.run"[:255 - (len(folder) + 1)]
            self.assertEqual(cut, "config.ru")
            self.check(folder, os.path.join(folder, cut))


class NulInTheProgramsDirectory(unittest.TestCase):
    """The target path is the programs directory, the separator, word 1 and
    ".exe"; a path that would reach the system shorter than that (at a NUL
    byte, as at a cut) names another file and is not started."""

    def test_word_1_decides_what_starts(self):
        with LauncherFolder(config=b"progs/kid.exe\0\r\nBye\r\n") as launcher:
            code, output, errors = run([launcher.program, "other", "2", "DL1ABC", "Hans"],
                                       launcher.folder)
        self.assertEqual((code, errors), (0, b""))
        self.assertNotIn(b"kid progs/kid.exe", output, "the child named in config.run started")
        self.assertRegex(output, re.compile(re.escape(fs.block("run.cases", "banner")) +
                                            rb"EXIT-Code: [1-9][0-9]* \*\*\*\r\n"
                                            rb"Program or Path not found, or not enough Memory!!\r\n"
                                            rb"\r\nBye\r\n\Z"))


def main():
    rest = fs.parse_program_arguments(__doc__.split("\n\n")[0])
    fs.emulator.unittest_main([sys.argv[0]] + rest)


if __name__ == "__main__":
    main()
