#!/usr/bin/env python3
"""Each program of the build, stripped with the target's own strip, within
its size limit: prints the table of sizes and fails on a file above it.

  check_sizes.py --strip aarch64-linux-gnu-strip --limit 65536 \
                 --file Dipol=build/bin/Dipol [--file NAME=PATH]...

The programs start once per remote call, so their size is part of every
call on a small board; the musl build keeps each one within 64 KiB on every
target.
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))),
                                "support"))
import tally  # noqa: E402


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--strip", required=True, help="the target's strip")
    parser.add_argument("--limit", type=int, required=True, help="bytes a stripped file may have")
    parser.add_argument("--title", default="", help="the target, for the table's heading")
    parser.add_argument("--file", action="append", required=True, metavar="NAME=PATH")
    args = parser.parse_args()

    failed = 0
    print("| file%s | bytes, stripped | within %d |" % (
        " (%s)" % args.title if args.title else "", args.limit))
    print("|---|---|---|")
    with tempfile.TemporaryDirectory() as scratch:
        for item in args.file:
            name, _, path = item.partition("=")
            copy = os.path.join(scratch, name)
            shutil.copyfile(path, copy)
            subprocess.run([args.strip, copy], check=True)
            size = os.path.getsize(copy)
            within = size <= args.limit
            failed += not within
            print("| %s | %d | %s |" % (name, size, "yes" if within else "NO"))
    tally.print_tally(len(args.file) - failed, failed, 0)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
