#!/usr/bin/env python3
"""The programs' stops on MS-DOS where a real DOS kernel differs from
DOSBox, played by HOOK.EXE, which starts a program with a hook on int 21h:

- An interrupt request at the entry of the first, a middle and the last
  write (a real kernel checks for Ctrl-C there, before any byte is
  written): the run ends at once with 255, and everything written up to
  and with that write arrives, nothing lost and nothing twice.
- A device fault while the disk buffers are written out (a real kernel
  writes them when the program ends): the frame commits standard output
  (function 68h, the disk reset 0Dh before DOS 3.30) while its own
  device-fault handling is in force, so the fault is answered with "fail"
  and ends the run with 150 + the fault code instead of a question at the
  console after a run that ended with 0. A device has nothing to commit.
- A device fault that does not go away, on a kernel that asks about it
  again after every "fail" (FreeDOS, a disk gone from its drive), at the
  commit, on a write and on RUN's read of CONFIG.RUN: the eighth question
  of one call is answered "abort", DOS ends the call through int 23h, and
  the run ends in the frame's stop with 150 + the fault code and every
  vector as it was; a fault gone after seven questions changes nothing.
- A device fault on a write that the kernel, after the answer "fail",
  hands back short without the carry flag (FreeDOS once a floppy is gone)
  instead of failing it: the run ends with 150 + the fault code, not as a
  full disk, on a file and on the console alike; with the carry flag it
  ends the same.

  test_dos_stops.py --exe-dir build/dos --test-exe-dir build/dos/tests
"""

import argparse
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import dosbox_runner as dr  # noqa: E402

BUFFER = 128
TRAILER = ["2", "DL1ABC", "Hans"]
INTERRUPTED = 255


class Scenario:
    """A program run: its words, the files of its folder, and whether only
    its last write is its own (RUN: the started program writes before)."""

    def __init__(self, label, program, words, files=(), own_writes="all"):
        self.label = label
        self.program = program
        self.words = words
        self.files = list(files)
        self.own_writes = own_writes

    def plain(self):
        """The run without the hook, from the case's folder."""
        return dr.DosCase(self.label, self.program, dr.tail_from_words(self.words), None, 0,
                          files=self.files, placement="copy")

    def with_program(self, exe_dir):
        # The program lies in the case's folder, the current folder of the run,
        # so that RUN finds its CONFIG.RUN beside itself.
        with open(os.path.join(exe_dir, self.program + ".EXE"), "rb") as handle:
            return self.files + [(self.program + ".EXE", handle.read())]

    def hooked(self, exe_dir, label, mode, number, expected, exit_code, **extra):
        words = [mode, str(number), self.program + ".EXE"] + self.words
        return dr.DosCase("%s: %s" % (self.label, label), "HOOK", dr.tail_from_words(words),
                          expected, exit_code, files=self.with_program(exe_dir), **extra)


def scenarios(test_exe_dir):
    with open(os.path.join(test_exe_dir, "KID.EXE"), "rb") as handle:
        kid = handle.read()
    run_files = [("CONFIG.RUN", b"progs\r\nBye\r\n"), ("PROGS/KID.EXE", kid)]
    return [
        Scenario("Dipol report", "DIPOL", ["3.75", "2.4"] + TRAILER),
        Scenario("Kreis report", "KREIS", ["100", "x", "10"] + TRAILER),
        Scenario("Kreis usage", "KREIS", []),
        Scenario("RUN starting a program that writes", "RUN", ["kid", "a", "b"] + TRAILER,
                 run_files, own_writes="last"),
        Scenario("RUN starting a quiet program", "RUN", ["kid", "quiet"] + TRAILER,
                 run_files, own_writes="last"),
    ]


def device_fault_line(code):
    return b"Runtime error %03d: device fault\r\n" % (150 + code)


# HOOK F, W and R fault with code 2, drive not ready; the number is how many
# questions the fault lasts (1000: for good). HOOK R faults the reads of
# CONFIG.RUN, where RUN has written nothing yet.
LASTING = 2
SEVEN, EIGHT, FOR_GOOD = 7, 8, 1000


def lasting_fault_cases(runs, references, exe_dir):
    dipol, kreis_usage, run_kid = runs[0], runs[2], runs[3]
    report = references[dipol.label][0]
    usage = references[kreis_usage.label][0]
    run_output = references[run_kid.label][0]
    fault_line = device_fault_line(LASTING)
    code = 150 + LASTING
    table = [
        # (scenario, mode, questions, expected output, exit code, DOS version)
        (dipol, "F", SEVEN, report, 0, None),
        (dipol, "F", EIGHT, report + fault_line, code, None),
        (dipol, "F", FOR_GOOD, report + fault_line, code, None),
        # The disk reset reports nothing: a fault there counts, gone or not.
        (dipol, "F", SEVEN, report + fault_line, code, "3 20"),
        (dipol, "F", FOR_GOOD, report + fault_line, code, "3 20"),
        (kreis_usage, "F", FOR_GOOD, usage + fault_line, code, None),
        (run_kid, "F", FOR_GOOD, run_output + fault_line, code, None),
        # Every hand-over of the buffer fails: nothing arrives.
        (dipol, "W", SEVEN, report, 0, None),
        (dipol, "W", EIGHT, b"", code, None),
        (dipol, "W", FOR_GOOD, b"", code, None),
        (kreis_usage, "W", FOR_GOOD, b"", code, None),
        (run_kid, "R", SEVEN, run_output, 0, None),
        (run_kid, "R", EIGHT, fault_line, code, None),
        (run_kid, "R", FOR_GOOD, fault_line, code, None),
        # Standard output played as the console: the write cut short by the
        # abort leaves it in raw mode, which the stop sets back (HOOK: 246).
        (dipol, "WD", FOR_GOOD, b"", code, None),
    ]
    where = {"F": "the commit", "W": "every write", "WD": "every write to the console",
             "R": "the read of CONFIG.RUN"}
    # The stop gives back every vector: SEAMTEST H keeps them, G compares.
    cases = [dr.DosCase("the vectors before", "SEAMTEST", b" H", b"VECTORS SAVED\r\n", 0)]
    for scenario, mode, questions, expected, exit_code, version in table:
        lasting = "for good" if questions == FOR_GOOD else "for %d questions" % questions
        label = "fault on %s %s%s" % (where[mode], lasting,
                                      " under DOS %s" % version if version else "")
        cases += [scenario.hooked(exe_dir, label, mode, questions, expected, exit_code,
                                  dos_version=version),
                  dr.DosCase("the vectors after: %s, %s" % (scenario.label, label), "SEAMTEST",
                             b" G", b"VECTORS SAME\r\n", 0)]
    return cases


def failed_write_cases(runs, references, exe_dir):
    """Every write on standard output meets a device fault answered "fail";
    HOOK S hands the first k bytes of each write on and returns the short
    count without carry, HOOK E fails the write with carry. The first write
    fails, and so does the stop's line, which arrives as far as a write
    gets: the first k bytes of each."""
    chosen = [runs[0], runs[1], runs[4]]
    cases = []
    for scenario in chosen:
        output = references[scenario.label][0]
        for mode, code, kept in (("S", 12, 0), ("S", 2, 5), ("S", 0, 0), ("E", 12, 0),
                                 ("SD", 2, 0)):
            expected = output[:kept] + device_fault_line(code)[:kept]
            number = "%d.%d" % (code, kept) if mode.startswith("S") else str(code)
            where = "the console" if mode.endswith("D") else "a file"
            how = ("handed back short (%d bytes) without carry" % kept if mode.startswith("S")
                   else "failed with carry")
            label = "device fault %d on every write to %s, %s" % (code, where, how)
            cases.append(scenario.hooked(exe_dir, label, mode, number, expected, 150 + code))
    return cases


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--exe-dir", required=True, help="DIPOL, KREIS and RUN")
    parser.add_argument("--test-exe-dir", required=True, help="HOOK, KID and TRAPS")
    parser.add_argument("--dosbox", default="dosbox")
    parser.add_argument("--keep")
    args = parser.parse_args()
    exe_dirs = [args.exe_dir, args.test_exe_dir]
    runs = scenarios(args.test_exe_dir)

    # First the plain runs, and HOOK counting the writes and the commits of
    # each: the reference bytes and the numbers the hooked runs aim at.
    first = []
    for scenario in runs:
        first += [scenario.plain(),
                  scenario.hooked(args.exe_dir, "counting writes", "N", 0, None, None),
                  scenario.hooked(args.exe_dir, "counting commits", "M", 0, None, 1)]
    # The frame's fault stop: the division trap in TRAPS, a program of the
    # frame (Dipol and Kreis answer the faults of their formulas with a
    # message and the usage text, which end through the normal stop).
    fault = Scenario("fault stop", "TRAPS", ["Z"])
    fault_output = b"BEFORE\r\nRuntime error 200: division by zero\r\n"
    first.append(fault.hooked(args.test_exe_dir, "counting commits", "M", 0, fault_output, 1))
    # Standard output a device (NUL): nothing to commit.
    first.append(runs[0].hooked(args.exe_dir, "counting commits on NUL", "M", 0, None, 0,
                                redirect="nul"))
    try:
        results = dr.run_cases(first, exe_dirs, dosbox=args.dosbox, keep=args.keep)
    except dr.DosboxMissing as missing:
        print("skipped: %s" % missing)
        return dr.SKIPPED

    # Each case runs in a folder of its own, C:\Cnnn (numbered from 1), which
    # RUN's started program prints; the references hold "{folder}" there.
    def folder_free(index):
        output = results[index].stdout or b""
        return output.replace(b"C:\\C%03d" % (index + 1), b"{folder}")

    references = {}
    needed = []
    for number, scenario in enumerate(runs):
        plain, counted = results[3 * number], results[3 * number + 1]
        needed += [plain, counted]
        if not plain.ok:
            continue
        output = folder_free(3 * number)
        writes = counted.exit_code
        if folder_free(3 * number + 1) != output or not writes or writes >= 248:
            counted.ok = False
            counted.message = "exit code %r, output %r; the plain run wrote %r" % (
                writes, counted.stdout, plain.stdout)
            continue
        if scenario.own_writes == "all" and writes != -(-len(output) // BUFFER):
            counted.ok = False
            counted.message = "%d writes for %d bytes" % (writes, len(output))
            continue
        references[scenario.label] = (output, writes)
    if not all(r.ok for r in needed):
        return dr.report(results, "DOS stops")

    cases = []
    for scenario in runs:
        output, writes = references[scenario.label]
        targets = [writes] if scenario.own_writes == "last" else sorted({1, (writes + 1) // 2, writes})
        for n in targets:
            # The run stops at once: what it had written before and the bytes
            # of this write arrive, nothing after them, nothing twice.
            kept = output if n == writes else output[:BUFFER * n]
            cases.append(scenario.hooked(args.exe_dir, "interrupt at the entry of write %d of %d"
                                         % (n, writes), "B", n, kept, INTERRUPTED))
        # One more than there are: no interrupt, the plain run.
        cases.append(scenario.hooked(args.exe_dir, "no interrupt", "B", writes + 1, output, 0))

    dipol, dipol_writes = references["Dipol report"]
    for code, version in ((0, None), (2, None), (12, "3 30"), (2, "3 20"), (12, "2 11")):
        label = "device fault %d at the commit%s" % (code, " under DOS %s" % version if version else "")
        cases.append(runs[0].hooked(args.exe_dir, label, "C", code, dipol + device_fault_line(code),
                                    150 + code, dos_version=version))
    for scenario in runs[2:4]:
        output, _ = references[scenario.label]
        cases.append(scenario.hooked(args.exe_dir, "device fault 2 at the commit", "C", 2,
                                     output + device_fault_line(2), 152))
    # A fault stop commits too, and its exit code stays.
    cases.append(fault.hooked(args.test_exe_dir, "device fault 2 at the commit", "C", 2,
                              fault_output, 200))
    cases.append(runs[0].hooked(args.exe_dir, "device fault at the commit on NUL", "C", 2, None, 0,
                                redirect="nul"))
    cases += lasting_fault_cases(runs, references, args.exe_dir)
    cases += failed_write_cases(runs, references, args.exe_dir)
    results += dr.run_cases(cases, exe_dirs, dosbox=args.dosbox, keep=args.keep)
    return dr.report(results, "DOS stops")


if __name__ == "__main__":
    sys.exit(main())
