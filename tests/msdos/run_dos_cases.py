#!/usr/bin/env python3
"""Runs the case tables (tests/cases/*.cases) against an MS-DOS program in
DOSBox, all cases of one call in one DOSBox start.

  run_dos_cases.py --exe-dir build/dos --program DIPOL tests/cases/dipol.cases

A case runs on MS-DOS when its "platforms" option names msdos (no option:
both platforms). Its words become the command tail, each after one blank;
standard output is always a file here. Options understood:
  placement: copy          the program is copied into the case's folder
  program-folder: PATH     with placement copy: into this subfolder of it
  cwd: PATH                the current folder, relative to the case's folder
  copy-child: PATH         the --child program (KID.EXE) is copied to PATH
                           (a JSON list of paths copies it to each)
  copy-program: NAME PATH  the built program NAME (from --exe-dir) is
                           copied to PATH, for RUN starting DIPOL.EXE
  env: NAME=VALUE          set with SET for this case only
  stdout: file             (the only kind there is here)
  free-bytes: N            standard output is a file on a floppy image with
                           only N bytes free (for the full-disk cases)
  executable: ...          ignored: DOS has no execute permission
"{folder}" in file contents and in the expected output stands for the
case's folder (C:\\Cnnn).
"""

import argparse
import json
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "cases"))
import case_table  # noqa: E402
import dosbox_runner as dr  # noqa: E402

KNOWN_OPTIONS = {"placement", "cwd", "platforms", "copy-child", "copy-program", "env",
                 "stdout", "executable", "free-bytes", "program-folder"}


def paths_of(value):
    return json.loads(value) if value.startswith("[") else [value]


def to_dos_case(case, program, child, exe_dir):
    """The DosCase of a table case, or a string saying why it cannot run."""
    unknown = set(case.options) - KNOWN_OPTIONS
    if unknown:
        return "unknown options %s" % sorted(unknown)
    if case.options.get("stdout", "file") != "file":
        return "standard output %r is not available under DOSBox" % case.options["stdout"]
    files = list(case.files)
    for path in paths_of(case.options.get("copy-child", "[]")):
        if child is None:
            return "needs --child"
        with open(child, "rb") as handle:
            files.append((path, handle.read()))
    if "copy-program" in case.options:
        name, _, path = case.options["copy-program"].partition(" ")
        with open(os.path.join(exe_dir, name), "rb") as handle:
            files.append((path.strip(), handle.read()))
    env = []
    if "env" in case.options:
        name, _, value = case.options["env"].partition("=")
        env.append((name, value))
    free = case.options.get("free-bytes")
    return dr.DosCase(
        case.name, program, dr.tail_from_words(case.argv), case.expected, case.exit_code,
        files=files, placement=case.options.get("placement", "bin"),
        cwd=case.options.get("cwd", ""), free_bytes=int(free) if free else None, env=env,
        program_folder=case.options.get("program-folder", ""))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--exe-dir", required=True, help="the folder of the DOS programs")
    parser.add_argument("--program", required=True, help="DIPOL, KREIS or RUN")
    parser.add_argument("--child", help="the DOS test child (KID.EXE)")
    parser.add_argument("--dosbox", default="dosbox")
    parser.add_argument("--keep", help="keep the DOS drive in this folder")
    parser.add_argument("-k", dest="pattern", default="", help="only cases whose name holds this")
    parser.add_argument("tables", nargs="+")
    args = parser.parse_args()

    cases = [c for c in case_table.load(args.tables) if args.pattern in c.name]
    cases = [c for c in cases if "msdos" in c.options.get("platforms", "posix msdos").split()]
    if not cases:
        print("skipped: no case of %s runs on msdos" % ", ".join(args.tables))
        return dr.SKIPPED
    dos_cases, refused = [], []
    for case in cases:
        converted = to_dos_case(case, args.program, args.child, args.exe_dir)
        if isinstance(converted, str):
            refused.append(dr.Result(case, False, "cannot run: " + converted))
        else:
            dos_cases.append(converted)
    try:
        results = dr.run_cases(dos_cases, args.exe_dir, dosbox=args.dosbox, keep=args.keep)
    except dr.DosboxMissing as missing:
        print("skipped: %s" % missing)
        return dr.SKIPPED
    return dr.report(refused + results, "%s under DOSBox" % args.program)


if __name__ == "__main__":
    sys.exit(main())
