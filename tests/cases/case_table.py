"""Reads the case tables: program runs kept as data (words, exact output
bytes with CR LF, exit code), shared by the runners of every platform.

Format, one item per line:
  # comment                      (outside output blocks only at line start)
  define NAME ... end            a named block of output lines, for @NAME
  case NAME                      starts a case; it runs until the next case
  words: a b c                   the command words, split at blanks
  argv: ["a b", "c\\td"]         the words as a JSON list (blanks, tabs...)
  exit: N                        the exit code expected (default 0)
  file PATH: TEXT                a file to create before the run, relative to
                                 the run's folder; TEXT takes the escapes below
  | text                         text, then CR LF (text is taken literally)
  |                              an empty line (CR LF alone)
  + text                         text without a line end
  \\| text / \\+ text              the same, with escapes: \\xHH, \\r, \\n, \\t, \\\\
  @NAME                          the lines of a defined block

Extra "key: value" lines are kept in Case.options for runners that know
them; a runner refuses keys it does not know.
"""

import json
import re


class Case:
    def __init__(self, name, source, line):
        self.name = name
        self.source = source
        self.line = line
        self.argv = []
        self.exit_code = 0
        self.expected = b""
        self.files = []  # (relative path, bytes)
        self.options = {}

    def __repr__(self):
        return "Case(%r)" % self.name


_ESCAPE = re.compile(rb"\\(x[0-9A-Fa-f]{2}|r|n|t|\\)")


def unescape(text):
    raw = text.encode("latin-1")

    def replace(match):
        code = match.group(1)
        if code.startswith(b"x"):
            return bytes([int(code[1:], 16)])
        return {b"r": b"\r", b"n": b"\n", b"t": b"\t", b"\\": b"\\"}[code]

    return _ESCAPE.sub(replace, raw)


def _output_piece(line):
    """Returns the bytes of an output line, or None if it is none."""
    if line == "|":
        return b"\r\n"
    if line.startswith("| "):
        return line[2:].encode("latin-1") + b"\r\n"
    if line.startswith("+ "):
        return line[2:].encode("latin-1")
    if line == "\\|":
        return b"\r\n"
    if line.startswith("\\| "):
        return unescape(line[3:]) + b"\r\n"
    if line.startswith("\\+ "):
        return unescape(line[3:])
    return None


def parse(text, source="<table>", blocks=None):
    """Parses one table; returns the list of cases. blocks may hold named
    blocks defined by earlier tables (it is extended in place)."""
    blocks = {} if blocks is None else blocks
    cases = []
    current = None
    defining = None
    for number, line in enumerate(text.split("\n"), 1):
        if line.endswith("\r"):
            raise ValueError("%s:%d: table lines end with LF only" % (source, number))
        where = "%s:%d" % (source, number)
        piece = _output_piece(line)
        if defining is not None:
            if line == "end":
                defining = None
            elif piece is not None:
                blocks[defining].append(piece)
            elif line.startswith("@"):
                blocks[defining].extend(blocks[line[1:].strip()])
            elif line.strip() == "" or line.startswith("#"):
                pass
            else:
                raise ValueError("%s: not an output line inside define: %r" % (where, line))
            continue
        if line.strip() == "" or line.startswith("#"):
            continue
        if line.startswith("define "):
            defining = line[len("define "):].strip()
            blocks[defining] = []
            continue
        if line.startswith("case "):
            current = Case(line[len("case "):].strip(), source, number)
            cases.append(current)
            continue
        if current is None:
            raise ValueError("%s: line outside a case: %r" % (where, line))
        if piece is not None:
            current.expected += piece
        elif line.startswith("@"):
            name = line[1:].strip()
            if name not in blocks:
                raise ValueError("%s: unknown block %r" % (where, name))
            current.expected += b"".join(blocks[name])
        elif line.startswith("words:"):
            current.argv = line[len("words:"):].split()
        elif line.startswith("argv:"):
            current.argv = json.loads(line[len("argv:"):])
        elif line.startswith("exit:"):
            current.exit_code = int(line[len("exit:"):])
        elif line.startswith("file "):
            path, sep, content = line[len("file "):].partition(": ")
            if not sep:
                path, content = path.rstrip(":"), ""
            current.files.append((path, unescape(content)))
        elif ":" in line:
            key, _, value = line.partition(":")
            current.options[key.strip()] = value.strip()
        else:
            raise ValueError("%s: cannot read %r" % (where, line))
    if defining is not None:
        raise ValueError("%s: define %r has no end" % (source, defining))
    return cases


def load(paths):
    """Parses several tables in order; later tables see earlier blocks."""
    blocks = {}
    cases = []
    for path in paths:
        with open(path, encoding="latin-1", newline="") as handle:
            cases.extend(parse(handle.read(), path, blocks))
    names = set()
    for case in cases:
        if case.name in names:
            raise ValueError("%s:%d: case %r is defined twice" % (case.source, case.line, case.name))
        names.add(case.name)
    return cases


def show_difference(expected, actual):
    """Expected and actual output line by line, with line ends visible."""
    def lines(data):
        return [repr(part)[2:-1] for part in re.split(rb"(?<=\n)", data) if part]

    want, got = lines(expected), lines(actual)
    out = []
    for i in range(max(len(want), len(got))):
        a = want[i] if i < len(want) else "<nothing>"
        b = got[i] if i < len(got) else "<nothing>"
        mark = "  " if a == b else "!="
        out.append("%s expected: %s\n   actual:   %s" % (mark, a, b) if a != b else "   %s" % a)
    return "\n".join(out)
