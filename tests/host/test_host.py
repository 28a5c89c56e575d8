#!/usr/bin/env python3
"""End-to-end tests of vantor-host, the stand-in for the packet-radio host:
it runs "//NAME words" against the programs beside it, appends the three
trailer words, relays the output unchanged and passes the exit code on.

  test_host.py --host build/bin/vantor-host [--version 1.2.0]
               [--program Dipol=build/bin/Dipol ...]

A program named with --program must be present; the tests of programs not
named are skipped when their file is missing from the host's folder.
"""

import argparse
import os
import shutil
import stat
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))),
                                "support"))
from common import TRAILER  # noqa: E402
import emulator  # noqa: E402

HOST = None
VERSION = None  # the release the build names, from --version
REQUIRED = {}  # program name -> path, from --program


def run(command, typed=None, timeout=10):
    """Runs command (through a cross build's emulator, where there is one);
    a run that starts another program there is skipped."""
    done, started = emulator.run(command, input=typed, stdout=subprocess.PIPE,
                                 stderr=subprocess.PIPE, timeout=timeout,
                                 stdin=None if typed is not None else subprocess.DEVNULL)
    if started and emulator.starts_blocked():
        raise unittest.SkipTest("under %s: %s (started %s)"
                                % (emulator.name(), emulator.START_SKIP_REASON, started[0]))
    return done.returncode, done.stdout, done.stderr


def host(*arguments, host_path=None, typed=None):
    return run([host_path or HOST] + list(arguments), typed)


def program_path(test, name):
    """The program beside the host; skips the test if it is absent and was
    not named as required."""
    path = os.path.join(os.path.dirname(os.path.abspath(HOST)), name)
    if name in REQUIRED:
        test.assertTrue(os.path.samefile(path, REQUIRED[name]),
                        "%s is not built beside the host" % name)
    elif not os.access(path, os.X_OK):
        test.skipTest("%s is not built" % name)
    return path


class DipolThroughTheHost(unittest.TestCase):
    def setUp(self):
        self.dipol = program_path(self, "Dipol")

    def direct(self, *words):
        return run([self.dipol] + list(words))

    def test_report_equals_the_direct_run_with_the_trailer(self):
        code, out, err = host("//Dipol 3.75 2.4")
        self.assertEqual((code, out, err), self.direct("3.75", "2.4", *TRAILER))
        self.assertTrue(out.startswith(b"Berechnung des Halbwellen-Dipols:\r\n"))
        self.assertIn(b"Dipollaenge..............:     38.980 Meter\r\n", out)

    def test_the_name_is_found_in_any_case(self):
        expected = self.direct("3.75", "2.4", *TRAILER)
        for name in ("//dipol", "//DIPOL", "//dIpOl"):
            self.assertEqual(host(name + " 3.75 2.4"), expected, name)

    def test_the_line_may_come_as_several_arguments(self):
        self.assertEqual(host("//Dipol", "-3.75", "-2.4"),
                         self.direct("-3.75", "-2.4", *TRAILER))

    def test_one_user_word_plus_the_trailer_is_one_word_short(self):
        code, out, err = host("//Dipol 3.75")
        self.assertEqual((code, err), (0, b""))
        self.assertTrue(out.startswith(b"Parameter fehlt !!\r\nAUFRUF: //Dipol FREQ DD\r\n"))

    def test_trailer_options_reach_the_program(self):
        self.assertEqual(
            host("--privilege", "3", "--host-call=DB0XYZ", "--caller", "DL9ZZZ",
                 "//Dipol 28.5 1.5"),
            self.direct("28.5", "1.5", "3", "DB0XYZ", "DL9ZZZ"))

    def test_the_exit_code_of_a_refused_write_is_relayed(self):
        # /dev/full refuses every write with ENOSPC, which the frame's stop
        # returns as its exit code.
        emulator.skip_if_it_starts(self)
        with open("/dev/full", "wb") as full:
            done = subprocess.run(emulator.command([HOST, "//Dipol 3.75 2.4"]), stdin=subprocess.DEVNULL,
                                  stdout=full, stderr=subprocess.PIPE, timeout=10)
        self.assertEqual((done.returncode, done.stderr), (28, b""))

    def test_inputs_without_a_result_are_answered_with_exit_code_0(self):
        code, out, err = host("//Dipol 0 2.4")
        self.assertEqual((code, err), (0, b""))
        self.assertTrue(out.startswith(b"FEHLER: Fuer diese Werte gibt es kein Ergebnis !!\r\n"
                                       b"AUFRUF: //Dipol FREQ DD\r\n"), out)


class Refusals(unittest.TestCase):
    def assertRefused(self, result, code, message):
        self.assertEqual(result[0], code)
        self.assertEqual(result[1], b"", "nothing on standard output")
        self.assertTrue(result[2].startswith(b"vantor-host: "), result[2])
        self.assertIn(message, result[2])

    def test_an_unknown_name_is_refused(self):
        self.assertRefused(host("//Nonesuch 1 2"), 127, b"no program \"Nonesuch\"")

    def test_the_host_does_not_offer_itself(self):
        self.assertRefused(host("//vantor-host //Dipol 1 2"), 127, b"no program")

    def test_a_line_without_the_slashes_is_refused(self):
        self.assertRefused(host("Dipol 3.75 2.4"), 2, b"begins with //")
        self.assertRefused(host("/Dipol 3.75 2.4"), 2, b"begins with //")

    def test_slashes_without_a_name_are_refused(self):
        self.assertRefused(host("// Dipol 3.75 2.4"), 2, b"no program name")

    def test_an_empty_line_is_refused(self):
        self.assertRefused(host(), 2, b"no command line")
        self.assertRefused(host(" \t "), 2, b"no command line")

    def test_bad_options_are_refused(self):
        self.assertRefused(host("--colour", "//Dipol 1 2"), 2, b"unknown option --colour")
        self.assertRefused(host("--caller"), 2, b"needs a word")
        self.assertRefused(host("--caller", "DL1 ABC", "//Dipol 1 2"), 2, b"exactly one word")
        self.assertRefused(host("--privilege=", "//Dipol 1 2"), 2, b"exactly one word")

    def test_what_does_not_fit_is_refused_not_cut(self):
        # A line of 255 bytes is a command line of the link; one byte more,
        # in one argument or over several, would have to be cut into a
        # different call. A trailer word takes 32 bytes.
        longest = "//Nonesuch " + "x" * (255 - len("//Nonesuch "))
        self.assertRefused(host(longest), 127, b"no program \"Nonesuch\"")
        cases = [
            ((longest + "y",), b"longer than 255 bytes"),
            ((longest[:200], "y" * 55), b"longer than 255 bytes"),
            (("--caller", "D" * 33, "//Dipol 1 2"), b"--caller takes a word of at most 32 bytes"),
            (("--host-call=" + "D" * 33, "//Dipol 1 2"), b"--host-call takes a word of at most 32 bytes"),
        ]
        for arguments, message in cases:
            with self.subTest(arguments=[a[:20] for a in arguments]):
                self.assertRefused(host(*arguments), 2, message)
        self.assertEqual(host("--caller", "D" * 32, longest[:200], "y" * 54)[0], 127)

    def test_help(self):
        code, out, err = host("--help")
        self.assertEqual((code, err), (0, b""))
        self.assertTrue(out.startswith(b"usage: vantor-host"))


class Version(unittest.TestCase):
    def test_version_names_the_release_and_starts_nothing(self):
        if VERSION is None:
            self.skipTest("no --version given to the test")
        expected = ("vantor-host (Vantor tools) %s\n" % VERSION).encode()
        for arguments in (["--version"], ["--caller", "DK9XY", "--version", "//Dipol 3.75 2.4"]):
            self.assertEqual(host(*arguments), (0, expected, b""), arguments)

    def test_version_after_the_line_is_a_word_of_the_line(self):
        code, out, err = host("//Nothere", "--version")
        self.assertEqual((code, out), (127, b""))


class ProgramFolder(unittest.TestCase):
    """A copy of the host in a folder of its own, beside a script that shows
    the words it gets, so that the words and the lookup can be seen."""

    SHOW_WORDS = ("#!/bin/sh\n"
                  "for word in \"$@\"; do printf '[%s]\\n' \"$word\"; done\n"
                  "read -r line && echo \"read [$line]\"\n"
                  "case \"$1\" in exit=*) exit \"${1#exit=}\";; esac\n")

    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="host-")
        self.addCleanup(shutil.rmtree, self.folder)
        self.host = os.path.join(self.folder, "vantor-host")
        shutil.copy2(HOST, self.host)
        self.script("Dipol", self.SHOW_WORDS)
        self.script("Kreis", "not a program\n", executable=False)
        os.mkdir(os.path.join(self.folder, "RUN"))
        self.script("Show", self.SHOW_WORDS)
        self.script(".Hidden", self.SHOW_WORDS)

    def script(self, name, text, executable=True):
        path = os.path.join(self.folder, name)
        with open(path, "w") as handle:
            handle.write(text)
        mode = stat.S_IRUSR | stat.S_IWUSR | (stat.S_IXUSR if executable else 0)
        os.chmod(path, mode)

    def test_user_words_then_the_default_trailer(self):
        self.assertEqual(host("//dipol  a\tb   c", host_path=self.host),
                         (0, b"[a]\n[b]\n[c]\n[7]\n[DB0VTR]\n[DL1ABC]\n", b""))

    def test_the_trailer_options_set_the_three_words(self):
        self.assertEqual(
            host("--privilege=2", "--host-call", "DB0ABC", "--caller=DK9XY", "//Dipol",
                 host_path=self.host),
            (0, b"[2]\n[DB0ABC]\n[DK9XY]\n", b""))

    def test_words_after_a_double_dash_are_the_line(self):
        self.assertEqual(host("--", "//Dipol", "--caller", host_path=self.host),
                         (0, b"[--caller]\n[7]\n[DB0VTR]\n[DL1ABC]\n", b""))

    def test_the_program_gets_nothing_to_read(self):
        self.assertEqual(host("//Dipol", host_path=self.host, typed=b"typed\n"),
                         (0, b"[7]\n[DB0VTR]\n[DL1ABC]\n", b""))

    def test_the_exit_code_is_passed_on(self):
        self.assertEqual(host("//Dipol exit=42", host_path=self.host)[0], 42)

    def test_only_the_projects_executable_programs_are_offered(self):
        for name in ("Kreis", "RUN", "Show", ".Hidden", "vantor-host"):
            code, out, err = host("//" + name, host_path=self.host)
            self.assertEqual((code, out), (127, b""), name)
            self.assertIn(b"programs: Dipol\n", err, name)


class OtherPrograms(unittest.TestCase):
    """Kreis and RUN reach the programs the same way, when they are built."""

    def test_kreis(self):
        kreis = program_path(self, "Kreis")
        self.assertEqual(host("//kreis 100 x 10"), run([kreis, "100", "x", "10"] + TRAILER))

    def test_run_with_the_trailer_alone(self):
        launcher = program_path(self, "RUN")
        self.assertEqual(host("--caller", "DK9XY", "//run"),
                         run([launcher, "7", "DB0VTR", "DK9XY"]))


def main():
    global HOST, VERSION
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--host", required=True)
    parser.add_argument("--version", help="the release vantor-host --version must name")
    parser.add_argument("--program", action="append", default=[], metavar="NAME=PATH")
    emulator.add_option(parser)
    args, rest = parser.parse_known_args()
    HOST = os.path.abspath(args.host)
    VERSION = args.version
    for item in args.program:
        name, _, path = item.partition("=")
        REQUIRED[name] = path
    emulator.use(args.emulator)
    emulator.unittest_main([sys.argv[0]] + rest)


if __name__ == "__main__":
    main()
