#!/usr/bin/env python3
"""Runs case tables against a built program as real processes and compares
the exact output bytes and the exit code.

  run_cases.py --program build/bin/Dipol tests/cases/dipol.cases

Each case runs in a fresh temporary folder (its files are created there),
with standard input closed and standard output a pipe. Options a case may
carry: "placement: copy" copies the program into the run's folder first and
runs that copy (for programs that look beside their own file).

For programs that start others (RUN), with --child naming a built helper:
  copy-child: PATH          copies the helper to PATH in the run's folder
                            (a JSON list of paths copies it to each)
  copy-program: NAME PATH   copies the built program NAME, which lies
                            beside --program, to PATH in the run's folder
  executable: PATH          makes a created file executable (or a JSON list)
  env: NAME=VALUE           sets one environment variable for the run
  stdout: file | terminal   standard output a file or a pseudo-terminal in
                            raw mode instead of a pipe
"{folder}" in file contents and in the expected output stands for the
run's folder.

In a cross build, --emulator gives the emulator through which the program
runs; where the kernel cannot run a program of the target that the program
starts (no binfmt_misc for it), a case in which the program starts another
program is skipped with the reason (tests/support/emulator.py), and the
exit code is then 77 when every case that ran passed.
"""

import argparse
import json
import os
import pty
import shutil
import subprocess
import sys
import tempfile
import tty

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "support"))
import case_table  # noqa: E402
import common  # noqa: E402
import emulator  # noqa: E402
import tally  # noqa: E402

SKIP = 77
KNOWN_OPTIONS = {"placement", "cwd", "platforms", "copy-child", "copy-program", "executable",
                 "env", "stdout"}


def paths_of(value):
    """An option naming one path, or several as a JSON list."""
    return json.loads(value) if value.startswith("[") else [value]


def run_to_terminal(command, cwd, env, timeout):
    """Runs command with standard output a pseudo-terminal in raw mode (so
    that CR LF passes unchanged) and returns (exit code, output, errors)."""
    master, slave = pty.openpty()
    try:
        tty.setraw(slave)
        child = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=slave,
                                 stderr=subprocess.PIPE, cwd=cwd, env=env)
        os.close(slave)
        slave = None
        output, ended = common.read_output(master, seconds=timeout)
        if not ended:
            child.kill()
            child.wait()
            raise subprocess.TimeoutExpired(command, timeout)
        code = child.wait(timeout)
        return code, output, child.stderr.read()
    finally:
        os.close(master)
        if slave is not None:
            os.close(slave)


def run_case(case, program, child, timeout):
    unknown = set(case.options) - KNOWN_OPTIONS
    if unknown:
        return False, "unknown options %s" % sorted(unknown)
    with tempfile.TemporaryDirectory(prefix="case-") as folder:
        folder = os.path.realpath(folder)
        for path, content in case.files:
            target = os.path.join(folder, path)
            os.makedirs(os.path.dirname(target), exist_ok=True)
            with open(target, "wb") as handle:
                handle.write(content.replace(b"{folder}", folder.encode()))
        if "copy-child" in case.options:
            if child is None:
                return False, "copy-child needs --child"
            for path in paths_of(case.options["copy-child"]):
                target = os.path.join(folder, path)
                os.makedirs(os.path.dirname(target), exist_ok=True)
                shutil.copy2(child, target)
        if "copy-program" in case.options:
            name, _, path = case.options["copy-program"].partition(" ")
            target = os.path.join(folder, path.strip())
            os.makedirs(os.path.dirname(target), exist_ok=True)
            shutil.copy2(os.path.join(os.path.dirname(os.path.abspath(program)), name), target)
        for path in paths_of(case.options.get("executable", "[]")):
            os.chmod(os.path.join(folder, path), 0o755)
        env = dict(os.environ)
        if "env" in case.options:
            name, _, value = case.options["env"].partition("=")
            env[name] = value
        command = os.path.abspath(program)
        if case.options.get("placement") == "copy":
            command = os.path.join(folder, os.path.basename(program))
            shutil.copy2(program, command)
        cwd = os.path.join(folder, case.options.get("cwd", "."))
        os.makedirs(cwd, exist_ok=True)
        where = case.options.get("stdout", "pipe")
        watch = emulator.Watch([command] + case.argv)
        try:
            if where == "terminal":
                code, output, errors = run_to_terminal(watch.command, cwd, env, timeout)
            elif where == "file":
                with tempfile.TemporaryFile() as out:
                    done = subprocess.run(watch.command, stdin=subprocess.DEVNULL,
                                          stdout=out, stderr=subprocess.PIPE, cwd=cwd,
                                          env=env, timeout=timeout)
                    out.seek(0)
                    code, output, errors = done.returncode, out.read(), done.stderr
            elif where == "pipe":
                done = subprocess.run(watch.command, stdin=subprocess.DEVNULL,
                                      stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                      cwd=cwd, env=env, timeout=timeout)
                code, output, errors = done.returncode, done.stdout, done.stderr
            else:
                return False, "unknown stdout %r" % where
        except subprocess.TimeoutExpired:
            return False, "did not end within %s s" % timeout
        finally:
            started = watch.started()
        if started and emulator.starts_blocked():
            return None, "starts %s" % ", ".join(repr(path) for path in started)
        expected = case.expected.replace(b"{folder}", folder.encode())
        problems = []
        if code != case.exit_code:
            problems.append("exit code %d, expected %d" % (code, case.exit_code))
        if output != expected:
            problems.append("output differs:\n" + case_table.show_difference(expected, output))
        if errors:
            problems.append("wrote to standard error: %r" % errors[:200])
        return not problems, "\n".join(problems)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--program", required=True)
    parser.add_argument("--child", help="a helper program that copy-child places")
    parser.add_argument("--timeout", type=float, default=10.0)
    parser.add_argument("-k", dest="pattern", default="", help="only cases whose name holds this")
    emulator.add_option(parser)
    parser.add_argument("tables", nargs="+")
    args = parser.parse_args()
    emulator.use(args.emulator)

    cases = [c for c in case_table.load(args.tables) if args.pattern in c.name]
    cases = [c for c in cases if "posix" in c.options.get("platforms", "posix msdos").split()]
    passed = failed = skipped = 0
    for case in cases:
        ok, report = run_case(case, args.program, args.child, args.timeout)
        if ok is None:
            skipped += 1
            print("SKIP %s (%s:%d): %s" % (case.name, case.source, case.line, report))
        elif ok:
            passed += 1
        else:
            failed += 1
            print("FAIL %s (%s:%d)\n%s\n" % (case.name, case.source, case.line, report))
    if skipped:
        print("skipped under %s: %s" % (emulator.name(), emulator.START_SKIP_REASON))
    # The tally first: the program's own line stays the last, which callers
    # such as tests/x87/check_x87.sh show.
    tally.print_tally(passed, failed, skipped)
    print("%s: %d passed, %d failed, %d skipped%s"
          % (os.path.basename(args.program), passed, failed, skipped,
             " (under %s)" % emulator.name() if emulator.active() else ""))
    if failed or passed == 0:
        return 1
    # 77: every case that could run here passed, but not every case ran.
    return SKIP if skipped else 0


if __name__ == "__main__":
    sys.exit(main())
