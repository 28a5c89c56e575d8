#!/usr/bin/env python3
"""Ctrl-C in the middle of a console write, as a real kernel meets it and
DOSBox never does, played by HOOK.EXE (mode K): standard output looks like
the console in cooked mode, and Ctrl-C is pressed during write n after its
first k bytes. A kernel that looks for Ctrl-C between the bytes of a cooked
write (FreeDOS) writes those k bytes, raises int 23h and, when the handler
returns, writes the whole call again, so the k bytes would arrive twice.
The programs write to a character device in raw mode, where DOS does not
look, and look for Ctrl-C themselves once the bytes are out. For every n
and every k from 0 to the length of write n the run ends with 255, and
everything written up to and with write n arrives, nothing lost and
nothing twice; the console is cooked again at the end and whenever RUN
starts a program (HOOK ends with 246 otherwise).

  test_dos_break_mid_write.py --exe-dir build/dos --test-exe-dir build/dos/tests
"""

import argparse
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import dosbox_runner as dr  # noqa: E402

TRAILER = ["2", "DL1ABC", "Hans"]
INTERRUPTED = 255


class Scenario:
    """A program run with its words and files; others_writes are the numbers
    of the writes that a program RUN starts makes, which no case aims at."""

    def __init__(self, label, program, words, files=(), others_writes=()):
        self.label = label
        self.program = program
        self.words = words
        self.files = list(files)
        self.others_writes = set(others_writes)

    def plain(self):
        return dr.DosCase(self.label, self.program, dr.tail_from_words(self.words), None, 0,
                          files=self.files, placement="copy")

    def hooked(self, exe_dir, label, mode, number, expected, exit_code):
        with open(os.path.join(exe_dir, self.program + ".EXE"), "rb") as handle:
            files = self.files + [(self.program + ".EXE", handle.read())]
        words = [mode, number, self.program + ".EXE"] + self.words
        return dr.DosCase("%s: %s" % (self.label, label), "HOOK", dr.tail_from_words(words),
                          expected, exit_code, files=files)


def scenarios(test_exe_dir):
    with open(os.path.join(test_exe_dir, "KID.EXE"), "rb") as handle:
        kid = handle.read()
    return [
        Scenario("Dipol report", "DIPOL", ["3.75", "2.4"] + TRAILER),
        Scenario("Kreis usage", "KREIS", []),
        # RUN hands over its empty line and its banner before the start; the
        # quiet child's one write (of nothing) is the third.
        Scenario("RUN starting a quiet program", "RUN", ["kid", "quiet"] + TRAILER,
                 [("CONFIG.RUN", b"progs\r\nBye\r\n"), ("PROGS/KID.EXE", kid)],
                 others_writes=[3]),
    ]


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--exe-dir", required=True, help="DIPOL, KREIS and RUN")
    parser.add_argument("--test-exe-dir", required=True, help="HOOK and KID")
    parser.add_argument("--dosbox", default="dosbox")
    parser.add_argument("--keep")
    args = parser.parse_args()
    exe_dirs = [args.exe_dir, args.test_exe_dir]
    runs = scenarios(args.test_exe_dir)

    def run(cases):
        return dr.run_cases(cases, exe_dirs, dosbox=args.dosbox, keep=args.keep)

    # The plain run, and HOOK counting the writes with the console played
    # (a device gets one write per statement).
    first = []
    for scenario in runs:
        first += [scenario.plain(),
                  scenario.hooked(args.exe_dir, "counting writes to the console", "ND", "0",
                                  None, None)]
    try:
        results = run(first)
    except dr.DosboxMissing as missing:
        print("skipped: %s" % missing)
        return dr.SKIPPED
    counts = []
    for number, scenario in enumerate(runs):
        plain, counted = results[2 * number], results[2 * number + 1]
        writes = counted.exit_code
        if plain.ok and counted.ok and (counted.stdout != plain.stdout or not writes
                                        or writes >= 240):
            counted.ok = False
            counted.message = "exit code %r, output %r; the plain run wrote %r" % (
                writes, counted.stdout, plain.stdout)
        counts.append(writes)
    if not all(r.ok for r in results):
        return dr.report(results, "DOS Ctrl-C mid-write")

    # Ctrl-C before the first byte of each write: everything up to and with
    # that write, a longer piece of the plain output for each.
    def aimed(scenario, writes):
        return [n for n in range(1, writes + 1) if n not in scenario.others_writes]

    cases = []
    for scenario, writes in zip(runs, counts):
        for n in aimed(scenario, writes):
            cases.append(scenario.hooked(args.exe_dir, "Ctrl-C in write %d of %d before its "
                                         "first byte" % (n, writes), "K", "%d.0" % n,
                                         None, INTERRUPTED))
        cases.append(scenario.hooked(args.exe_dir, "no Ctrl-C", "K", "%d.0" % (writes + 1),
                                     None, 0))
    second = run(cases)
    results += second
    kept = {}
    at = 0
    for number, (scenario, writes) in enumerate(zip(runs, counts)):
        output = results[2 * number].stdout
        previous = b""
        for n in aimed(scenario, writes):
            result = second[at]
            at += 1
            got = result.stdout or b""
            if result.ok and not (output.startswith(got) and len(got) > len(previous)):
                result.ok = False
                result.message = "output %r is not a longer piece of %r than %r" % (
                    got, output, previous)
            kept[(scenario.label, n)] = (previous, got)
            previous = got
        last = second[at]
        at += 1
        if last.ok and last.stdout != output:
            last.ok = False
            last.message = "output %r, the plain run wrote %r" % (last.stdout, output)
    if not all(r.ok for r in second):
        return dr.report(results, "DOS Ctrl-C mid-write")

    # Then after every k bytes of each write, up to all of them: the same.
    cases = []
    for scenario, writes in zip(runs, counts):
        for n in aimed(scenario, writes):
            before, through = kept[(scenario.label, n)]
            for k in range(1, len(through) - len(before) + 1):
                cases.append(scenario.hooked(
                    args.exe_dir, "Ctrl-C in write %d of %d after %d of its %d bytes"
                    % (n, writes, k, len(through) - len(before)),
                    "K", "%d.%d" % (n, k), through, INTERRUPTED))
    results += run(cases)
    return dr.report(results, "DOS Ctrl-C mid-write")


if __name__ == "__main__":
    sys.exit(main())
