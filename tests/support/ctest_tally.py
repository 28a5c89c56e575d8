#!/usr/bin/env python3
"""Each test program's cases, passed, failed and skipped, from a ctest run's
JUnit file (ctest --output-junit, with the whole output kept):

  ctest_tally.py --title arm64 [--strict] [--show program_sizes] build/junit.xml

A runner's own line "tally: P passed, F failed, S skipped" (tests/support/
tally.py) gives its counts; GoogleTest's summary gives the unit tables',
"NAME: P passed, F failed" or unittest's summary those of the other
runners; any other test counts as one case by its ctest result. Skips that say
"native only" (tests/support/emulator.py: a test that no emulator can run)
are counted apart. --strict fails when any other case was skipped; --show
prints the whole output of the named tests (the size table, the system
calls).
"""

import argparse
import re
import sys
import xml.etree.ElementTree as ElementTree

TALLY = re.compile(r"^tally: (\d+) passed, (\d+) failed, (\d+) skipped$", re.M)
GTEST = re.compile(r"^\[  (PASSED|FAILED|SKIPPED)  \] (\d+) tests?", re.M)
# The summaries of the runners without a tally line: "X: 26 passed, 0
# failed", and unittest's "Ran 2 tests" with "OK (skipped=1)" or "FAILED (...)".
SUMMARY = re.compile(r"^[^\n]*: (\d+) passed, (\d+) failed(?:, (\d+) skipped)?", re.M)
UNITTEST_RAN = re.compile(r"^Ran (\d+) tests? in ", re.M)
UNITTEST_END = re.compile(r"^(OK|FAILED)(?: \((.*)\))?$", re.M)
NATIVE_ONLY = re.compile(r"(?i)skip.*native only")


def counts(case):
    """(passed, failed, skipped, native only, ctest's status) of one test."""
    status = case.get("status")
    out = case.find("system-out")
    text = out.text or "" if out is not None else ""
    native = len([line for line in text.splitlines() if NATIVE_ONLY.search(line)])
    found = TALLY.findall(text)
    if found:
        passed, failed, skipped = (int(n) for n in found[-1])
    elif GTEST.search(text):
        seen = {kind: int(n) for kind, n in GTEST.findall(text)}
        passed, failed, skipped = seen.get("PASSED", 0), seen.get("FAILED", 0), seen.get("SKIPPED", 0)
    elif SUMMARY.search(text):
        passed, failed, skipped = SUMMARY.findall(text)[-1]
        skipped = skipped or 0
    elif UNITTEST_RAN.search(text) and UNITTEST_END.search(text):
        ran = int(UNITTEST_RAN.findall(text)[-1])
        details = dict(item.split("=") for item in (UNITTEST_END.findall(text)[-1][1] or "").split(", ")
                       if "=" in item)
        failed = int(details.get("failures", 0)) + int(details.get("errors", 0))
        skipped = int(details.get("skipped", 0))
        passed = max(ran - failed - skipped, 0)
    else:
        passed, failed, skipped = (status == "run"), (status == "fail"), (status not in ("run", "fail"))
    if status == "fail" and not failed:
        failed = 1  # a crash or time-out after the tally
    return int(passed), int(failed), int(skipped), min(native, int(skipped)), status


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--title", required=True)
    parser.add_argument("--strict", action="store_true",
                        help="fail when a case other than a native-only one was skipped")
    parser.add_argument("--show", action="append", default=[], metavar="TEST")
    parser.add_argument("junit")
    args = parser.parse_args()

    cases = sorted(ElementTree.parse(args.junit).getroot().iter("testcase"),
                   key=lambda case: case.get("name"))
    for case in cases:
        if case.get("name") in args.show:
            out = case.find("system-out")
            print("== %s: %s" % (args.title, case.get("name")))
            for line in (out.text or "" if out is not None else "").splitlines():
                if not line.startswith("tally: "):
                    print("   " + line)
    print("== %s: cases of each test program" % args.title)
    print("   %-34s %7s %7s %8s  %s" % ("test", "passed", "failed", "skipped", "of them native only"))
    total = [0, 0, 0, 0]
    unexpected = []
    for case in cases:
        passed, failed, skipped, native, status = counts(case)
        for i, n in enumerate((passed, failed, skipped, native)):
            total[i] += n
        print("   %-34s %7d %7d %8d  %s" % (case.get("name"), passed, failed, skipped,
                                          native if native else ""))
        if skipped > native:
            unexpected.append(case.get("name"))
    print("   %-34s %7d %7d %8d  %s" % ("all", total[0], total[1], total[2], total[3]))
    if args.strict and unexpected:
        print("== %s: skipped, and not native only: %s" % (args.title, ", ".join(unexpected)))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
