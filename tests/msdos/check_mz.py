#!/usr/bin/env python3
"""Checks the MZ header of the tiny-model MS-DOS programs: no relocations,
CS = SS = the PSP segment with IP = 100h, the minimum and the maximum extra
memory equal, and the stack pointer at the very top of exactly the memory
the header asks for. With --elf (the linked ELF file) it also checks that
the stack below that top is exactly --stack bytes (default 4096; one
--stack for all files, or one per file in their order) above the BSS.

  check_mz.py DIPOL.EXE --elf DIPOL.elf [--stack 4096] [--max-size 12288]
              [--max-memory 10224]

--max-memory limits the memory the program keeps while it runs (and while
a program it starts runs): PSP, load image and the extra memory of its
header, the stack included.

Prints one line per file and exits 1 on the first failed check.
"""

import argparse
import struct
import sys


def elf_symbols(path):
    """The values of the symbols of a 32-bit little-endian ELF file."""
    with open(path, "rb") as handle:
        data = handle.read()
    if data[:4] != b"\x7fELF" or data[4] != 1 or data[5] != 1:
        raise ValueError("%s: not a 32-bit little-endian ELF file" % path)
    shoff, = struct.unpack_from("<I", data, 0x20)
    shentsize, shnum = struct.unpack_from("<HH", data, 0x2E)
    sections = [struct.unpack_from("<IIIIIIIIII", data, shoff + i * shentsize)
                for i in range(shnum)]
    symbols = {}
    for section in sections:
        if section[1] != 2:  # SHT_SYMTAB
            continue
        strtab = sections[section[6]]
        for at in range(section[4], section[4] + section[5], 16):
            name_at, value, _size, _info, _other, _shndx = struct.unpack_from("<IIIBBH", data, at)
            start = strtab[4] + name_at
            end = data.index(b"\0", start)
            symbols[data[start:end].decode("latin-1")] = value
    return symbols


def check(path, elf=None, stack=4096, max_size=None, max_memory=None):
    """Returns a list of problems (empty when the file is right) and a
    one-line summary."""
    with open(path, "rb") as handle:
        data = handle.read()
    problems = []
    if len(data) < 32 or data[:2] != b"MZ":
        return ["no MZ header"], ""
    (last, pages, relocations, header_paragraphs, minimum, maximum, ss, sp,
     _checksum, ip, cs, relocation_offset, _overlay) = struct.unpack_from("<13H", data, 2)
    size = (pages - 1) * 512 + (last if last else 512)
    if size != len(data):
        problems.append("pages/last page give %d bytes, the file has %d" % (size, len(data)))
    if relocations != 0:
        problems.append("%d relocations" % relocations)
    if header_paragraphs != 2:
        problems.append("header of %d paragraphs, expected 2" % header_paragraphs)
    if minimum != maximum:
        problems.append("minimum extra paragraphs %d != maximum %d" % (minimum, maximum))
    if (cs, ip) != (0xFFF0, 0x100) or ss != 0xFFF0:
        problems.append("entry %04X:%04X, stack segment %04X; expected FFF0:0100 and FFF0"
                        % (cs, ip, ss))
    image = len(data) - header_paragraphs * 16
    if image % 16:
        problems.append("load image of %d bytes is not whole paragraphs" % image)
    top = 0x100 + image + minimum * 16
    if sp != top:
        problems.append("SP %04X is not the top of the memory asked for (%04X)" % (sp, top))
    if top > 0xFFF0:
        problems.append("code, data and stack end at %X, above FFF0h" % top)
    if relocation_offset != 0x1C:
        problems.append("relocation table offset %04X" % relocation_offset)
    if elf:
        symbols = elf_symbols(elf)
        need = ("__stack_bottom", "__stack_top", "__bss_end", "__image_end")
        missing = [n for n in need if n not in symbols]
        if missing:
            problems.append("%s lacks %s" % (elf, ", ".join(missing)))
        else:
            if symbols["__stack_top"] != sp:
                problems.append("ELF stack top %04X != SP %04X" % (symbols["__stack_top"], sp))
            if symbols["__stack_top"] - symbols["__stack_bottom"] != stack:
                problems.append("stack of %d bytes, expected %d"
                                % (symbols["__stack_top"] - symbols["__stack_bottom"], stack))
            if not symbols["__bss_end"] <= symbols["__stack_bottom"] < symbols["__bss_end"] + 16:
                problems.append("stack does not follow the BSS")
            if symbols["__image_end"] != 0x100 + image:
                problems.append("ELF image end %04X != 100h + load image" % symbols["__image_end"])
    if max_size is not None and len(data) > max_size:
        problems.append("%d bytes, more than %d" % (len(data), max_size))
    if max_memory is not None and top > max_memory:
        problems.append("keeps %d bytes of memory, more than %d" % (top, max_memory))
    summary = ("%s: %d bytes, extra memory %d paragraphs (min = max), stack top %04X, "
               "memory block %d paragraphs (%d bytes)" % (path, len(data), minimum, sp, top // 16,
                                                          top))
    return problems, summary


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("exe", nargs="+")
    parser.add_argument("--elf", action="append", default=[],
                        help="the linked ELF file of each exe, in the same order")
    parser.add_argument("--stack", type=int, action="append", default=[],
                        help="the stack size of each exe, in the same order, or one for all")
    parser.add_argument("--max-size", type=int)
    parser.add_argument("--max-memory", type=int)
    parser.add_argument("--quiet", action="store_true")
    args = parser.parse_intermixed_args()
    if args.elf and len(args.elf) != len(args.exe):
        parser.error("give one --elf per exe")
    if len(args.stack) not in (0, 1, len(args.exe)):
        parser.error("give one --stack, or one per exe")
    stacks = args.stack if len(args.stack) == len(args.exe) else (args.stack or [4096]) * len(args.exe)
    failed = 0
    for i, path in enumerate(args.exe):
        problems, summary = check(path, args.elf[i] if args.elf else None,
                                  stacks[i], args.max_size, args.max_memory)
        if problems:
            failed += 1
            for problem in problems:
                print("%s: %s" % (path, problem))
        elif not args.quiet:
            print(summary)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
