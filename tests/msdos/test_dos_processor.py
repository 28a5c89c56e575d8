#!/usr/bin/env python3
"""The refusal on a processor before the 80386, run in DOSBox: OLD86.EXE
and OLD286.EXE are TRAPS.EXE, a program of the command frame, with the
processor test at the entry forced to find an 8086 (FLAGS bits 12-15 stuck
set) or an 80286 (stuck clear). Each writes the one refusal line through
int 21h 09h and ends with its own exit code, also under DOS 2.11, and
leaves every interrupt vector as it found it: none of the program has run.
The same program unforced runs as always. (tests/msdos/check_entry.py shows
that the test itself is 8086 code.)

  test_dos_processor.py --test-exe-dir build/dos/tests
"""

import argparse
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import dosbox_runner as dr  # noqa: E402

REFUSAL = b"FEHLER: Dieses Programm braucht einen 80386 oder neuer !!\r\n"
OLD_PROCESSOR = 199


def cases():
    # SEAMTEST H keeps the vectors in \VECTORS.BIN, SEAMTEST G compares.
    result = [dr.DosCase("the vectors before", "SEAMTEST", b" H", b"VECTORS SAVED\r\n", 0)]
    for program, processor in (("OLD86", "an 8086"), ("OLD286", "an 80286")):
        for version in (None, "2 11"):
            under = " under DOS %s" % version if version else ""
            result += [
                dr.DosCase("%s refused%s" % (processor, under), program, b" N", REFUSAL,
                           OLD_PROCESSOR, dos_version=version),
                dr.DosCase("the vectors after %s%s" % (processor, under), "SEAMTEST", b" G",
                           b"VECTORS SAME\r\n", 0),
            ]
        result.append(dr.DosCase("%s refused with the output on NUL" % processor, program,
                                 b" N", None, OLD_PROCESSOR, redirect="nul"))
    result.append(dr.DosCase("the program unforced", "TRAPS", b" N",
                             b"BEFORE\r\nNO TRAP\r\n", 0))
    return result


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--test-exe-dir", required=True, help="OLD86, OLD286, TRAPS, SEAMTEST")
    parser.add_argument("--dosbox", default="dosbox")
    parser.add_argument("--keep")
    args = parser.parse_args()
    try:
        results = dr.run_cases(cases(), args.test_exe_dir, dosbox=args.dosbox, keep=args.keep)
    except dr.DosboxMissing as missing:
        print("skipped: %s" % missing)
        return dr.SKIPPED
    return dr.report(results, "DOS processor test")


if __name__ == "__main__":
    sys.exit(main())
