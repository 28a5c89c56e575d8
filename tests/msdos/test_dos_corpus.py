#!/usr/bin/env python3
"""The MS-DOS programs that compute real numbers against the POSIX ones on
a seeded random corpus of calls (the calls of tests/x87/compare_builds.py:
everyday decimals, long digit strings, exponents out to the limits of the
real type, zeros, signs, marks of Kreis's unknown; a program without call
maker of its own gets the word shapes of its case table): the same output,
byte for byte, and the same exit code, the MS-DOS programs computing in
their soft double routines and the POSIX ones on the hardware.

  test_dos_corpus.py --exe-dir build/dos
                     --program Dipol=build/bin/Dipol --cases Dipol=tests/cases/dipol.cases
                     [--program ... --cases ...] [--calls 300] [--seed 1987]
"""

import argparse
import os
import random
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "x87"))
import compare_builds  # noqa: E402
import dosbox_runner as dr  # noqa: E402

TAIL_LIMIT = 126  # the longest command tail DOS hands over


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--exe-dir", required=True, help="the folder of the MS-DOS programs")
    parser.add_argument("--program", action="append", required=True,
                        help="NAME=PATH of a POSIX program (repeatable)")
    parser.add_argument("--cases", action="append", required=True,
                        help="NAME=TABLE: the program's case table (repeatable)")
    parser.add_argument("--calls", type=int, default=300, help="calls per program")
    parser.add_argument("--seed", type=int, default=1987)
    parser.add_argument("--dosbox", default="dosbox")
    args = parser.parse_args()

    rng = random.Random(args.seed)
    paths = dict(entry.partition("=")[::2] for entry in args.program)
    cases = []
    for name, make in compare_builds.call_makers(args.cases):
        path = paths[name]
        made = 0
        while made < args.calls:
            call = make(rng)
            tail = dr.tail_from_words(call[1:])
            if len(tail) > TAIL_LIMIT:
                continue
            done = subprocess.run([path] + call[1:], stdin=subprocess.DEVNULL,
                                  stdout=subprocess.PIPE, timeout=10)
            label = "%s %s" % (name, b" ".join(call[1:]).decode("latin-1"))
            cases.append(dr.DosCase(label, name.upper(), tail, done.stdout, done.returncode))
            made += 1
    try:
        results = dr.run_cases(cases, args.exe_dir, dosbox=args.dosbox)
    except dr.DosboxMissing as missing:
        print("skipped: %s" % missing)
        return dr.SKIPPED
    return dr.report(results, "corpus of %d calls, seed %d" % (len(cases), args.seed))


if __name__ == "__main__":
    sys.exit(main())
