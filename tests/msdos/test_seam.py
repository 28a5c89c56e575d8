#!/usr/bin/env python3
"""Checks the MS-DOS platform layer through SEAMTEST.EXE in DOSBox: command
tail, program path, device flag, file reading, the maths against the host's
libm, program execution with its tail and FCBs, the interrupt vectors around
a child, the traps, the device-fault path, short writes on a full disk, and
the memory block.

  test_seam.py --exe-dir build/dos/tests
"""

import argparse
import math
import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import dosbox_runner as dr  # noqa: E402

CRLF = b"\r\n"

# The inputs of SEAMTEST's maths check, in its order.
MATH_INPUTS = [
    "3FF0000000000000", "4000000000000000", "400E000000000000", "4003333333333333",
    "3FB999999999999A", "3F50624DD2F1A9FC", "4056300000000000", "4055F6A7A0000000",
    "C055F6A7A0000000", "3E45798EE2308C3A", "47D2CED32A16A1B1", "4138C1F000000000",
    "3FE62E42FEFA39EF", "BFE0000000000000", "4024000000000000", "40C3C92000000000",
]


def bits(x):
    return struct.pack(">d", x).hex().upper()


def value(h):
    return struct.unpack(">d", bytes.fromhex(h))[0]


def ulps(a, b):
    ia = struct.unpack(">q", bytes.fromhex(a))[0]
    ib = struct.unpack(">q", bytes.fromhex(b))[0]
    return abs(ia - ib)


def check_maths(result, tolerance):
    """The maths lines against math.log/exp/sqrt: the root exact, the
    logarithm and exponential within tolerance units in the last place."""
    if result.stdout is None:
        return False, "no output"
    lines = result.stdout.decode("latin-1").split("\r\n")
    problems = []
    for number, h in enumerate(MATH_INPUTS):
        x = value(h)
        want = [bits(math.log(x)) if x > 0 else "0" * 16,
                bits(math.exp(x)) if -88.03 < x < 88.03 else "0" * 16,
                bits(math.sqrt(x)) if x >= 0 else "0" * 16]
        got = lines[number].split() if number < len(lines) else []
        if len(got) != 4 or got[0] != h:
            problems.append("line %d: %r" % (number + 1, lines[number:number + 1]))
            continue
        for label, w, g, limit in zip(("ln", "exp", "sqrt"), want, got[1:],
                                      (tolerance, tolerance, 0)):
            if ulps(w, g) > limit:
                problems.append("%s(%r): %s, expected %s (%d ulp)" % (label, x, g, w, ulps(w, g)))
    tail = "SUM=%s QUOTIENT=%s PRODUCT=%s" % (bits(0.1 + 0.2), bits(1.0 / 3.0), bits(math.inf))
    if lines[len(MATH_INPUTS)] != tail:
        problems.append("arithmetic: %r, expected %r" % (lines[len(MATH_INPUTS)], tail))
    return not problems, "\n".join(problems)


def cases():
    c = []

    def add(name, tail, expected, exit_code=0, **extra):
        c.append(dr.DosCase(name, "SEAMTEST", tail, expected, exit_code, **extra))

    add("no words", b"", b"SEAM OK" + CRLF)
    add("tail with blanks and a tab", b" T   3.75\t2.4  x",
        b"PIECES=1 LENGTH=16 TAIL=[ T   3.75\t2.4  x] CR=1" + CRLF)
    add("tail with quotes and umlauts", b' T "a b" \x84\xe1',
        b'PIECES=1 LENGTH=11 TAIL=[ T "a b" \x84\xe1] CR=1' + CRLF)
    long_tail = b" T" + b" 123456789" * 12
    add("tail of 122 bytes", long_tail,
        b"PIECES=1 LENGTH=%d TAIL=[%s] CR=1" % (len(long_tail), long_tail) + CRLF)
    seam_rules = b" PAST=0 CWD=1 LF=0"
    add("program path from the bin folder", b" P",
        b"PATH=[C:\\BIN\\SEAMTEST.EXE] CUT=[C:\\BI] FROM7=[SEAMTEST.EXE]" + seam_rules + CRLF)
    add("program path of a copy in a subfolder", b" P",
        b"PATH=[{folder}\\SEAMTEST.EXE] CUT=[C:\\C0] FROM7=[\\SEAMTEST.EXE]" + seam_rules + CRLF,
        placement="copy", cwd="SUB")
    add("output to a file is no device", b" D", b"DEVICE=0" + CRLF, 10)
    add("output to NUL is a device", b" D", None, 11, redirect="nul")
    add("output to the console is a device", b" D", None, 11, redirect="console")
    add("no program path before DOS 3.0", b" P", b"PATH=[] CUT=[] FROM7=[]" + seam_rules + CRLF,
        dos_version="2 11")
    add("exit code 0", b" E 0", b"", 0)
    add("exit code 1", b" E 1", b"", 1)
    add("exit code 101", b" E 101", b"", 101)
    add("exit code 255", b" E 255", b"", 255)
    add("read a file in pieces", b" F DATA.TXT",
        b"OPEN=0 DATA=[hello file\r\nline2\x1a] READ=0 READS=4 CLOSE=0 AGAIN=6" + CRLF,
        files=[("DATA.TXT", b"hello file\r\nline2\x1a")])
    add("read an empty file", b" F EMPTY.TXT",
        b"OPEN=0 DATA=[] READ=0 READS=1 CLOSE=0 AGAIN=6" + CRLF, files=[("EMPTY.TXT", b"")])
    add("open a missing file", b" F NONE.TXT", b"OPEN=2" + CRLF)
    add("open in a missing folder", b" F NODIR\\NONE.TXT", b"OPEN=3" + CRLF)
    add("read by a path with folder", b" F SUB\\CONFIG.RUN",
        b"OPEN=0 DATA=[x] READ=0 READS=2 CLOSE=0 AGAIN=6" + CRLF,
        files=[("SUB/CONFIG.RUN", b"x")])
    add("maths", b" M", None)
    add("start a child with FCBs", b" X \\BIN\\SEAMTEST.EXE Q FOO.TXT BAR.DAT",
        b"START " + CRLF + b"FCB1=[\x00Q          ] FCB2=[\x00FOO     TXT]" + CRLF
        + b"EXEC=0" + CRLF)
    add("start a child with a drive in the FCB", b" X \\BIN\\SEAMTEST.EXE Q C:X.Y",
        b"START " + CRLF + b"FCB1=[\x00Q          ] FCB2=[\x03X       Y  ]" + CRLF
        + b"EXEC=0" + CRLF)
    add("child tail", b" X \\BIN\\SEAMTEST.EXE T  a\tb",
        b"START " + CRLF + b"PIECES=1 LENGTH=7 TAIL=[ T  a\tb] CR=1" + CRLF + b"EXEC=0" + CRLF)
    add("child without arguments", b" X \\BIN\\SEAMTEST.EXE",
        b"START " + CRLF + b"SEAM OK" + CRLF + b"EXEC=0" + CRLF)
    add("child exit code is not reported", b" X \\BIN\\SEAMTEST.EXE E 9",
        b"START " + CRLF + b"EXEC=0" + CRLF)
    add("start a missing program", b" X NOPROG.EXE", b"START " + CRLF + b"EXEC=2" + CRLF)
    # DOSBox answers 2 (file not found) where MS-DOS says 3 (path not found);
    # the platform hands on whatever DOS reports.
    add("start in a missing folder", b" X \\NODIR\\NOPROG.EXE", b"START " + CRLF + b"EXEC=2" + CRLF)
    # A path of 79 characters that names the program, then more that must
    # be cut off before it reaches DOS.
    padded = "\\BIN\\" + ".\\" * 31 + "SEAMTEST.EXE"
    assert len(padded) == 79
    add("path cut to 79 characters", (" X " + padded + "\\ZZZ").encode(),
        b"START " + CRLF + b"SEAM OK" + CRLF + b"EXEC=0" + CRLF)
    long_args = b" T" + b" abcdefghi" * 14
    add("argument text cut to 126 bytes", b" L",
        b"PIECES=1 LENGTH=126 TAIL=[" + long_args[:126] + b"] CR=1" + CRLF
        + b"EXEC=0" + CRLF)
    add("vectors around a child", b" V",
        b"TAKEN OK\r\nEXCHANGED OK\r\nCHILD OK\r\nEXEC=0\r\nBACK OK\r\nRESTORED OK\r\n")
    add("division trap stops with 200", b" Z", b"ERRORSTOP 200" + CRLF, 200)
    add("overlay interrupt stops with 208", b" O", b"ERRORSTOP 208" + CRLF, 208)
    add("interrupt request calls the handler", b" B", b"BREAK" + CRLF, 255)
    # The same traps in a program of the frame: the frame's own stop, with
    # the buffered line handed over before the runtime-error line.
    c.append(dr.DosCase("division trap in the frame", "TRAPS", b" Z",
                        b"BEFORE" + CRLF + b"Runtime error 200: division by zero" + CRLF, 200))
    c.append(dr.DosCase("overlay interrupt in the frame", "TRAPS", b" O",
                        b"BEFORE" + CRLF + b"Runtime error 208: overlay interrupt" + CRLF, 208))
    c.append(dr.DosCase("no trap in the frame", "TRAPS", b" N",
                        b"BEFORE" + CRLF + b"NO TRAP" + CRLF, 0))
    for code in (0, 2, 12):
        add("device fault %d gives %d" % (code, 150 + code), b" K %d" % code,
            b"FAULT=%d WRITTEN=0 ANSWER=3" % (150 + code) + CRLF + b"NEXT" + CRLF + b"AFTER=0" + CRLF)
    add("memory block is code, data and stack", b" S", None)
    add("full disk gives a short write with error 0", b" W", None, 4, free_bytes=2048)
    return c


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--exe-dir", required=True)
    parser.add_argument("--dosbox", default="dosbox")
    parser.add_argument("--keep", help="keep the DOS drive in this folder")
    parser.add_argument("--ulp", type=int, default=1,
                        help="tolerance of ln and exp in units in the last place")
    args = parser.parse_args()

    all_cases = cases()
    try:
        results = dr.run_cases(all_cases, args.exe_dir, dosbox=args.dosbox, keep=args.keep)
    except dr.DosboxMissing as missing:
        print("skipped: %s" % missing)
        return dr.SKIPPED
    for r in results:
        if r.case.name == "maths" and r.exit_code == 0:
            r.ok, r.message = check_maths(r, args.ulp)
        elif r.case.name.startswith("memory block") and r.ok:
            text = (r.stdout or b"").decode("latin-1").strip()
            fields = dict(part.split("=") for part in text.split())
            r.ok = fields.get("BLOCK") == fields.get("NEED") and "NEED" in fields
            r.message = "" if r.ok else "memory block: %r" % text
        elif r.case.name.startswith("full disk") and r.ok:
            r.ok = r.stdout is not None and len(r.stdout) == 2048
            r.message = "" if r.ok else "%s bytes on the full disk, expected 2048" % (
                None if r.stdout is None else len(r.stdout))
    return dr.report(results, "SEAMTEST")


if __name__ == "__main__":
    sys.exit(main())
