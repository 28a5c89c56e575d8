#!/usr/bin/env python3
"""The stack the MS-DOS programs really use, measured in DOSBox: runs one of
the DOSBox test scripts with the stack-measuring test builds of the
programs (dos/tests/stack/, the same programs whose start paints the stack
and whose every end notes the deepest byte written) in place of the real
ones, then checks for each program that its deepest use stays at least
MARGIN bytes below its stack size.

  test_dos_stack.py --program RUN=2:RUN.elf [--program ...] [--used RUN]
                    -- run_dos_cases.py --exe-dir build/dos/tests/stack ...

--program NAME=WORD:ELF  the program's word in the inter-application area
                         and its linked test build (for the stack size)
--used NAME              the script must run this program (a measurement of
                         0 bytes fails)

The script must pass as it does with the real programs: the test builds
write the same bytes. Prints each program's deepest use.
"""

import argparse
import os
import struct
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import dosbox_runner as dr  # noqa: E402
from check_mz import elf_symbols  # noqa: E402

# What DOSBox cannot show, and so must fit below the deepest use it
# measured: 1 KiB for the interrupt handlers of the BIOS and of resident
# programs (timer, keyboard, mouse and disk drivers, network packet
# drivers) that run on whatever stack the program has, and 384 bytes for
# what a DOS kernel pushes there on entering a call (DOSBox's own calls
# push only the return frame) and for hardware interrupts nested on top:
# one of each of the interrupt controller's eight levels, each with its
# 6-byte return frame and 42 bytes of saved registers.
MARGIN = 1024 + 8 * (6 + 42)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--program", action="append", default=[], required=True,
                        help="NAME=WORD:ELF")
    parser.add_argument("--used", action="append", default=[])
    parser.add_argument("--margin", type=int, default=MARGIN)
    parser.add_argument("command", nargs=argparse.REMAINDER)
    args = parser.parse_args()
    command = args.command[1:] if args.command[:1] == ["--"] else args.command
    if not command:
        parser.error("give the script to run after --")

    programs = []
    for entry in args.program:
        name, _, rest = entry.partition("=")
        word, _, elf = rest.partition(":")
        symbols = elf_symbols(elf)
        programs.append((name, int(word), symbols["__stack_top"] - symbols["__stack_bottom"]))

    with tempfile.TemporaryDirectory(prefix="dos-stack-") as folder:
        log = os.path.join(folder, "stack.log")
        env = dict(os.environ)
        env[dr.STACK_LOG_VARIABLE] = log
        done = subprocess.run(command, env=env)
        if done.returncode == dr.SKIPPED:
            return dr.SKIPPED
        lines = open(log).read().split() if os.path.exists(log) else []

    failed = done.returncode != 0
    if failed:
        print("FAIL the script with the stack-measuring builds ended with %d" % done.returncode)
    if not lines or "missing" in lines:
        print("FAIL a DOSBox start did not report the stack area (%d reports)" % len(lines))
        failed = True
    deepest = [0] * (dr.STACK_AREA_BYTES // 2)
    for line in lines:
        if line != "missing":
            words = struct.unpack("<%dH" % len(deepest), bytes.fromhex(line))
            deepest = [max(a, b) for a, b in zip(deepest, words)]
    for name, word, size in programs:
        used = deepest[word]
        verdict = "ok"
        if used + args.margin > size:
            verdict = "FAIL: less than %d bytes to spare" % args.margin
            failed = True
        elif used == 0 and name in args.used:
            verdict = "FAIL: not measured"
            failed = True
        elif used == 0:
            verdict = "not run"
        print("%s: deepest stack use %d of %d bytes, %d to spare (%s)"
              % (name, used, size, size - used, verdict))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
