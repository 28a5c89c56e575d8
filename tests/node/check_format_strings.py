#!/usr/bin/env python3
"""Checks every format string of vantor-node against what its own formatter
(node/format_text.cpp) supports: %s, %d, %ld, %lld, %zu and %%, nothing
else. The compiler's format check knows printf's conversions only, so a
%u or a width passes it and then reads the wrong arguments at run time.

The formatting functions are found by their format attribute
(__attribute__((format(printf, F, A)))) in the folder's sources, so a new
one is checked without being named here. Each call's format argument must
be string literals, or the parameter `format` handed on by a formatting
function itself (node_unit compiles node/ with -Wformat-nonliteral, which
refuses any other `format`). Exits 1 naming each file, line and conversion
at fault.

    check_format_strings.py FOLDER [FOLDER...]

With several folders, the formatting functions of each count for all (the
bridge in agw/ writes with vantor-node's formatter).
"""
import argparse
import os
import re
import sys

SUPPORTED = ("%%", "%s", "%d", "%ld", "%lld", "%zu")
PASS_THROUGH = "format"

ATTRIBUTE = re.compile(
    r"\b(\w+)\s*\([^;{}]*\)\s*__attribute__\s*\(\(\s*format\s*\(\s*printf\s*,\s*(\d+)\s*,\s*\d+\s*\)\s*\)\)")

TOKEN = re.compile(r"""
    (?P<comment>//[^\n]*|/\*.*?\*/)
  | (?P<string>(?:u8|u|U|L)?"(?:\\.|[^"\\\n])*")
  | (?P<char>'(?:\\.|[^'\\\n])+')
  | (?P<word>[A-Za-z_]\w*)
  | (?P<space>\s+)
  | (?P<other>.)
""", re.VERBOSE | re.DOTALL)


def tokens(text):
    """(kind, text, line) of each token, comments and blanks left out."""
    line = 1
    for match in TOKEN.finditer(text):
        kind = match.lastgroup
        if kind not in ("comment", "space"):
            yield kind, match.group(), line
        line += match.group().count("\n")


def literal_text(token):
    """The bytes of a string literal as far as conversions go: escapes
    stand for one byte that is never a '%'."""
    body = token[token.index('"') + 1:-1]
    return re.sub(r"\\(x[0-9A-Fa-f]+|[0-7]{1,3}|.)", "\x01", body)


def arguments(stream, start):
    """The top-level arguments of the call whose '(' is stream[start], as
    lists of tokens, and the index after its ')'."""
    depth = 0
    current = []
    found = []
    for index in range(start, len(stream)):
        kind, text, _ = stream[index]
        if text in "([{" and kind == "other":
            depth += 1
            if depth == 1:
                continue
        elif text in ")]}" and kind == "other":
            depth -= 1
            if depth == 0:
                found.append(current)
                return found, index + 1
        elif text == "," and kind == "other" and depth == 1:
            found.append(current)
            current = []
            continue
        current.append(stream[index])
    return found, len(stream)


def bad_conversions(text):
    """The conversions of a format that the formatter does not support, with
    where each one begins."""
    bad = []
    at = 0
    while True:
        at = text.find("%", at)
        if at < 0:
            return bad
        for conversion in SUPPORTED:
            if text.startswith(conversion, at):
                at += len(conversion)
                break
        else:
            shown = re.match(r"%[-+ #0-9.*]*[A-Za-z]{0,3}", text[at:]).group() or "%"
            bad.append((shown, at))
            at += 1


def sources(folder):
    for root, _, names in os.walk(folder):
        for name in sorted(names):
            if name.endswith((".cpp", ".h")):
                yield os.path.join(root, name)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("folder", nargs="+")
    options = parser.parse_args()
    # Files are named from the one folder, or from where the folders meet.
    folders = [os.path.abspath(folder) for folder in options.folder]
    top = folders[0] if len(folders) == 1 else os.path.commonpath(folders)

    texts = {}
    for folder in options.folder:
        for path in sources(folder):
            with open(path, encoding="utf-8") as stream:
                texts[os.path.abspath(path)] = stream.read()
    functions = {}
    for text in texts.values():
        for match in ATTRIBUTE.finditer(re.sub(r"//[^\n]*", "", text)):
            functions[match.group(1)] = int(match.group(2))
    if not functions:
        print("check_format_strings: no function with a printf format attribute in %s"
              % " ".join(options.folder))
        return 1

    faults = []
    checked = 0
    for path, text in texts.items():
        shown = os.path.relpath(path, top)
        stream = list(tokens(text))
        for index, (kind, word, line) in enumerate(stream):
            if kind != "word" or word not in functions:
                continue
            if index + 1 >= len(stream) or stream[index + 1][1] != "(":
                continue
            found, _ = arguments(stream, index + 1)
            position = functions[word]
            if len(found) < position:
                faults.append("%s:%d: %s with no format argument" % (shown, line, word))
                continue
            argument = found[position - 1]
            kinds = [token[0] for token in argument]
            if argument and all(k == "string" for k in kinds):
                checked += 1
                pieces = [(literal_text(token[1]), token[2]) for token in argument]
                format_text = "".join(piece for piece, _ in pieces)
                lines = [at for piece, at in pieces for _ in piece]
                for conversion, at in bad_conversions(format_text):
                    faults.append("%s:%d: %s: conversion %s is not one of %s"
                                  % (shown, lines[at], word, conversion, " ".join(SUPPORTED)))
            elif [t[1] for t in argument] == [PASS_THROUGH]:
                checked += 1
            elif "char" in [t[1] for t in argument] and "*" in [t[1] for t in argument]:
                continue  # the declaration or definition itself
            else:
                faults.append("%s:%d: %s: the format is not a string literal: %s"
                              % (shown, line, word, " ".join(t[1] for t in argument)))
    for fault in faults:
        print(fault)
    names = ", ".join(sorted(functions))
    if checked == 0 and not faults:
        print("check_format_strings: no call of %s in %s" % (names, " ".join(options.folder)))
        return 1
    print("check_format_strings: %d formats of %s checked, %d faults" % (checked, names, len(faults)))
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
