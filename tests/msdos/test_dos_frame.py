#!/usr/bin/env python3
"""The programs on MS-DOS where only DOS can show it: standard output a
file on a disk that fills up, where DOS accepts fewer bytes than offered
and the frame stops with 101 after handing over what fitted; RUN's
interrupt vectors: the program it starts finds the 19 vectors as they were
before RUN started, and after RUN has ended they are all back; and the x87,
whose whole state every program leaves as it found it, also to RUN's
child.

  test_dos_frame.py --exe-dir build/dos --test-exe-dir build/dos/tests
"""

import argparse
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import dosbox_runner as dr  # noqa: E402

CLUSTER = 512  # the floppy image's cluster: free space comes in these


# The x87 is the machine's, and the programs have no instruction that
# touches it: SEAMTEST U leaves it with a control word of its own (0F7Fh:
# another precision and rounding than an FPU's default) and two registers
# loaded, SEAMTEST R shows the control word and the whole state (FNSAVE) it
# finds. After every end of the programs, also the fault stop, and in
# RUN's child, the state is the very one SEAMTEST U left.
LEFT_CONTROL = "0F7F"
STATE_LABEL = "the x87 state "


def coprocessor_cases(run_files):
    def shown(after):
        return dr.DosCase(STATE_LABEL + "after %s" % after, "SEAMTEST", b" R", None, 0)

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
        # RUN's child shows the state too; the lines after it are RUN's.
        dr.DosCase(STATE_LABEL + "in RUN's child", "RUN",
                   dr.tail_from_words(["seamtest", "R"] + trailer), None, 0,
                   files=run_files, placement="copy"),
        shown("RUN with a child"),
        leave("037F"),
    ]
    return cases


def check_coprocessor(results):
    """Every state shown must be the one shown right after SEAMTEST U, with
    its control word; marks the results that differ."""
    shown = [r for r in results if r.case.name.startswith(STATE_LABEL) and r.ok]
    if not shown:
        return
    first = (shown[0].stdout or b"").split(b"\r\n")[0]
    if not first.startswith(b"FPU=%s STATE=" % LEFT_CONTROL.encode()):
        shown[0].ok = False
        shown[0].message = "SEAMTEST R shows %r after SEAMTEST U %s" % (first, LEFT_CONTROL)
        return
    for r in shown[1:]:
        line = (r.stdout or b"").split(b"\r\n")[0]
        if line != first:
            r.ok = False
            r.message = "x87 state %r, left as %r" % (line, first)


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
    cases += coprocessor_cases(run_files)
    results = first + dr.run_cases(cases, [args.exe_dir, args.test_exe_dir],
                                   dosbox=args.dosbox, keep=args.keep)
    check_coprocessor(results)
    return dr.report(results, "DOS frame")


if __name__ == "__main__":
    sys.exit(main())
