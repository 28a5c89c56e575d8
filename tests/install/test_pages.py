#!/usr/bin/env python3
"""The manual pages as installed, staged with DESTDIR: what a sysop finds
with apropos, where each page leads, and whether vantor-node(7) shows the
lines of the node examples as the files beside it hold them.

  test_pages.py --cmake CMAKE --build-dir DIR [--config CFG] --prefix /usr/local
                --mandir share/man --docdir share/doc/vantor

1. Every configuration block of vantor-node(7) (an .EX block) names its
   example file in the roff comment right above it, `.\\" example FILE`,
   or `.\\" example FILE whole` where the page shows every line of the file.
   The block's lines, with a line broken after " \\" joined to the next and
   runs of blanks and tabs taken as one blank (the node programs split
   their fields so), must be lines of the installed FILE in the same order
   (with "whole": all its lines but comments and empty ones). The page,
   rendered by groff, must show each block line as the comparison read it.
   Every installed example is shown on the page.
2. man-db's mandb builds a whatis database over the staged man tree, and
   apropos, over that tree only, finds every page for "vantor" and the
   right pages for the words a sysop would look for.
3. Every page's SEE ALSO names every other installed page.
4. Every page, as man shows it at 80 columns, fits them, and
   `man --warnings` has nothing to say of it.

Exit 0: all passed; 1: something failed; 77: groff or man-db is missing,
and nothing that could be checked failed.
"""

import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

ARGS = None
SKIP = 77

# What a sysop would look for, and the pages apropos must list for it
# (besides "vantor", which must list every page).
APROPOS_WORDS = [
    ("dipole", {"Dipol(1)"}),
    ("resonant", {"Kreis(1)"}),
    ("URONode", {"vantor-node(7)"}),
    ("LinBPQ", {"vantor-node(7)"}),
    ("FBB", {"vantor-node(7)"}),
]

# The escapes the configuration blocks may hold, as the page shows them.
# Any other escape fails the comparison, so that none is misread.
BLOCK_ESCAPES = {"\\-": "-", "\\e": "\\", "\\(aq": "'", "\\(dq": '"', "\\(rs": "\\",
                 "\\&": "", "\\fB": "", "\\fI": "", "\\fR": "", "\\fP": ""}
ESCAPE = re.compile(r"\\(\(..|f.|.)")
MARKER = re.compile(r'^\.\\"\s+example\s+(\S+)(\s+whole)?\s*$')
CONTINUED = " \\"


def run(command, **options):
    options.setdefault("stdin", subprocess.DEVNULL)
    options.setdefault("capture_output", True)
    options.setdefault("timeout", 120)
    return subprocess.run(command, **options)


def full_dir(prefix, directory):
    if os.path.isabs(directory):
        return directory
    return prefix.rstrip("/") + "/" + directory


def decode_block_line(line):
    """A line of an .EX block as the page shows it; raises ValueError on an
    escape outside BLOCK_ESCAPES."""
    def replace(match):
        escape = match.group(0)
        if escape not in BLOCK_ESCAPES:
            raise ValueError("escape %r" % escape)
        return BLOCK_ESCAPES[escape]
    return ESCAPE.sub(replace, line)


def fields(line):
    """A configuration line as its program reads it: runs of blanks and
    tabs are one separator."""
    return " ".join(line.split())


def config_lines(path):
    """The lines of an example file that are not comments or empty."""
    lines = []
    with open(path, encoding="ascii") as stream:
        for line in stream.read().splitlines():
            if line.strip() and not line.lstrip().startswith(("#", ";")):
                lines.append(fields(line))
    return lines


def page_blocks(page_path):
    """The configuration blocks of a page: (file, whole, shown lines,
    joined lines, line number); raises AssertionError on a block without
    its marker, a request or a bad escape inside a block."""
    with open(page_path, encoding="ascii") as stream:
        source = stream.read().splitlines()
    blocks = []
    for number, line in enumerate(source):
        if line.strip() != ".EX":
            continue
        marker = MARKER.match(source[number - 1]) if number else None
        if marker is None:
            raise AssertionError('%s:%d: an .EX block without `.\\" example FILE` above it'
                                 % (page_path, number + 1))
        shown = []
        for inner in source[number + 1:]:
            if inner.strip() == ".EE":
                break
            if inner.startswith((".", "'")):
                raise AssertionError("%s: a request %r inside the block of %s"
                                     % (page_path, inner, marker.group(1)))
            try:
                shown.append(decode_block_line(inner))
            except ValueError as error:
                raise AssertionError("%s: %s in the block of %s: %r"
                                     % (page_path, error, marker.group(1), inner))
        joined = []
        pending = ""
        for piece in shown:
            text = pending + (piece.lstrip() if pending else piece)
            if text.endswith(CONTINUED):
                pending = text[:-len(CONTINUED)] + " "
                continue
            pending = ""
            joined.append(fields(text))
        if pending:
            raise AssertionError("%s: the block of %s ends in a broken line"
                                 % (page_path, marker.group(1)))
        blocks.append((marker.group(1), marker.group(2) is not None, shown, joined, number + 1))
    return blocks


def is_subsequence(part, whole):
    rest = iter(whole)
    return all(any(line == candidate for candidate in rest) for line in part)


def whatis_name(line):
    """"RUN (1)  - ..." of apropos -l as "RUN(1)"."""
    match = re.match(r"^(\S+) \((\w+)\)\s+- ", line)
    return "%s(%s)" % (match.group(1), match.group(2)) if match else line


class StagedPages(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.scratch = os.path.realpath(tempfile.mkdtemp(prefix="vantor-pages-"))
        stage = os.path.join(cls.scratch, "stage")
        environment = dict(os.environ, DESTDIR=stage)
        command = [ARGS.cmake, "--install", ARGS.build_dir]
        if ARGS.config:
            command += ["--config", ARGS.config]
        done = run(command, env=environment, timeout=300)
        if done.returncode != 0:
            raise AssertionError("cmake --install: %s" % (done.stdout + done.stderr).decode())
        cls.man = stage + full_dir(ARGS.prefix, ARGS.mandir)
        cls.doc = stage + full_dir(ARGS.prefix, ARGS.docdir)
        cls.pages = {}
        for section in sorted(os.listdir(cls.man)):
            match = re.match(r"^man(\w+)$", section)
            if not match:
                continue
            for name in sorted(os.listdir(os.path.join(cls.man, section))):
                if name.endswith("." + match.group(1)):
                    page = "%s(%s)" % (name[:-len(match.group(1)) - 1], match.group(1))
                    cls.pages[page] = os.path.join(cls.man, section, name)
        # man-db keeps its own settings and caches out of the user's home.
        cls.environment = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "LC_ALL": "C",
                           "HOME": cls.scratch}

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.scratch, ignore_errors=True)

    def node_page(self):
        path = self.pages.get("vantor-node(7)")
        if path is None:
            self.skipTest("vantor-node(7) is not installed in this tree")
        return path

    def test_the_node_page_shows_the_lines_of_the_examples(self):
        blocks = page_blocks(self.node_page())
        self.assertTrue(blocks, "vantor-node(7) shows no configuration lines")
        shown_files = {}
        for name, whole, _, joined, line_number in blocks:
            entry = shown_files.setdefault(name, {"lines": [], "whole": False})
            entry["lines"] += joined
            entry["whole"] = entry["whole"] or whole
        for name, entry in sorted(shown_files.items()):
            with self.subTest(example=name):
                path = os.path.join(self.doc, name)
                self.assertTrue(os.path.isfile(path), "the page names %s, which is not installed"
                                % path)
                in_file = config_lines(path)
                if entry["whole"]:
                    self.assertEqual(entry["lines"], in_file,
                                     "vantor-node(7) against %s, every line" % path)
                else:
                    self.assertTrue(is_subsequence(entry["lines"], in_file),
                                    "vantor-node(7) shows lines of %s that the file does not hold "
                                    "in this order:\n  page: %r\n  file: %r"
                                    % (path, entry["lines"], in_file))
        installed = sorted(os.listdir(self.doc)) if os.path.isdir(self.doc) else []
        self.assertEqual(sorted(set(installed) - set(shown_files)), [],
                         "installed examples that vantor-node(7) does not show")

    def test_the_rendered_page_shows_the_block_lines(self):
        groff = shutil.which("groff")
        if groff is None:
            self.skipTest("groff is not installed")
        done = run([groff, "-t", "-man", "-Tascii", "-P", "-c", self.node_page()])
        self.assertEqual((done.returncode, done.stderr), (0, b""))
        rendered = {line.strip() for line in
                    re.sub(r".\x08", "", done.stdout.decode("ascii")).splitlines()}
        for name, _, shown, _, line_number in page_blocks(self.node_page()):
            for line in shown:
                with self.subTest(example=name, line=line):
                    self.assertIn(line.strip(), rendered,
                                  "the block of %s (page line %d) renders otherwise"
                                  % (name, line_number))

    def test_apropos_finds_every_page(self):
        mandb, apropos, lexgrog = (shutil.which(name) for name in ("mandb", "apropos", "lexgrog"))
        if None in (mandb, apropos, lexgrog):
            self.skipTest("man-db (mandb, apropos, lexgrog) is not installed")
        self.assertTrue(self.pages, "no manual page installed")
        for page, path in sorted(self.pages.items()):
            with self.subTest(page=page):
                done = run([lexgrog, path], env=self.environment)
                self.assertEqual(done.returncode, 0, "lexgrog finds no whatis line in %s: %r"
                                 % (page, done.stdout + done.stderr))
        done = run([mandb, "-q", "-c", self.man], env=self.environment)
        self.assertEqual(done.returncode, 0, (done.stdout + done.stderr).decode(errors="replace"))

        def found(word):
            result = run([apropos, "-l", "-M", self.man, word], env=self.environment)
            lines = result.stdout.decode("ascii", "replace").splitlines()
            return {whatis_name(line) for line in lines}, lines

        pages, lines = found("vantor")
        self.assertEqual(pages, set(self.pages), "apropos vantor:\n" + "\n".join(lines))
        for word, expected in APROPOS_WORDS:
            with self.subTest(word=word):
                expected = {page for page in expected if page in self.pages}
                pages, lines = found(word)
                self.assertEqual(pages, expected, "apropos %s:\n%s" % (word, "\n".join(lines)))

    def test_every_page_fits_80_columns_and_man_warns_of_nothing(self):
        man = shutil.which("man")
        if man is None:
            self.skipTest("man-db (man) is not installed")
        self.assertTrue(self.pages, "no manual page installed")
        environment = dict(self.environment, MANWIDTH="80", MAN_KEEP_FORMATTING="")
        for page, path in sorted(self.pages.items()):
            with self.subTest(page=page):
                done = run([man, "--warnings", "-l", "-P", "cat", path], env=environment)
                self.assertEqual((done.returncode, done.stderr.decode(errors="replace")), (0, ""))
                text = re.sub(r".\x08", "", done.stdout.decode("ascii"))
                wide = [line for line in text.splitlines() if len(line) > 80]
                self.assertEqual(wide, [], "%s is wider than 80 columns" % page)
                self.assertIn("NAME", text)

    def test_every_page_leads_to_the_others(self):
        reference = re.compile(r"^\.BR\s+(\S+)\s+\((\w+)\)")
        for page, path in sorted(self.pages.items()):
            with self.subTest(page=page):
                with open(path, encoding="ascii") as stream:
                    source = stream.read()
                self.assertIn("\n.SH SEE ALSO\n", source)
                see_also = source.split("\n.SH SEE ALSO\n", 1)[1].split("\n.SH ", 1)[0]
                named = {"%s(%s)" % (match.group(1).replace("\\-", "-"), match.group(2))
                         for match in map(reference.match, see_also.splitlines()) if match}
                self.assertEqual(sorted(set(self.pages) - {page} - named), [],
                                 "pages that the SEE ALSO of %s leaves out" % page)


def main():
    global ARGS
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--cmake", required=True)
    parser.add_argument("--build-dir", required=True)
    parser.add_argument("--config", default="")
    parser.add_argument("--prefix", default="/usr/local")
    parser.add_argument("--mandir", default="share/man")
    parser.add_argument("--docdir", default="share/doc/vantor")
    ARGS, rest = parser.parse_known_args()
    result = unittest.main(argv=[sys.argv[0]] + rest, verbosity=2, exit=False).result
    if not result.wasSuccessful():
        return 1
    return SKIP if result.skipped else 0


if __name__ == "__main__":
    sys.exit(main())
