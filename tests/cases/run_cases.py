#!/usr/bin/env python3
"""Runs case tables against a built program as real processes and compares
the exact output bytes and the exit code.

  run_cases.py --program build/bin/Dipol tests/cases/dipol.cases

Each case runs in a fresh temporary folder (its files are created there),
with standard input closed and standard output a pipe. Options a case may
carry: "placement: copy" copies the program into the run's folder first and
runs that copy (for programs that look beside their own file).
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import case_table  # noqa: E402

KNOWN_OPTIONS = {"placement", "cwd", "platforms"}


def run_case(case, program, timeout):
    unknown = set(case.options) - KNOWN_OPTIONS
    if unknown:
        return False, "unknown options %s" % sorted(unknown)
    with tempfile.TemporaryDirectory(prefix="case-") as folder:
        for path, content in case.files:
            target = os.path.join(folder, path)
            os.makedirs(os.path.dirname(target), exist_ok=True)
            with open(target, "wb") as handle:
                handle.write(content)
        command = os.path.abspath(program)
        if case.options.get("placement") == "copy":
            command = os.path.join(folder, os.path.basename(program))
            shutil.copy2(program, command)
        cwd = os.path.join(folder, case.options.get("cwd", "."))
        os.makedirs(cwd, exist_ok=True)
        try:
            done = subprocess.run([command] + case.argv, stdin=subprocess.DEVNULL,
                                  stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                  cwd=cwd, timeout=timeout)
        except subprocess.TimeoutExpired:
            return False, "did not end within %s s" % timeout
        expected = case.expected.replace(b"{folder}", folder.encode())
        problems = []
        if done.returncode != case.exit_code:
            problems.append("exit code %d, expected %d" % (done.returncode, case.exit_code))
        if done.stdout != expected:
            problems.append("output differs:\n" + case_table.show_difference(expected, done.stdout))
        if done.stderr:
            problems.append("wrote to standard error: %r" % done.stderr[:200])
        return not problems, "\n".join(problems)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--program", required=True)
    parser.add_argument("--timeout", type=float, default=10.0)
    parser.add_argument("-k", dest="pattern", default="", help="only cases whose name holds this")
    parser.add_argument("tables", nargs="+")
    args = parser.parse_args()

    cases = [c for c in case_table.load(args.tables) if args.pattern in c.name]
    cases = [c for c in cases if "posix" in c.options.get("platforms", "posix msdos").split()]
    passed = failed = 0
    for case in cases:
        ok, report = run_case(case, args.program, args.timeout)
        if ok:
            passed += 1
        else:
            failed += 1
            print("FAIL %s (%s:%d)\n%s\n" % (case.name, case.source, case.line, report))
    print("%s: %d passed, %d failed" % (os.path.basename(args.program), passed, failed))
    return 0 if failed == 0 and passed > 0 else 1


if __name__ == "__main__":
    sys.exit(main())
