#!/usr/bin/env python3
"""Random command tails run as processes: a few thousand per program, made
from a fixed seed out of blanks, tabs and other control bytes between
words of digits, signs, points, e and E, "$", letters, punctuation and
bytes above 127, with 0 to 12 words, grouped into arguments at random.

Every run must end by itself within a second, end with exit code 0 (the
calculators answer the arithmetic faults of their formulas with a message),
write nothing to standard error, and write only complete CR LF lines made
of printable ASCII and bytes of its own words. Beyond that the output must
fit the word count: the usage text, a message and the usage text, or a
report whose lines match the program's report in everything but the
numbers; RUN's output is known exactly.

  smoke_random_tails.py --dipol build/bin/Dipol --kreis build/bin/Kreis \\
      --run build/bin/RUN --child build/tests/launcher_child [--cases 3000]
      [--seed 1994] [--jobs 2] [--timeout 1]

Prints the number of cases tried per program, the outcomes and the time."""

import argparse
import collections
import concurrent.futures
import os
import random
import re
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import fault_support as fs  # noqa: E402

os.environ.pop("KID_MARK", None)

SEPARATORS = b" \t" + bytes(range(1, 33))
WORD_BYTES = bytes(range(33, 256))
NUMBER_BYTES = b"0123456789+-.eE$"
ODD_WORDS = [b"x", b"0", b".", b"-.", b"-0", b"1e38", b"2e38", b"1e-39", b"0e39", b"5e$10",
                 b"1e-64", b"1" * 45, b"3,75", b"100MHz", b"1e5x", b"1.5.5", b"e", b"$", b"+"]
NO_RESULT = b"FEHLER: Fuer diese Werte gibt es kein Ergebnis !!\r\n"


# ---- Making tails --------------------------------------------------------------

def digits(rng, low, high, alphabet=b"0123456789"):
    return bytes(rng.choice(alphabet) for _ in range(rng.randint(low, high)))


def number_word(rng):
    """A word that often is a number: sign, digits, point, exponent."""
    word = rng.choice([b"", b"", b"+", b"-"]) + digits(rng, 0, 5)
    if rng.random() < 0.6:
        word += b"." + digits(rng, 0, 4)
    if rng.random() < 0.3:
        word += rng.choice([b"e", b"E"]) + rng.choice([b"", b"+", b"-"])
        word += b"$" + digits(rng, 1, 2, b"0123456789abcdefABCDEF") if rng.random() < 0.3 else digits(rng, 0, 3)
    return word or b"0"


def random_word(rng):
    choice = rng.random()
    if choice < 0.55:
        return number_word(rng)
    if choice < 0.7:
        return rng.choice(ODD_WORDS)
    alphabet = NUMBER_BYTES if choice < 0.8 else WORD_BYTES
    return digits(rng, 1, 10, alphabet)


def separator_run(rng):
    if rng.random() < 0.7:
        return b" "
    return bytes(rng.choice(SEPARATORS) for _ in range(rng.randint(1, 4)))


def make_tail(rng, program):
    """A list of arguments holding 0 to 12 words."""
    count = rng.randint(0, 12)
    words = [random_word(rng) for _ in range(count)]
    if program == "RUN" and words and rng.random() < 0.5:
        words[0] = b"kid"
    argv = []
    for word in words:
        if not argv or rng.random() < 0.7:
            argv.append(b"")
        else:
            argv[-1] += separator_run(rng)
        argv[-1] += word
    for i in range(len(argv)):
        if rng.random() < 0.15:
            argv[i] = separator_run(rng) + argv[i]
        if rng.random() < 0.15:
            argv[i] += separator_run(rng)
    if rng.random() < 0.05:
        argv.insert(rng.randint(0, len(argv)), rng.choice([b"", separator_run(rng)]))
    return argv


def words_of(argv):
    """The words as the frame splits them: runs of bytes above 32."""
    return [w for piece in argv for w in re.split(rb"[\x00-\x20]+", piece) if w]


# ---- What the output may be -------------------------------------------------

def mask(line):
    """A report line with its numbers replaced, for comparing the form."""
    return re.sub(rb" *-?\d+\.\d{3}", b"#", line)


def lines_of(output):
    return output.split(b"\r\n")[:-1]


class Oracle:
    def __init__(self):
        self.usage = {p: fs.block(t, "usage") for p, t in (("Dipol", "dipol.cases"),
                                                           ("Kreis", "kreis.cases"),
                                                           ("RUN", "run.cases"))}
        self.report = {
            "Dipol": [mask(l) for l in lines_of(fs.case("dipol.cases", "report_3_75_2_4").expected)],
            "Kreis": [mask(l) for l in lines_of(fs.case("kreis.cases", "report_100_x_10").expected)],
        }
        self.messages = {
            "Dipol": [b"FEHLER, Parameter enthaelt Buchstaben !!\r\n", NO_RESULT],
            "Kreis": [b"FEHLER: Es kann immer nur ein Wert errechnet werden !!\r\n", NO_RESULT],
        }

    def calculator(self, program, words, code, output):
        """The kind of the output (for the tally), or raises AssertionError."""
        count = len(words)
        usage = self.usage[program]
        usage_below, computes_from = (4, 5) if program == "Dipol" else (3, 6)
        missing = b"Parameter fehlt !!\r\n" + usage
        if count < usage_below:
            assert (code, output) == (0, usage), "not the bare usage text"
            return "usage"
        if count < computes_from:
            assert (code, output) == (0, missing), "not the missing-parameter message"
            return "missing parameter"
        for message in self.messages[program]:
            if output == message + usage:
                assert code == 0, "exit code %d after a message" % code
                return "no result" if message == NO_RESULT else "letters or two unknowns"
        lines = lines_of(output)
        assert code == 0, "exit code %d" % code
        assert [mask(l) for l in lines] == self.report[program], "not a report"
        return "report"

    def launcher(self, words, code, output):
        count = len(words)
        assert code == 0, "exit code %d" % code
        if count == 0:
            assert output == self.usage["RUN"], "not the usage text"
            return "usage"
        if count == 3:
            assert output == (b"Hey " + words[2][:255] + b", missing Program-Name !!\r\n"
                              b"Type: //RUN PROGNAME [PARAS]\r\n"), "not the missing-name lines"
            return "missing name"
        if words[0] == b"kid":
            text = b"".join(b" " + w for w in words[1:count - 3])[:255]
            child = b"kid progs/kid.exe\r\n" + b"".join(
                b"%d [%s]\r\n" % (i, w) for i, w in enumerate(text.split(b" ")[1:], 1) if w)
            child += b"env KID_MARK unset\r\n"
            assert output == child + fs.run_result_block(0), "not the started child's run"
            return "started"
        assert output == fs.run_result_block(2), "not the failed start"
        return "not started"


def check_common(words, code, output, errors, allowed_codes):
    assert errors == b"", "wrote to standard error: %r" % errors[:100]
    assert code in allowed_codes, "exit code %d" % code
    assert output == b"" or output.endswith(b"\r\n"), "the output ends inside a line"
    own = set(b"".join(words))
    for line in lines_of(output):
        assert b"\r" not in line and b"\n" not in line, "a lone CR or LF in %r" % line
        for byte in line:
            assert 32 <= byte <= 126 or byte in own, "byte %d in %r" % (byte, line)


# ---- Running --------------------------------------------------------------------

def run_one(command, cwd, timeout):
    begin = time.monotonic()
    try:
        done = subprocess.run(fs.command(command), stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, cwd=cwd, timeout=timeout)
    except subprocess.TimeoutExpired:
        return None, b"", b"", time.monotonic() - begin
    return done.returncode, done.stdout, done.stderr, time.monotonic() - begin


def smoke(program, count, seed, jobs, timeout, launcher_folder=None):
    """Runs count random tails; returns (tally, failures, slowest run)."""
    rng = random.Random("%s-%d" % (program, seed))
    tails = [make_tail(rng, program) for _ in range(count)]
    oracle = Oracle()
    if program == "RUN":
        executable, cwd = launcher_folder.program, launcher_folder.folder
    else:
        executable, cwd = fs.PROGRAMS[program], None
    tally = collections.Counter()
    failures = []
    slowest = 0.0
    with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
        results = pool.map(lambda argv: run_one([os.fsencode(executable)] + argv, cwd, timeout), tails)
        for argv, (code, output, errors, seconds) in zip(tails, results):
            slowest = max(slowest, seconds)
            words = words_of(argv)
            try:
                assert code is not None, "did not end within %s s" % timeout
                if program == "RUN":
                    check_common(words, code, output, errors, {0})
                    tally[oracle.launcher(words, code, output)] += 1
                else:
                    check_common(words, code, output, errors, {0})
                    tally[oracle.calculator(program, words, code, output)] += 1
            except AssertionError as problem:
                failures.append((argv, code, output[-200:], str(problem)))
    return tally, failures, slowest


def main():
    rest = fs.parse_program_arguments(__doc__.split("\n\n")[0])
    parser = argparse.ArgumentParser()
    parser.add_argument("--cases", type=int, default=3000, help="tails per program")
    parser.add_argument("--seed", type=int, default=1994)
    parser.add_argument("--jobs", type=int, default=2)
    parser.add_argument("--timeout", type=float, default=1.0, help="seconds a run may take")
    args = parser.parse_args(rest)

    begin = time.monotonic()
    failed = skipped = 0
    with fs.LauncherFolder() as launcher:
        os.remove(launcher.path("progs/mark.exe"))  # kid.exe is the one program there
        for program in ("Dipol", "Kreis", "RUN"):
            if program == "RUN" and fs.emulator.starts_blocked():
                # Nearly every tail makes RUN start a program.
                print("RUN: skipped under %s: %s" % (fs.emulator.name(), fs.emulator.START_SKIP_REASON))
                skipped += 1
                continue
            start = time.monotonic()
            tally, failures, slowest = smoke(program, args.cases, args.seed, args.jobs,
                                             args.timeout, launcher)
            print("%s: %d cases tried in %.1f s (slowest run %.3f s), %d failed; %s" % (
                program, args.cases, time.monotonic() - start, slowest, len(failures),
                ", ".join("%s %d" % item for item in sorted(tally.items()))))
            for argv, code, tail, problem in failures[:10]:
                print("  FAIL %s: argv %r, exit %r, output ends %r" % (problem, argv, code, tail))
            failed += len(failures)
    print("all: %d cases in %.1f s, %d failed" % ((3 - skipped) * args.cases,
                                                  time.monotonic() - begin, failed))
    fs.tally.print_tally((3 - skipped) * args.cases - failed, failed, skipped * args.cases)
    return 1 if failed else fs.emulator.SKIP if skipped else 0


if __name__ == "__main__":
    sys.exit(main())
