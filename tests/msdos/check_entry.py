#!/usr/bin/env python3
"""Checks that each MS-DOS program begins with its processor test in plain
8086 code: the bytes of the EXE file from the entry point (offset 100h of
the segment) to the symbol platformProcessorTestEnd, disassembled by
objdump as 8086 code, use no 32-bit register, no operand-size or
address-size prefix, no instruction of the 80186 or later and none of the
coprocessor, and every jump stays inside that code, one of them reaching its
end (the way on for an 80386). Whatever an older processor runs before the
test has decided is thus code it can run.

  check_entry.py [--objdump objdump] DIPOL.EXE --elf DIPOL.elf ...

Before the programs it checks itself on a few pieces of code, each of which
it must refuse, and on one it must accept.
"""

import argparse
import os
import re
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from check_mz import elf_symbols  # noqa: E402

ENTRY = 0x100
HEADER = 32
END_SYMBOL = "platformProcessorTestEnd"

# Prefixes the 8086 knows (segment overrides, LOCK, REP).
PREFIXES_8086 = {0x26, 0x2E, 0x36, 0x3E, 0xF0, 0xF2, 0xF3}
# First bytes that mean something else, or nothing, on an 8086: the
# two-byte opcodes (0Fh is POP CS there), 60h-6Fh (PUSHA, BOUND, FS, GS, the
# size prefixes, PUSH imm, IMUL imm, INS, OUTS), shifts by an immediate,
# ENTER, LEAVE, SALC, INT1; and the coprocessor's WAIT and escapes.
NOT_8086 = ({0x0F} | set(range(0x60, 0x70)) | {0xC0, 0xC1, 0xC8, 0xC9, 0xD6, 0xF1}
            | {0x9B} | set(range(0xD8, 0xE0)))
WIDE_OPERAND = re.compile(r"%e(ax|bx|cx|dx|si|di|bp|sp)\b|%[fg]s\b|%[cdt]r\d|%st\b|%x?mm"
                          r"|\b(data|addr)(16|32)\b")
LINE = re.compile(r"^\s*([0-9a-f]+):\t([0-9a-f ]+?)\s*(?:\t(.*))?$")
TARGET = re.compile(r"\b0x([0-9a-f]+)\b")


def disassemble(objdump, path, start, stop, offset):
    """The instructions of the file path from address start to stop, where
    address = file offset + offset: a list of (address, bytes, text)."""
    out = subprocess.run([objdump, "-D", "-b", "binary", "-m", "i8086",
                          "--adjust-vma=0x%x" % offset,
                          "--start-address=0x%x" % start, "--stop-address=0x%x" % stop, path],
                         check=True, capture_output=True, text=True).stdout
    instructions = []
    for line in out.splitlines():
        match = LINE.match(line)
        if not match:
            continue
        address, hexbytes, text = int(match.group(1), 16), match.group(2), match.group(3)
        data = bytes.fromhex(hexbytes.replace(" ", ""))
        if text is None and instructions:
            # objdump carries the bytes of a long instruction over to a line of its own.
            last = instructions[-1]
            instructions[-1] = (last[0], last[1] + data, last[2])
        else:
            instructions.append((address, data, (text or "").strip()))
    return instructions


def problems_of(instructions, start, stop):
    """What in the code from start to stop an 8086 could not run, or what
    lets control leave it before the end; empty when all is well."""
    problems = []
    reaches_end = False
    covered = start
    for address, data, text in instructions:
        where = "%04X %s %s" % (address, data.hex(" "), text)
        if address != covered:
            problems.append("%04X: the disassembly skips bytes before it" % address)
        covered = address + len(data)
        at = 0
        while at < len(data) and data[at] in PREFIXES_8086:
            at += 1
        if at < len(data) and data[at] in NOT_8086:
            problems.append("%s: not an 8086 instruction" % where)
        if WIDE_OPERAND.search(text):
            problems.append("%s: a 32-bit register, size prefix or newer register" % where)
        mnemonic = text.split(" ")[0] if text else ""
        if mnemonic.startswith(("j", "call", "loop")):
            target = TARGET.search(text)
            if "*" in text or mnemonic.startswith(("ljmp", "lcall")) or not target:
                problems.append("%s: a jump whose target is not in the code" % where)
            else:
                goal = int(target.group(1), 16)
                if goal == stop:
                    reaches_end = True
                elif not start <= goal < stop:
                    problems.append("%s: jumps out of the test before its end" % where)
        elif mnemonic.startswith(("ret", "lret", "iret")):
            problems.append("%s: leaves the test" % where)
    if covered != stop:
        problems.append("the disassembly ends at %04X, not at %04X" % (covered, stop))
    if not reaches_end:
        problems.append("no jump reaches the end of the test at %04X" % stop)
    return problems


def check_file(objdump, exe, elf):
    symbols = elf_symbols(elf)
    if symbols.get("_start") != ENTRY or END_SYMBOL not in symbols:
        return ["%s: _start at %r and %s at %r; expected _start at %04X" % (
            elf, symbols.get("_start"), END_SYMBOL, symbols.get(END_SYMBOL), ENTRY)], 0
    stop = symbols[END_SYMBOL]
    instructions = disassemble(objdump, exe, ENTRY, stop, ENTRY - HEADER)
    if not instructions:
        return ["%s: nothing between %04X and %04X" % (exe, ENTRY, stop)], 0
    return ["%s: %s" % (exe, p) for p in problems_of(instructions, ENTRY, stop)], len(instructions)


# Pieces of code the check must refuse, each an 8086 test that ends at its
# last byte with one wrong instruction in it, and the plain piece it must pass.
PLAIN = bytes.fromhex("9c 5b 25 ff 0f 74 00")  # pushf; pop bx; and ax; je end
SELF_TESTS = [
    ("a 32-bit register", bytes.fromhex("66 b8 00 00 00 00"), False),
    ("an address-size prefix", bytes.fromhex("67 8b 00"), False),
    ("SMSW of the 80286", bytes.fromhex("0f 01 e0"), False),
    ("PUSH imm of the 80186", bytes.fromhex("6a 05"), False),
    ("a shift by an immediate", bytes.fromhex("c1 e0 04"), False),
    ("FNSTCW", bytes.fromhex("d9 3f"), False),
    ("an FS override", bytes.fromhex("64 8b 07"), False),
    ("a jump out of the test", bytes.fromhex("eb 40"), False),
    ("a return", bytes.fromhex("c3"), False),
    ("plain 8086 code", bytes.fromhex("b4 09 cd 21 2e 8b 07"), True),
]


def self_test(objdump):
    failures = []
    with tempfile.TemporaryDirectory(prefix="check-entry-") as folder:
        for label, piece, good in SELF_TESTS:
            # The piece sits in front of the plain test, whose je reaches the end.
            code = piece + PLAIN
            path = os.path.join(folder, "piece.bin")
            with open(path, "wb") as handle:
                handle.write(b"\0" * HEADER + code)
            stop = ENTRY + len(code)
            found = problems_of(disassemble(objdump, path, ENTRY, stop, ENTRY - HEADER),
                                ENTRY, stop)
            if bool(found) == good:
                failures.append("self-test, %s: %s" % (label, found or "not refused"))
    return failures


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("exe", nargs="+")
    parser.add_argument("--elf", action="append", default=[],
                        help="the linked ELF file of each exe, in the same order")
    parser.add_argument("--objdump", default="objdump")
    args = parser.parse_intermixed_args()
    if len(args.elf) != len(args.exe):
        parser.error("give one --elf per exe")
    failures = self_test(args.objdump)
    for exe, elf in zip(args.exe, args.elf):
        problems, count = check_file(args.objdump, exe, elf)
        failures += problems
        if not problems:
            print("%s: %d instructions of 8086 code up to the end of the processor test"
                  % (exe, count))
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
