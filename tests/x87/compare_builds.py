#!/usr/bin/env python3
"""Runs the same calls of the programs that compute real numbers against a
reference build and against one or more other builds and compares their
output and exit code byte for byte. The calls are a seeded random corpus of
numbers across the whole real range: everyday decimals, long digit strings,
exponents out to the limits of the real type, zeros, signs, marks of
Kreis's unknown. Dipol and Kreis have call makers of their own; any other
program takes the words of a random case of its table, each number word
replaced by a random number.

  compare_builds.py --program Dipol=tests/cases/dipol.cases [--program ...] \\
      --reference build/bin --candidate build-x87/pc53/bin \\
      [--candidate DIR ...] [--calls 3000] [--seed 1987] [--jobs N]

Prints the outcomes per program and, for each candidate, the number of
calls that differ and the first few of them; exits 1 if any call differs."""

import argparse
import collections
import concurrent.futures
import os
import random
import re
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))),
                                "cases"))
import case_table  # noqa: E402

TRAILER = [b"7", b"DB0VTR", b"DL1ABC"]
EDGES = [b"0", b"1", b"1e38", b"1.7e38", b"1.7014118346e38", b"2.9387358771e-39", b"3e-39",
         b"1e-38", b"0.5", b"299792458", b"1e19", b"1e-19", b"1e23", b"9.999999999999999e22"]


def number(rng):
    """A number word: mostly plain decimals of everyday size, some long
    digit strings and exponents out to the edges of the real range."""
    sign = rng.choice([b""] * 8 + [b"-", b"+"])
    roll = rng.random()
    if roll < 0.45:
        magnitude = 10 ** rng.uniform(-4, 6)
        body = (b"%.*f" % (rng.randint(0, 6), magnitude)).rstrip(b"0").rstrip(b".") or b"0"
    elif roll < 0.75:
        mantissa = b"%d" % rng.randint(1, 10 ** rng.randint(1, 15))
        body = mantissa[:1] + b"." + mantissa[1:] + b"e%d" % rng.randint(-39, 38)
    elif roll < 0.85:
        body = b"%d" % rng.randint(0, 10 ** rng.randint(1, 20))
    elif roll < 0.92:
        body = b"0." + b"0" * rng.randint(0, 40) + b"%d" % rng.randint(1, 999999)
    else:
        body = rng.choice(EDGES)
    return sign + body


def dipol_call(rng):
    return [b"Dipol", number(rng), number(rng)] + TRAILER


def kreis_call(rng):
    words = [number(rng) for _ in range(3)]
    unknown = rng.randrange(4)  # 3: no unknown marked
    if unknown < 3:
        words[unknown] = rng.choice([b"x", b"X", b"0", b"?"])
    return [b"Kreis"] + words + TRAILER


CALLS = {"Dipol": dipol_call, "Kreis": kreis_call}
NUMBER_WORD = re.compile(r"^[+-]?([0-9]+\.?[0-9]*|\.[0-9]+)([eE][+-]?[0-9]+)?$")


def table_call_maker(name, table):
    """Calls of a program without a call maker of its own: the words of a
    random case of its table that has a number word before its last three
    (the host's trailer, kept as it is), each such number word replaced by
    a random number."""
    shapes = [case.argv for case in case_table.load([table])
              if any(NUMBER_WORD.match(word) for word in case.argv[:-3])]
    if not shapes:
        raise ValueError("%s: no case of %s has a number word" % (name, table))

    def make(rng):
        words = rng.choice(shapes)
        return ([name.encode()] +
                [number(rng) if NUMBER_WORD.match(word) else word.encode("latin-1")
                 for word in words[:-3]] +
                [word.encode("latin-1") for word in words[-3:]])
    return make


def call_makers(entries):
    """[(name, call maker)] for the NAME=TABLE entries, in their order."""
    makers = []
    for entry in entries:
        name, separator, table = entry.partition("=")
        if not separator:
            raise ValueError("--program takes NAME=TABLE, not %r" % entry)
        makers.append((name, CALLS.get(name) or table_call_maker(name, table)))
    return makers


def run(folder, call):
    done = subprocess.run([os.path.join(folder, call[0].decode())] + call[1:],
                          stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, timeout=10)
    return done.returncode, done.stdout, done.stderr


def run_all(pool, folder, calls):
    return list(pool.map(lambda call: run(folder, call), calls))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--program", required=True, action="append",
                        help="NAME=TABLE: a program and its case table (repeatable)")
    parser.add_argument("--reference", required=True, help="folder of the reference programs")
    parser.add_argument("--candidate", required=True, action="append",
                        help="folder of programs compared with them (repeatable)")
    parser.add_argument("--calls", type=int, default=3000, help="calls per program")
    parser.add_argument("--seed", type=int, default=1987)
    parser.add_argument("--jobs", type=int, default=os.cpu_count() or 2)
    args = parser.parse_args()

    rng = random.Random(args.seed)
    calls = [make(rng) for _, make in call_makers(args.program) for _ in range(args.calls)]
    failed = False
    with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        reference = run_all(pool, args.reference, calls)
        outcomes = collections.Counter((call[0].decode(), result[0])
                                       for call, result in zip(calls, reference))
        print("reference %s: %s" % (args.reference, ", ".join(
            "%s exit %d: %d" % (name, code, count) for (name, code), count in sorted(outcomes.items()))))
        for folder in args.candidate:
            results = run_all(pool, folder, calls)
            differing = [(call, want, got) for call, want, got in zip(calls, reference, results)
                         if want != got]
            for call, want, got in differing[:5]:
                print("DIFFERS: %s" % b" ".join(call).decode("latin-1"))
                print("  reference: exit %d %r %r" % want)
                print("  candidate: exit %d %r %r" % got)
            print("%s: %d calls, %d differ" % (folder, len(calls), len(differing)))
            failed = failed or bool(differing)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
