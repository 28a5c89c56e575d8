#!/usr/bin/env python3
"""The programs on MS-DOS where only DOS can show it: standard output a
file on a disk that fills up, where DOS accepts fewer bytes than offered
and the frame stops with 101 after handing over what fitted; RUN's
interrupt vectors: the program it starts finds the 19 vectors as they were
before RUN started, and after RUN has ended they are all back; and the x87
control word, which every program gives back as it found it and RUN hands
to its child.

  test_dos_frame.py --exe-dir build/dos --test-exe-dir build/dos/tests
"""

import argparse
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import dosbox_runner as dr  # noqa: E402

CLUSTER = 512  # the floppy image's cluster: free space comes in these


# The x87 control word is the machine's: SEAMTEST U leaves one to the next
# batch line (0F7Fh: another precision and rounding than the programs' own
# 027Fh), SEAMTEST R shows the one it found at start. After every end of
# the programs, also the fault stop, and in RUN's child, it is the one the
# program found.
LEFT_CONTROL = "0F7F"
SHOWN = b"FPU=%s NOW=027F\r\n" % LEFT_CONTROL.encode()


def control_word_cases(run_files):
    def shown(after):
        return dr.DosCase("the control word after %s" % after, "SEAMTEST", b" R", SHOWN, 0)

    def leave(value=LEFT_CONTROL):
        return dr.DosCase("SEAMTEST leaves control word %s" % value, "SEAMTEST",
                          b" U " + value.encode(), b"", 0)

    trailer = ["2", "DL1ABC", "Hans"]
    runs = [
        ("DIPOL's report", "DIPOL", ["3.75", "2.4"], None, 0),
        ("DIPOL's answer to inputs without a result", "DIPOL", ["0", "2.4"], None, 0),
        ("KREIS's report", "KREIS", ["100", "x", "10"], None, 0),
        ("RUN's usage text", "RUN", [], None, 0),
        ("the division trap's stop", "SEAMTEST", ["Z"], None, 200),
    ]
    cases = [leave(), shown("SEAMTEST U"), shown("SEAMTEST R")]
    for label, program, words, expected, code in runs:
        tail = dr.tail_from_words(words + (trailer if words and program != "SEAMTEST" else []))
        cases += [dr.DosCase(label, program, tail, expected, code), shown(label)]
    cases += [
        dr.DosCase("RUN's child gets the control word RUN found", "RUN",
                   dr.tail_from_words(["seamtest", "R"] + trailer),
                   SHOWN + b"\r\n*** Vantor-TASKGATE V1.0 - (c) Vantor-Tools-Projekt - "
                   b"EXIT-Code: 0 ***\r\n\r\nBye\r\n", 0,
                   files=run_files, placement="copy"),
        shown("RUN with a child"),
        leave("037F"),
    ]
    return cases


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--exe-dir", required=True, help="DIPOL, KREIS and RUN")
    parser.add_argument("--test-exe-dir", required=True, help="SEAMTEST")
    parser.add_argument("--dosbox", default="dosbox")
    parser.add_argument("--keep")
    args = parser.parse_args()

    tail = dr.tail_from_words(["3.75", "2.4", "2", "DL1ABC", "Hans"])
    try:
        first = dr.run_cases([dr.DosCase("the full report", "DIPOL", tail, None, 0),
                              dr.DosCase("the usage text of Kreis", "KREIS", b"", None, 0)],
                             args.exe_dir, dosbox=args.dosbox)
    except dr.DosboxMissing as missing:
        print("skipped: %s" % missing)
        return dr.SKIPPED
    report, usage = (r.stdout or b"" for r in first)
    if not all(r.ok for r in first):
        return dr.report(first, "DOS frame")
    if not len(report) <= CLUSTER < len(usage):
        first[0].ok = False
        first[0].message = "sizes %d and %d do not fit the cases" % (len(report), len(usage))
        return dr.report(first, "DOS frame")

    cases = [
        # Room for the whole report: nothing fails.
        dr.DosCase("disk with room for the report", "DIPOL", tail,
                   report, 0, free_bytes=CLUSTER),
        # Four full buffers fit; the rest, handed over at the stop, is cut
        # short: the file holds what fitted, the frame stops with 101 (its
        # runtime-error line finds no room either).
        dr.DosCase("full disk: what fitted, then 101", "KREIS", b"",
                   usage[:CLUSTER], 101, free_bytes=CLUSTER),
    ]
    # SEAMTEST H keeps the vectors in \VECTORS.BIN, SEAMTEST G compares.
    with open(os.path.join(args.test_exe_dir, "SEAMTEST.EXE"), "rb") as handle:
        seamtest = handle.read()
    run_files = [("CONFIG.RUN", b"progs\r\nBye\r\n"), ("PROGS/SEAMTEST.EXE", seamtest)]
    cases += [
        dr.DosCase("the vectors before RUN", "SEAMTEST", b" H", b"VECTORS SAVED\r\n", 0),
        dr.DosCase("RUN's child finds the vectors of before", "RUN",
                   dr.tail_from_words(["seamtest", "G", "2", "DL1ABC", "Hans"]),
                   b"VECTORS SAME\r\n\r\n*** Vantor-TASKGATE V1.0 - (c) Vantor-Tools-Projekt - "
                   b"EXIT-Code: 0 ***\r\n\r\nBye\r\n", 0,
                   files=run_files, placement="copy"),
        dr.DosCase("after RUN every vector is back", "SEAMTEST", b" G", b"VECTORS SAME\r\n", 0),
    ]
    cases += control_word_cases(run_files)
    results = first + dr.run_cases(cases, [args.exe_dir, args.test_exe_dir],
                                   dosbox=args.dosbox, keep=args.keep)
    return dr.report(results, "DOS frame")


if __name__ == "__main__":
    sys.exit(main())
