#!/usr/bin/env python3
"""The MS-DOS build's arithmetic bit for bit against the hardware: runs the
seeded corpus of double operations (tests/arithmetic/corpus.h) as
NUMBERS.EXE in DOSBox, on the soft double routines and the shared
logarithm and exponential in 16-bit code, and as the native numbers_native,
and compares their lines: each operation's count and the checksum of its
result bits.

  test_numbers.py --exe-dir build/dos/tests --native build/tests/numbers_native
                  [--count 2000] [--seed 1987]
"""

import argparse
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import dosbox_runner as dr  # noqa: E402


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--exe-dir", required=True, help="the folder of NUMBERS.EXE")
    parser.add_argument("--native", required=True, help="the native twin, numbers_native")
    parser.add_argument("--count", type=int, default=2000, help="operations of each kind")
    parser.add_argument("--seed", type=int, default=1987)
    parser.add_argument("--dosbox", default="dosbox")
    args = parser.parse_args()

    native = subprocess.run([args.native, str(args.count), str(args.seed)], check=True,
                            stdout=subprocess.PIPE).stdout
    expected = native.replace(b"\n", b"\r\n")
    case = dr.DosCase("the corpus of %d operations of each kind, seed %d" % (args.count, args.seed),
                      "NUMBERS", b" %d %d" % (args.count, args.seed), expected, 0)
    try:
        results = dr.run_cases([case], args.exe_dir, dosbox=args.dosbox)
    except dr.DosboxMissing as missing:
        print("skipped: %s" % missing)
        return dr.SKIPPED
    sys.stdout.write(native.decode("ascii"))
    return dr.report(results, "NUMBERS")


if __name__ == "__main__":
    sys.exit(main())
