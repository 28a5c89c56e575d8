#!/usr/bin/env python3
"""The check of vantor-node's format strings (check_format_strings.py):
it passes the sources as they stand, and it fails, naming the file, the
line and the fault, on a copy of them with one fault planted in each way
that a format can go wrong.

    test_format_strings.py --sources NODE_FOLDER
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "support"))
import tally  # noqa: E402

CHECK = os.path.join(HERE, "check_format_strings.py")

# (what is planted, file, lines appended to it, the report it must give,
# naming the planted line counted from 0)
PLANTED = [
    ("a conversion the formatter lacks", "session.cpp",
     ['void planted(char* out) { node::formatText(out, 8, "%u then %s", 1u, "x"); }'],
     'session.cpp:{0}: formatText: conversion %u is not one of'),
    ("a width", "journal.cpp",
     ['void planted(node::Ports& p) { node::sayf(p, "[%5d]", 1); }'],
     'journal.cpp:{0}: sayf: conversion %5d is not one of'),
    ("a precision in the second piece of a literal", "adapter.cpp",
     ['void planted(node::Ports& p, const node::Settings& s) {',
      '  node::logf(p, s, false, "fine %s "',
      '             "then %.3s", "a", "b");', '}'],
     'adapter.cpp:{2}: logf: conversion %.3s is not one of'),
    ("a format that is not a literal", "fbb_form.cpp",
     ['void planted(node::Ports& p, const char* text) { node::sayf(p, text); }'],
     'fbb_form.cpp:{0}: sayf: the format is not a string literal: text'),
    ("a new formatting function's call", "words.cpp",
     ['void shout(const char* format, ...) __attribute__((format(printf, 1, 2)));',
      'void planted() { shout("%x", 1u); }'],
     'words.cpp:{1}: shout: conversion %x is not one of'),
]


class FormatStrings(unittest.TestCase):
    def run_check(self, folder):
        return subprocess.run([sys.executable, CHECK, folder], stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT, text=True, timeout=60)

    def test_the_sources_pass(self):
        result = self.run_check(ARGS.sources)
        self.assertEqual(result.returncode, 0, result.stdout)
        self.assertRegex(result.stdout, r"\b[1-9]\d* formats of .*formatText.* checked, 0 faults")

    def test_each_planted_fault_is_named(self):
        for what, name, lines, report in PLANTED:
            with self.subTest(what), tempfile.TemporaryDirectory() as root:
                folder = os.path.join(root, "node")
                shutil.copytree(ARGS.sources, folder)
                path = os.path.join(folder, name)
                with open(path, encoding="utf-8") as stream:
                    before = stream.read()
                if not before.endswith("\n"):
                    before += "\n"
                first = before.count("\n") + 1
                numbers = [first + i for i in range(len(lines))]
                with open(path, "w", encoding="utf-8") as stream:
                    stream.write(before + "\n".join(lines) + "\n")
                result = self.run_check(folder)
                self.assertEqual(result.returncode, 1, result.stdout)
                self.assertIn(report.format(*numbers), result.stdout)
                self.assertIn(" 1 faults", result.stdout)


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--sources", required=True)
    ARGS, rest = parser.parse_known_args()
    result = tally.run_unittests([sys.argv[0]] + rest)
    return 0 if result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
