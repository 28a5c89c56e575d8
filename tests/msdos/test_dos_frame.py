#!/usr/bin/env python3
"""The programs on MS-DOS where only DOS can show it: standard output a
file on a disk that fills up, where DOS accepts fewer bytes than offered
and the frame stops with 101 after handing over what fitted; and RUN's
interrupt vectors: the program it starts finds the 19 vectors as they were
before RUN started, and after RUN has ended they are all back.

  test_dos_frame.py --exe-dir build/dos --test-exe-dir build/dos/tests
"""

import argparse
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import dosbox_runner as dr  # noqa: E402

CLUSTER = 512  # the floppy image's cluster: free space comes in these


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
    results = first + dr.run_cases(cases, [args.exe_dir, args.test_exe_dir],
                                   dosbox=args.dosbox, keep=args.keep)
    return dr.report(results, "DOS frame")


if __name__ == "__main__":
    sys.exit(main())
