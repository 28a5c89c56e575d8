#!/usr/bin/env python3
"""Installs a build into a scratch prefix and runs what was installed.

  test_install_tree.py --cmake CMAKE --build-dir DIR [--config CFG]
                       --bindir bin --run-dir libexec/vantor --mandir share/man
                       --docdir share/doc/vantor [--built NAME]...

Checks the layout (bin/RUN a relative link to the real RUN, the example
configuration beside it, no config.run written, the node examples with the
install's paths filled in), runs Dipol, Kreis and RUN through the installed
vantor-host and vantor-node, installs a second time over a sysop's
config.run, and renders every installed manual page with groff and man
(and mandoc -Tlint for vantor-node's pages). Exit 0: all passed; 1: something failed; 77: a
program is not built in this tree or groff is missing, and nothing that
could be checked failed.
"""

import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))),
                                "support"))
from common import TRAILER  # noqa: E402

SKIP = 77

CREDIT = "(c) Vantor-Tools-Projekt"
CLOSING_LINE = "73 de DB0VTR"

DIPOL_REPORT = (
    "Berechnung des Halbwellen-Dipols:\r\n"
    "o-o--------------------|   |--------------------o-o\r\n"
    "                       |   |\r\n"
    "\r\n"
    "Frequenz.................:      3.750 MHz\r\n"
    "Verkuerzungsfaktor.......:      0.975\r\n"
    "Drahtdurchmesser.........:      2.400 MilliMeter\r\n"
    "Dipolhaelfte.............:     19.490 Meter\r\n"
    "Dipollaenge..............:     38.980 Meter\r\n"
    "Strahlungswiderstand.....:     65.590 Ohm\r\n"
    "Wellenwiderstand.........:    820.720 Ohm\r\n"
    "Wellenlaenge.............:     80.000 Meter\r\n"
    "\r\n"
    + CREDIT + "\r\n"
).encode("ascii")

DIPOL_USAGE_START = b"AUFRUF: //Dipol FREQ DD\r\n"
KREIS_REPORT_START = (
    "  _______\r\n"
    " |       |\r\n"
    " / L     |      Frequenz.......F.:    100.000 MHz\r\n"
    " \\       |      Kapazitaet.....C.:      0.253 pF\r\n"
).encode("ascii")


class Checks:
    def __init__(self):
        self.failures = []
        self.skipped = []
        self.passed = 0

    def check(self, condition, what, detail=""):
        if condition:
            self.passed += 1
            print("ok    " + what)
        else:
            self.failures.append(what)
            print("FAIL  " + what + (("\n      " + detail) if detail else ""))
        return condition

    def skip(self, what):
        self.skipped.append(what)
        print("SKIP  " + what)


def run(command, **options):
    options.setdefault("stdin", subprocess.DEVNULL)
    options.setdefault("stdout", subprocess.PIPE)
    options.setdefault("stderr", subprocess.PIPE)
    options.setdefault("timeout", 60)
    return subprocess.run(command, **options)


def show(data):
    return repr(data[:600])


def is_ascii_crlf(data):
    """Only ASCII bytes, and every LF directly behind a CR, every CR before an LF."""
    if any(byte > 127 for byte in data):
        return False
    return data.count(b"\n") == data.count(b"\r\n") == data.count(b"\r")


def install(cmake, build_dir, config, prefix):
    environment = dict(os.environ)
    environment.pop("DESTDIR", None)
    command = [cmake, "--install", build_dir, "--prefix", prefix]
    if config:
        command += ["--config", config]
    return run(command, env=environment, timeout=300)


def check_layout(checks, built, prefix, bindir, run_dir, mandir, build_dir):
    bin_path = os.path.join(prefix, bindir)
    real_run_dir = os.path.join(prefix, run_dir)
    for name in ("Dipol", "Kreis", "vantor-host", "vantor-node"):
        if name in built:
            path = os.path.join(bin_path, name)
            checks.check(os.path.isfile(path) and os.access(path, os.X_OK),
                         "installed %s/%s is an executable file" % (bindir, name))
    if "RUN" in built:
        real_run = os.path.join(real_run_dir, "RUN")
        link = os.path.join(bin_path, "RUN")
        checks.check(os.path.isfile(real_run) and not os.path.islink(real_run)
                     and os.access(real_run, os.X_OK),
                     "installed %s/RUN is the real program file" % run_dir)
        target = os.readlink(link) if os.path.islink(link) else None
        checks.check(target is not None and not os.path.isabs(target),
                     "%s/RUN is a relative link" % bindir, "target: %r" % target)
        checks.check(os.path.realpath(link) == os.path.realpath(real_run),
                     "%s/RUN leads to %s/RUN" % (bindir, run_dir))
        example = os.path.join(real_run_dir, "config.run.example")
        programs = os.path.join(real_run_dir, "programs")
        expected = (programs + "\r\n" + CLOSING_LINE + "\r\n").encode()
        data = open(example, "rb").read() if os.path.isfile(example) else b""
        checks.check(data == expected,
                     "config.run.example names the installed programs directory, CR LF lines",
                     show(data))
        checks.check(os.path.isdir(programs), "the programs directory %s/programs exists" % run_dir)
        checks.check(not os.path.exists(os.path.join(real_run_dir, "config.run")),
                     "the install writes no config.run")
    checks.check(not os.path.exists(os.path.join(real_run_dir, "vantor-call")),
                 "no shell wrapper vantor-call beside RUN (vantor-node took its place)")
    for name in ("DIPOL.EXE", "KREIS.EXE", "RUN.EXE"):
        if os.path.isfile(os.path.join(build_dir, "dos", name)):
            checks.check(os.path.isfile(os.path.join(prefix, "share", "vantor", "dos", name)),
                         "the MS-DOS program %s is installed into share/vantor/dos" % name)
    for name in sorted(built):
        page = os.path.join(prefix, mandir, "man1", name + ".1")
        checks.check(os.path.isfile(page), "manual page %s/man1/%s.1 installed" % (mandir, name))


def check_through_host(checks, built, prefix, bindir):
    host = os.path.join(prefix, bindir, "vantor-host")

    def remote(line, what, expect_start=None, expect_exact=None, expect_match=None,
               contains=()):
        result = run([host, line])
        out = result.stdout
        ok = result.returncode == 0 and is_ascii_crlf(out)
        if expect_start is not None:
            ok = ok and out.startswith(expect_start)
        if expect_exact is not None:
            ok = ok and out == expect_exact
        if expect_match is not None:
            ok = ok and expect_match.match(out) is not None
        for piece in contains:
            ok = ok and piece in out
        checks.check(ok, what, "exit %d, stdout %s, stderr %r"
                     % (result.returncode, show(out), result.stderr[:300]))
        return out

    if "Dipol" in built:
        remote("//Dipol 3.75 2.4", 'vantor-host "//Dipol 3.75 2.4": the dipole report, exit 0',
               expect_exact=DIPOL_REPORT)
        remote("//dipol 3.75", 'vantor-host "//dipol 3.75" (any case): "Parameter fehlt !!"',
               expect_start=b"Parameter fehlt !!\r\n" + DIPOL_USAGE_START)
    if "Kreis" in built:
        remote("//Kreis 100 x 10", 'vantor-host "//Kreis 100 x 10": the circuit report, exit 0',
               expect_start=KREIS_REPORT_START)
    return remote


def check_run(checks, built, prefix, bindir, run_dir, remote):
    real_run_dir = os.path.realpath(os.path.join(prefix, run_dir))
    config = os.path.join(real_run_dir, "config.run")
    programs = os.path.join(real_run_dir, "programs")

    # Before the sysop writes config.run: RUN names the file beside its real
    # program file, although the host started it through bin/RUN.
    remote("//RUN Dipol 3.75 2.4", "RUN without config.run names it beside the real RUN",
           expect_exact=("Internal Error !!!\r\nFile <%s> no found !!\r\n" % config).encode())

    with open(config, "wb") as stream:
        stream.write((programs + "\r\n" + CLOSING_LINE + "\r\n").encode())
    if "Dipol" in built:
        os.symlink(os.path.join(prefix, bindir, "Dipol"), os.path.join(programs, "Dipol.exe"))

    result_block = ("\r\n*** Vantor-TASKGATE V1.0 - " + CREDIT + " - EXIT-Code: 0 ***\r\n\r\n"
                    + CLOSING_LINE + "\r\n").encode()
    # A failed start shows the system's error number, which is not 0.
    failed_block = re.compile(
        re.escape(("\r\n*** Vantor-TASKGATE V1.0 - " + CREDIT + " - EXIT-Code: ").encode())
        + rb"[1-9][0-9]* \*\*\*\r\n"
        + re.escape(("Program or Path not found, or not enough Memory!!\r\n\r\n"
                     + CLOSING_LINE + "\r\n").encode()) + rb"\Z")

    remote("//RUN", "RUN with only the trailer greets the caller",
           expect_exact=b"Hey DL1ABC, missing Program-Name !!\r\nType: //RUN PROGNAME [PARAS]\r\n")
    remote("//RUN Nothere 1 2", "RUN of a program that is not there: the failure line",
           expect_match=failed_block)
    remote("//RUN ../Dipol", "RUN refuses a name with a slash",
           expect_match=failed_block)
    if "Dipol" in built:
        # RUN never passes the trailer on: Dipol gets two words and answers
        # with its usage text; stdout is a pipe, so RUN's buffered banner
        # follows the child's output.
        out = remote("//RUN Dipol 3.75 2.4",
                     "RUN Dipol 3.75 2.4: Dipol sees no trailer (usage text), EXIT-Code: 0",
                     expect_start=DIPOL_USAGE_START)
        checks.check(out.endswith(result_block), "RUN's result block follows with the closing line",
                     show(out[-200:]))
        remote("//RUN Dipol 3.75 2.4 7 DB0VTR DL1ABC",
               "RUN Dipol with five user words: the dipole report, EXIT-Code: 0",
               expect_exact=DIPOL_REPORT + result_block)
    else:
        checks.skip("RUN starting Dipol.exe (Dipol not built)")


NODE_EXAMPLES = {
    # file: whether it names the installed vantor-node
    "uronode.conf": True, "ax25d.conf": True, "bpq32.cfg": False, "inetd.conf": True,
    "vantor-node.socket": False, "vantor-node@.service": True, "fbb-pg.txt": True,
}


def check_node(checks, built, prefix, bindir, docdir):
    """The installed adapter as the node software starts it, and its
    examples with this install's paths."""
    node = os.path.join(prefix, bindir, "vantor-node")
    for name, names_node in sorted(NODE_EXAMPLES.items()):
        path = os.path.join(prefix, docdir, name)
        data = open(path, "rb").read() if os.path.isfile(path) else b""
        checks.check(data != b"" and b"@VANTOR" not in data
                     and (not names_node or (node + " ").encode() in data.replace(b"\t", b" ")),
                     "node example %s/%s installed with the real path %s" % (docdir, name, node),
                     show(data))
    if "Dipol" in built:
        result = run([node, "call", "Dipol", "DL1ABC-7", "3.75", "", "2.4", ""])
        checks.check(result.returncode == 0 and result.stdout == DIPOL_REPORT,
                     "vantor-node call Dipol adds the trailer and drops empty words (Dipol report)",
                     "exit %d, %s %r" % (result.returncode, show(result.stdout), result.stderr))
        result = run([node, "session"], stdin=None, input=b"DL1ABC\rDIPOL 3.75 2.4\rB\r")
        checks.check(result.returncode == 0 and DIPOL_REPORT + b"DB0VTR> 73, bye.\r\n" in result.stdout,
                     "vantor-node session: the Dipol report between prompts, CR-only lines",
                     "exit %d, %s" % (result.returncode, show(result.stdout)))
    if "RUN" in built:
        result = run([node, "call", "RUN", "DL1ABC-7"])
        checks.check(result.returncode == 0 and result.stdout ==
                     b"Hey DL1ABC-7, missing Program-Name !!\r\nType: //RUN PROGNAME [PARAS]\r\n",
                     "vantor-node: the caller is the last trailer word (RUN greets it)",
                     "exit %d, %s" % (result.returncode, show(result.stdout)))
    result = run([node, "call", "Dipol", "DL1 ABC"])
    checks.check(result.returncode == 2 and b"not one word" in result.stdout,
                 "vantor-node refuses a caller with a blank")


def check_pages(checks, built, prefix, mandir, bindir):
    groff = shutil.which("groff")
    man = shutil.which("man")
    mandoc = shutil.which("mandoc")
    pages = [os.path.join(prefix, mandir, "man1", name + ".1") for name in sorted(built)]
    if "vantor-node" in built:
        seventh = os.path.join(prefix, mandir, "man7", "vantor-node.7")
        checks.check(os.path.isfile(seventh), "manual page %s/man7/vantor-node.7 installed" % mandir)
        pages.append(seventh)
    pages = [page for page in pages if os.path.isfile(page)]
    for page in pages:
        data = open(page, "rb").read()
        checks.check(all(byte < 128 for byte in data), "%s is ASCII" % os.path.basename(page))
        if os.path.basename(page).startswith("vantor-node."):
            folder = os.path.join(prefix, bindir).encode()
            checks.check(b"@VANTOR" not in data and folder + b"/" in data,
                         "%s names the installed folder %s" % (os.path.basename(page), folder.decode()))
            if mandoc is not None:
                result = run([mandoc, "-Tlint", page])
                checks.check(result.returncode == 0 and result.stdout + result.stderr == b"",
                             "mandoc -Tlint %s: nothing to say" % os.path.basename(page),
                             (result.stdout + result.stderr).decode(errors="replace"))
        if groff is None:
            continue
        result = run([groff, "-ww", "-z", "-man", page])
        checks.check(result.returncode == 0 and result.stderr == b"" and result.stdout == b"",
                     "groff -ww -z -man %s: no warnings" % os.path.basename(page),
                     result.stderr.decode(errors="replace"))
        result = run([groff, "-ww", "-man", "-Tascii", page])
        text = re.sub(r".\x08", "", result.stdout.decode("ascii", "replace"))
        width = max((len(line) for line in text.splitlines()), default=0)
        checks.check(result.returncode == 0 and result.stderr == b"" and width <= 80,
                     "groff -Tascii %s fits 80 columns (widest line %d)"
                     % (os.path.basename(page), width),
                     result.stderr.decode(errors="replace"))
        if man is not None:
            environment = dict(os.environ, MANWIDTH="80", MAN_KEEP_FORMATTING="")
            result = run([man, "-l", "-P", "cat", page], env=environment)
            checks.check(result.returncode == 0 and b"NAME" in result.stdout,
                         "man -l %s" % os.path.basename(page),
                         result.stderr.decode(errors="replace"))
    if groff is None:
        checks.skip("groff -ww -z -man on the pages (groff is not installed)")
    if mandoc is None and "vantor-node" in built:
        checks.skip("mandoc -Tlint on vantor-node's pages (mandoc is not installed)")
    if man is None:
        print("note  man is not installed; man -l not tried")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--cmake", required=True)
    parser.add_argument("--build-dir", required=True)
    parser.add_argument("--config", default="")
    parser.add_argument("--bindir", default="bin")
    parser.add_argument("--run-dir", default="libexec/vantor")
    parser.add_argument("--mandir", default="share/man")
    parser.add_argument("--docdir", default="share/doc/vantor")
    parser.add_argument("--built", action="append", default=[])
    parser.add_argument("--keep", action="store_true", help="keep the scratch prefix")
    arguments = parser.parse_args()

    built = set(arguments.built)
    missing = sorted({"Dipol", "Kreis", "RUN", "vantor-host", "vantor-node"} - built)
    for directory in (arguments.bindir, arguments.run_dir, arguments.mandir, arguments.docdir):
        if os.path.isabs(directory):
            print("SKIP: install folder %s is absolute; it would not go into a scratch prefix"
                  % directory)
            return SKIP
    if "vantor-host" not in built:
        print("SKIP: vantor-host is not built in this tree; nothing to run the programs through")
        return SKIP

    checks = Checks()
    prefix = tempfile.mkdtemp(prefix="vantor-install-")
    try:
        result = install(arguments.cmake, arguments.build_dir, arguments.config, prefix)
        if not checks.check(result.returncode == 0, "cmake --install into %s" % prefix,
                            (result.stdout + result.stderr).decode(errors="replace")):
            return 1
        check_layout(checks, built, prefix, arguments.bindir, arguments.run_dir, arguments.mandir,
                     arguments.build_dir)
        remote = check_through_host(checks, built, prefix, arguments.bindir)
        if "RUN" in built:
            check_run(checks, built, prefix, arguments.bindir, arguments.run_dir, remote)
        if "vantor-node" in built:
            check_node(checks, built, prefix, arguments.bindir, arguments.docdir)
        check_pages(checks, built, prefix, arguments.mandir, arguments.bindir)

        if "RUN" in built:
            # A second install over the sysop's configuration keeps it.
            config = os.path.join(prefix, arguments.run_dir, "config.run")
            before = open(config, "rb").read()
            result = install(arguments.cmake, arguments.build_dir, arguments.config, prefix)
            checks.check(result.returncode == 0 and open(config, "rb").read() == before
                         and os.path.islink(os.path.join(prefix, arguments.bindir, "RUN")),
                         "a second install keeps config.run and the RUN link",
                         (result.stdout + result.stderr).decode(errors="replace"))
    finally:
        if arguments.keep or checks.failures:
            print("scratch prefix kept: " + prefix)
        else:
            shutil.rmtree(prefix, ignore_errors=True)

    print("%d checks passed, %d failed" % (checks.passed, len(checks.failures)))
    if checks.failures:
        return 1
    if missing or checks.skipped:
        print("SKIP: not built here: %s; not checked: %s"
              % (", ".join(missing) or "nothing", "; ".join(checks.skipped) or "nothing"))
        return SKIP
    return 0


if __name__ == "__main__":
    sys.exit(main())
