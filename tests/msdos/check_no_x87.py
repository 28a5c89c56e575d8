#!/usr/bin/env python3
"""Disassembles the code of MS-DOS executables and fails on any x87
instruction: an escape opcode D8h-DFh or WAIT (9Bh) after its prefixes.
The programs compute their doubles in integer code, so they run on a
machine without a coprocessor and leave one as they found it.

  check_no_x87.py DIPOL.EXE --elf DIPOL.elf [EXE --elf ELF ...]
                  [--control SEAMTEST.EXE --control-elf SEAMTEST.elf]
                  [--no-soft-double RUN.EXE] [--objdump objdump]

Each executable's load image must be the linked ELF file's image byte for
byte; the code from 100h up to the linker's __code_end is disassembled as
16-bit code by objdump, which starts afresh at every symbol. The control
executable must show x87 instructions (it uses them on purpose), so that a
disassembly that sees none cannot pass unnoticed. An executable named by
--no-soft-double must not contain the soft double routines at all.
"""

import argparse
import os
import re
import struct
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from check_mz import elf_symbols  # noqa: E402

PREFIXES = {0x26, 0x2E, 0x36, 0x3E, 0x64, 0x65, 0x66, 0x67, 0xF0, 0xF2, 0xF3}
LINE = re.compile(r"^\s*([0-9a-f]+):\t((?:[0-9a-f]{2} )+)\s*\t?(.*)$")


def elf_section(path, wanted):
    """The contents and address of a section of a 32-bit ELF file."""
    with open(path, "rb") as handle:
        data = handle.read()
    shoff, = struct.unpack_from("<I", data, 0x20)
    shentsize, shnum, shstrndx = struct.unpack_from("<HHH", data, 0x2E)
    sections = [struct.unpack_from("<IIIIIIIIII", data, shoff + i * shentsize)
                for i in range(shnum)]
    names = sections[shstrndx]
    for section in sections:
        start = names[4] + section[0]
        name = data[start:data.index(b"\0", start)].decode("latin-1")
        if name == wanted:
            return data[section[4]:section[4] + section[5]], section[3]
    raise ValueError("%s has no section %s" % (path, wanted))


def is_x87(instruction_bytes):
    for byte in instruction_bytes:
        if byte in PREFIXES:
            continue
        return 0xD8 <= byte <= 0xDF or byte == 0x9B
    return False


def x87_instructions(exe, elf, objdump):
    """(instruction count, the x87 instructions as text lines), or raises
    ValueError when the executable is not its ELF file's image."""
    with open(exe, "rb") as handle:
        data = handle.read()
    header_paragraphs, = struct.unpack_from("<H", data, 8)
    image, address = elf_section(elf, ".image")
    if address != 0x100 or data[header_paragraphs * 16:] != image:
        raise ValueError("%s is not the load image of %s" % (exe, elf))
    code_end = elf_symbols(elf).get("__code_end")
    if code_end is None:
        raise ValueError("%s has no __code_end symbol" % elf)
    listing = subprocess.run(
        [objdump, "-d", "-M", "i8086", "--insn-width=16", "-j", ".image",
         "--start-address=0x100", "--stop-address=%#x" % code_end, elf],
        check=True, stdout=subprocess.PIPE, universal_newlines=True).stdout
    count = 0
    found = []
    for line in listing.splitlines():
        match = LINE.match(line)
        if not match:
            continue
        count += 1
        instruction = bytes(int(b, 16) for b in match.group(2).split())
        mnemonic = match.group(3).split()
        if is_x87(instruction) or (mnemonic and mnemonic[0].startswith("f")):
            found.append(line.strip())
    return count, found


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("exe", nargs="+")
    parser.add_argument("--elf", action="append", default=[], required=True,
                        help="the linked ELF file of each exe, in the same order")
    parser.add_argument("--control")
    parser.add_argument("--control-elf")
    parser.add_argument("--no-soft-double", action="append", default=[])
    parser.add_argument("--objdump", default="objdump")
    args = parser.parse_intermixed_args()
    if len(args.elf) != len(args.exe):
        parser.error("give one --elf per exe")
    failed = False
    for exe, elf in zip(args.exe, args.elf):
        count, found = x87_instructions(exe, elf, args.objdump)
        name = os.path.basename(exe)
        if count == 0:
            print("%s: no code disassembled" % name)
            failed = True
        elif found:
            print("%s: %d x87 instructions:" % (name, len(found)))
            for line in found[:20]:
                print("  " + line)
            failed = True
        else:
            print("%s: %d instructions, no x87 instruction" % (name, count))
        if name in args.no_soft_double or exe in args.no_soft_double:
            soft = sorted(s for s in elf_symbols(elf) if s.startswith("softDouble"))
            if soft:
                print("%s: links the soft double routines: %s" % (name, ", ".join(soft)))
                failed = True
            else:
                print("%s: no soft double routine linked" % name)
    if args.control:
        count, found = x87_instructions(args.control, args.control_elf, args.objdump)
        name = os.path.basename(args.control)
        if found:
            print("control %s: %d x87 instructions found, as it has them" % (name, len(found)))
        else:
            print("control %s: no x87 instruction found, but it has some: the check sees "
                  "nothing" % name)
            failed = True
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
