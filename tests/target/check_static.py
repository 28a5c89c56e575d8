#!/usr/bin/env python3
"""Each program of the build is static: its ELF file has no program
interpreter and no dynamic section, so it needs no library of the target
(readelf -d would show no NEEDED entry). Read from the ELF headers, so the
same check runs on every target's files without the target's tools.

  check_static.py --file Dipol=build/bin/Dipol [--file NAME=PATH]...
"""

import argparse
import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))),
                                "support"))
import tally  # noqa: E402

PT_DYNAMIC = 2
PT_INTERP = 3


def dynamic_parts(path):
    """The kinds of segment of the file that only a dynamic program has."""
    with open(path, "rb") as handle:
        data = handle.read()
    if data[:4] != b"\x7fELF":
        raise ValueError("%s is no ELF file" % path)
    wide = data[4] == 2
    order = "<" if data[5] == 1 else ">"
    if wide:
        phoff, = struct.unpack_from(order + "Q", data, 0x20)
        phentsize, phnum = struct.unpack_from(order + "HH", data, 0x36)
    else:
        phoff, = struct.unpack_from(order + "I", data, 0x1C)
        phentsize, phnum = struct.unpack_from(order + "HH", data, 0x2A)
    found = []
    for index in range(phnum):
        kind, = struct.unpack_from(order + "I", data, phoff + index * phentsize)
        if kind == PT_INTERP:
            found.append("interpreter")
        if kind == PT_DYNAMIC:
            found.append("dynamic section")
    return found


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--file", action="append", required=True, metavar="NAME=PATH")
    args = parser.parse_args()

    failed = 0
    print("| file | static |")
    print("|---|---|")
    for item in args.file:
        name, _, path = item.partition("=")
        found = dynamic_parts(path)
        failed += bool(found)
        print("| %s | %s |" % (name, "NO: " + ", ".join(found) if found else "yes"))
    tally.print_tally(len(args.file) - failed, failed, 0)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
