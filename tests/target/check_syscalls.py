#!/usr/bin/env python3
"""The system calls of one program run, compared with the list the x86-64
musl build makes (a program record's SYSCALLS table, such as
tests/target/dipol_syscalls.txt, whose "words:" line gives the run's words):
natively through strace, in a cross build through the emulator's own log
(qemu-user's -strace), so that every target's start-up is seen to be musl's
few calls and nothing more.

  check_syscalls.py --program build/bin/Dipol --expected dipol_syscalls.txt
                    [--emulator "qemu-arm-static -cpu arm1176 ..."]

Exit 0: the same list; 1: another; 77: natively without strace.
"""

import argparse
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))),
                                "support"))
import tally  # noqa: E402

SKIP = 77
# "PID name(args) = result" (qemu) or "name(args) = result" (strace); a call
# that ends the process has no result in qemu's log.
CALL = re.compile(r"^(?:\d+ +)?([a-z_0-9]+)\((.*)\)\s*=\s*\S+")
LAST_CALL = re.compile(r"^(?:\d+ +)?([a-z_0-9]+)\((.*)\)\s*$")
# Which arguments tell a call apart, by position.
TELLING = {"write": (0, 2), "rt_sigaction": (0,), "rt_sigprocmask": (0,), "fstat": (0,),
           "statx": (0,), "arch_prctl": (0,), "exit_group": (0,)}


def split_arguments(text):
    """The top-level arguments of a logged call: commas inside quotes,
    braces and brackets do not split."""
    arguments, depth, quoted, escaped, current = [], 0, False, False, ""
    for char in text:
        if quoted:
            current += char
            if escaped:
                escaped = False
            elif char == "\\":
                escaped = True
            elif char == '"':
                quoted = False
            continue
        if char == '"':
            quoted = True
        elif char in "{[(":
            depth += 1
        elif char in "}])":
            depth -= 1
        elif char == "," and depth == 0:
            arguments.append(current.strip())
            current = ""
            continue
        current += char
    if current.strip():
        arguments.append(current.strip())
    return arguments


def calls_of(log_lines):
    found = []
    for line in log_lines:
        match = CALL.match(line) or LAST_CALL.match(line)
        if not match:
            continue
        name, arguments = match.group(1), split_arguments(match.group(2))
        telling = [arguments[i] for i in TELLING.get(name, ()) if i < len(arguments)]
        found.append(" ".join([name] + telling))
    # strace shows the execve that started the program; qemu starts it itself.
    if found and found[0].startswith("execve"):
        found = found[1:]
    return found


def load_expected(path):
    """The run's words and [(alternatives, may be missing)] from the data
    file."""
    words = None
    expected = []
    with open(path) as handle:
        for line in handle:
            line = line.strip()
            if not line or line.startswith("#"):
                continue
            if line.startswith("words:"):
                words = line[len("words:"):].split()
                continue
            optional = line.startswith("? ")
            if optional:
                line = line[2:]
            expected.append(([a.strip() for a in line.split("|")], optional))
    if words is None:
        raise ValueError("%s has no words: line" % path)
    return words, expected


def matches(expected, calls):
    position = 0
    for alternatives, optional in expected:
        if position < len(calls) and calls[position] in alternatives:
            position += 1
        elif not optional:
            return False
    return position == len(calls)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--program", required=True)
    parser.add_argument("--expected", required=True)
    parser.add_argument("--emulator", default="")
    args = parser.parse_args()

    emulator = shlex.split(args.emulator)
    words, expected = load_expected(args.expected)
    with tempfile.TemporaryDirectory() as scratch:
        log = os.path.join(scratch, "calls.log")
        if emulator:
            command = emulator + ["-strace", "-D", log, args.program] + words
            tracer = os.path.basename(emulator[0]) + " -strace"
        else:
            strace = shutil.which("strace")
            if strace is None:
                print("SKIP: strace is not installed (Debian package strace)")
                return SKIP
            command = [strace, "-qq", "-s", "0", "-o", log, args.program] + words
            tracer = "strace"
        done = subprocess.run(command, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, timeout=60)
        with open(log, encoding="latin-1") as handle:
            calls = calls_of(handle.read().splitlines())
    same = done.returncode == 0 and matches(expected, calls)
    print("the system calls of %s %s, standard output a pipe (%s):"
          % (os.path.basename(args.program), " ".join(words), tracer))
    for call in calls:
        print("  " + call)
    if not same:
        print("FAIL: not the list of %s (exit code %d)" % (args.expected, done.returncode))
        for alternatives, optional in expected:
            print("  expected %s%s" % ("? " if optional else "", " | ".join(alternatives)))
    tally.print_tally(1 if same else 0, 0 if same else 1, 0)
    return 0 if same else 1


if __name__ == "__main__":
    sys.exit(main())
