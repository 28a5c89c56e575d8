#!/usr/bin/env python3
"""Installs a build, staged with DESTDIR, and runs what was installed.

  test_install_tree.py --cmake CMAKE --build-dir DIR [--config CFG]
                       --prefix /usr/local --bindir bin --run-dir lib/vantor
                       --libexecdir libexec --sysconfdir etc
                       --programs-dir /srv/vantor/programs --mandir share/man
                       --docdir share/doc/vantor [--built NAME]...

The folders are given as configured: relative ones lie below the prefix,
and sysconfdir lies in /etc for the prefix /usr. Three installs, none of
which writes outside a scratch folder:

1. Staged with DESTDIR for the configured prefix: the layout (bin/RUN a
   relative link to the real RUN, the link config.run beside it to
   sysconfdir/vantor/config.run, that file written naming the programs
   directory, only programs in libexec, the node examples with the
   install's paths filled in), the install manifest (paths without
   DESTDIR, each one installed), Dipol, Kreis and RUN run through the
   installed vantor-host and vantor-node, RUN reading config.run through
   the link, and every manual page rendered with groff and man (and
   mandoc -Tlint for every page).
2. Staged for the prefix /usr: config.run in /etc/vantor, the programs
   directory outside /usr, and installs over a sysop's config.run, which
   is kept.
3. With --prefix into a scratch folder and no DESTDIR, when every folder is
   relative: the whole tree inside that folder, RUN finding its config.run.

Exit 0: all passed; 1: something failed; 77: a program is not built in this
tree or groff is missing, and nothing that could be checked failed.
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
import emulator  # noqa: E402
import tally  # noqa: E402

SKIP = 77
DEFAULT_PROGRAMS_DIR = "/srv/vantor/programs"

CREDIT = "(c) Vantor-Tools-Projekt"
CLOSING_LINE = "73 de N0CALL"
# The shipped settings file of vantor-node, installed as it is.
SETTINGS_SOURCE = os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(
    os.path.abspath(__file__)))), "examples", "vantor.conf")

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


class Layout:
    """The folders of one install as full paths without DESTDIR, and the
    stage they are written into ("" for none)."""

    def __init__(self, arguments, prefix, stage):
        self.prefix = prefix
        self.stage = stage
        self.arguments = arguments
        self.bin = full_dir(prefix, arguments.bindir)
        self.run = full_dir(prefix, arguments.run_dir)
        self.libexec = full_dir(prefix, arguments.libexecdir)
        self.config = os.path.join(full_sysconf_dir(prefix, arguments.sysconfdir), "vantor")
        self.programs = full_dir(prefix, arguments.programs_dir)
        self.programs_relative = not os.path.isabs(arguments.programs_dir)
        self.man = full_dir(prefix, arguments.mandir)
        self.doc = full_dir(prefix, arguments.docdir)
        self.dos = full_dir(prefix, "share/vantor/dos")
        self.fbb_pg = arguments.fbb_pg_dir  # the node software's, not the install's

    def staged(self, *pieces):
        """Where an installed path lies in the stage."""
        return self.stage + os.path.join(*pieces)


def full_dir(prefix, directory):
    if os.path.isabs(directory):
        return directory
    return prefix.rstrip("/") + "/" + directory


def full_sysconf_dir(prefix, directory):
    """sysconfdir as the install places it (the rule of GNUInstallDirs):
    /etc for the prefixes / and /usr, /etc/opt/NAME for /opt/NAME."""
    prefix = prefix.rstrip("/")
    if os.path.isabs(directory):
        return directory
    if prefix in ("", "/usr"):
        return "/" + directory
    if prefix.startswith("/opt/"):
        return "/%s/opt/%s" % (directory, prefix[len("/opt/"):])
    return prefix + "/" + directory


def link_text(link_folder, target):
    """A link's text as the install writes it: relative within one
    top-level folder, absolute from one to another."""
    if link_folder.split("/")[1] == target.split("/")[1]:
        return os.path.relpath(target, link_folder)
    return target


def install(cmake, build_dir, config, prefix=None, stage=None):
    environment = dict(os.environ)
    environment.pop("DESTDIR", None)
    if stage is not None:
        environment["DESTDIR"] = stage
    command = [cmake, "--install", build_dir]
    if prefix is not None:
        command += ["--prefix", prefix]
    if config:
        command += ["--config", config]
    return run(command, env=environment, timeout=300)


def configuration(programs):
    return (programs + "\r\n" + CLOSING_LINE + "\r\n").encode()


def read_plain(path):
    if os.path.isfile(path) and not os.path.islink(path):
        return open(path, "rb").read()
    return None


def check_layout(checks, built, layout, build_dir):
    for name in ("Dipol", "Kreis", "vantor-host", "vantor-node"):
        if name in built:
            path = layout.staged(layout.bin, name)
            checks.check(os.path.isfile(path) and os.access(path, os.X_OK),
                         "%s/%s is an executable file" % (layout.bin, name))
    if "RUN" in built:
        real_run = layout.staged(layout.run, "RUN")
        link = layout.staged(layout.bin, "RUN")
        checks.check(os.path.isfile(real_run) and not os.path.islink(real_run)
                     and os.access(real_run, os.X_OK),
                     "%s/RUN is the real program file" % layout.run)
        target = os.readlink(link) if os.path.islink(link) else None
        checks.check(target is not None and not os.path.isabs(target),
                     "%s/RUN is a relative link" % layout.bin, "target: %r" % target)
        checks.check(os.path.realpath(link) == os.path.realpath(real_run),
                     "%s/RUN leads to %s/RUN" % (layout.bin, layout.run))

        config_link = layout.staged(layout.run, "config.run")
        config = os.path.join(layout.config, "config.run")
        expected = link_text(layout.run, config)
        target = os.readlink(config_link) if os.path.islink(config_link) else None
        checks.check(target == expected,
                     "%s/config.run is the link %r to %s" % (layout.run, expected, config),
                     "link text: %r" % target)
        data = read_plain(layout.staged(config))
        checks.check(data == configuration(layout.programs),
                     "%s names the programs directory %s and the closing line, CR LF"
                     % (config, layout.programs), show(data or b""))
        programs = layout.staged(layout.programs)
        if layout.programs_relative:
            checks.check(os.path.isdir(programs),
                         "the programs directory %s below the prefix is made" % layout.programs)
        elif layout.stage:
            checks.check(not os.path.exists(programs),
                         "the programs directory %s, the site's, is left to the site"
                         % layout.programs)
    others = []
    for folder, _, names in os.walk(layout.staged(layout.libexec)):
        for name in names:
            path = os.path.join(folder, name)
            if os.path.islink(path) or not os.access(path, os.X_OK):
                others.append(path[len(layout.stage):])
    checks.check(not others, "%s holds programs only" % layout.libexec, "others: %r" % others)
    checks.check(not os.path.lexists(layout.staged(layout.libexec, "vantor", "vantor-call"))
                 and not os.path.lexists(layout.staged(layout.run, "vantor-call")),
                 "no shell wrapper vantor-call (vantor-node took its place)")
    for name in ("DIPOL.EXE", "KREIS.EXE", "RUN.EXE"):
        if os.path.isfile(os.path.join(build_dir, "dos", name)):
            checks.check(os.path.isfile(layout.staged(layout.dos, name)),
                         "the MS-DOS program %s is installed into %s" % (name, layout.dos))
    if "vantor-node" in built:
        settings = os.path.join(layout.config, "vantor.conf")
        data = read_plain(layout.staged(settings))
        checks.check(data == read_plain(SETTINGS_SOURCE) and b"\nHOST_CALL=N0CALL\n" in data,
                     "%s is the shipped settings file with HOST_CALL=N0CALL" % settings,
                     show(data or b""))
    for name in sorted(built):
        page = layout.staged(layout.man, "man1", name + ".1")
        checks.check(os.path.isfile(page), "manual page %s/man1/%s.1 installed" % (layout.man, name))


def check_manifest(checks, built, build_dir, layout):
    """install_manifest.txt names every installed path, without DESTDIR; the
    sysop's config.run is not among them."""
    manifest = os.path.join(build_dir, "install_manifest.txt")
    entries = open(manifest).read().split("\n") if os.path.isfile(manifest) else []
    entries = [entry for entry in entries if entry]
    staged = [entry for entry in entries if layout.stage and entry.startswith(layout.stage)]
    checks.check(entries and not staged, "the manifest names the paths without DESTDIR",
                 "with DESTDIR: %r" % staged)
    missing = [entry for entry in entries if not os.path.lexists(layout.staged(entry))]
    checks.check(not missing, "every path of the manifest is installed", "missing: %r" % missing)
    if "RUN" in built:
        links = [os.path.join(layout.bin, "RUN"), os.path.join(layout.run, "config.run")]
        checks.check(all(link in entries for link in links),
                     "the manifest names the links %s" % " and ".join(links),
                     "entries: %r" % entries)
        checks.check(os.path.join(layout.config, "config.run") not in entries,
                     "the manifest leaves config.run out: removing what it names keeps that file")
    if "vantor-node" in built:
        checks.check(os.path.join(layout.config, "vantor.conf") not in entries,
                     "the manifest leaves vantor.conf out: removing what it names keeps that file")
    outside = [entry for entry in entries
               if not entry.startswith(layout.prefix.rstrip("/") + "/")
               and not entry.startswith(layout.config + "/")]
    checks.check(not outside, "every path of the manifest lies below the prefix (or in sysconfdir)",
                 "outside: %r" % outside)


def check_through_host(checks, built, layout):
    host = layout.staged(layout.bin, "vantor-host")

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


def check_run(checks, built, layout, scratch, remote):
    """RUN, started through bin/RUN, reads config.run through the link beside
    its real program file."""
    real_run_dir = os.path.realpath(layout.staged(layout.run))
    config = layout.staged(layout.config, "config.run")
    link = layout.staged(layout.run, "config.run")
    if os.path.isabs(os.readlink(link)):
        # An absolute link leads out of the stage, to the system's file; it is
        # pointed at the staged file for the runs (its text is checked above).
        os.unlink(link)
        os.symlink(config, link)

    remote("//RUN", "RUN with only the trailer reads the installed config.run and greets the caller",
           expect_exact=b"Hey DL1ABC, missing Program-Name !!\r\nType: //RUN PROGNAME [PARAS]\r\n")
    # Without the file in sysconfdir, RUN names the path beside its real
    # program file, although the host started it through bin/RUN.
    os.unlink(config)
    remote("//RUN Dipol 3.75 2.4", "RUN without config.run names the link beside the real RUN",
           expect_exact=("Internal Error !!!\r\nFile <%s/config.run> no found !!\r\n"
                         % real_run_dir).encode())

    programs = os.path.join(scratch, "programs")
    os.mkdir(programs)
    with open(config, "wb") as stream:
        stream.write(configuration(programs))
    if "Dipol" in built:
        os.symlink(layout.staged(layout.bin, "Dipol"), os.path.join(programs, "Dipol.exe"))

    result_block = ("\r\n*** Vantor-TASKGATE V1.0 - " + CREDIT + " - EXIT-Code: 0 ***\r\n\r\n"
                    + CLOSING_LINE + "\r\n").encode()
    # A failed start shows the system's error number, which is not 0.
    failed_block = re.compile(
        re.escape(("\r\n*** Vantor-TASKGATE V1.0 - " + CREDIT + " - EXIT-Code: ").encode())
        + rb"[1-9][0-9]* \*\*\*\r\n"
        + re.escape(("Program or Path not found, or not enough Memory!!\r\n\r\n"
                     + CLOSING_LINE + "\r\n").encode()) + rb"\Z")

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
    "vantor-node-agw.service": True,
}


def check_node(checks, built, layout):
    """The installed adapter as the node software starts it, and its
    examples with this install's paths."""
    node = layout.staged(layout.bin, "vantor-node")
    installed = os.path.join(layout.bin, "vantor-node")
    for name, names_node in sorted(NODE_EXAMPLES.items()):
        path = layout.staged(layout.doc, name)
        data = open(path, "rb").read() if os.path.isfile(path) else b""
        checks.check(data != b"" and b"@VANTOR" not in data
                     and (not names_node or (installed + " ").encode() in data.replace(b"\t", b" ")),
                     "node example %s/%s installed with the real path %s" % (layout.doc, name, installed),
                     show(data))
    # FBB's PG folder is the target's: /usr/lib/<its multiarch name>/fbb/pg.
    for path in (layout.staged(layout.doc, "fbb-pg.txt"),
                 layout.staged(layout.man, "man7", "vantor-node.7")):
        data = open(path, "rb").read() if os.path.isfile(path) else b""
        checks.check(("%s/dipol" % layout.fbb_pg).encode() in data,
                     "%s names the target's PG folder %s" % (path, layout.fbb_pg))
    # The installed adapter reads its compiled-in settings file, that of the
    # configured prefix; the staged one it reads through --settings. The
    # shipped file refuses every start until the sysop sets HOST_CALL.
    result = run([node, "--help"])
    compiled = re.search(rb"--settings FILE +the settings file \(default (.*)\)\r\n", result.stdout)
    expected = os.path.join(full_sysconf_dir(layout.arguments.prefix, layout.arguments.sysconfdir),
                            "vantor", "vantor.conf")
    checks.check(compiled is not None and compiled.group(1).decode() == expected,
                 "vantor-node reads %s, the configured prefix's settings file" % expected,
                 show(result.stdout))
    settings = layout.staged(layout.config, "vantor.conf")
    result = run([node, "--settings", settings, "call", "Dipol", "DL1ABC-7", "3.75", "2.4"])
    checks.check(result.returncode == 78 and result.stdout ==
                 b"vantor-node: this station is not set up yet; nothing started.\r\n",
                 "the installed vantor-node with the shipped settings file refuses to start (N0CALL)",
                 "exit %d, %s" % (result.returncode, show(result.stdout)))
    shipped = open(settings, "rb").read()
    with open(settings, "wb") as stream:
        stream.write(shipped.replace(b"\nHOST_CALL=N0CALL\n", b"\nHOST_CALL=%s\n" % TRAILER[1].encode()))
    node = [node, "--settings", settings]
    if "Dipol" in built:
        result = run(node + ["call", "Dipol", "DL1ABC-7", "3.75", "", "2.4", ""])
        checks.check(result.returncode == 0 and result.stdout == DIPOL_REPORT,
                     "vantor-node call Dipol adds the trailer and drops empty words (Dipol report)",
                     "exit %d, %s %r" % (result.returncode, show(result.stdout), result.stderr))
        result = run(node + ["session"], stdin=None, input=b"DL1ABC\rDIPOL 3.75 2.4\rB\r")
        checks.check(result.returncode == 0 and DIPOL_REPORT + b"DB0VTR> 73, bye.\r\n" in result.stdout,
                     "vantor-node session: the Dipol report between prompts, CR-only lines",
                     "exit %d, %s" % (result.returncode, show(result.stdout)))
    if "RUN" in built:
        result = run(node + ["call", "RUN", "DL1ABC-7"])
        checks.check(result.returncode == 0 and result.stdout ==
                     b"Hey DL1ABC-7, missing Program-Name !!\r\nType: //RUN PROGNAME [PARAS]\r\n",
                     "vantor-node: the caller is the last trailer word (RUN greets it)",
                     "exit %d, %s" % (result.returncode, show(result.stdout)))
    result = run(node + ["call", "Dipol", "DL1 ABC"])
    checks.check(result.returncode == 2 and b"not one word" in result.stdout,
                 "vantor-node refuses a caller with a blank")
    with open(settings, "wb") as stream:
        stream.write(shipped)


def check_pages(checks, built, layout):
    groff = shutil.which("groff")
    man = shutil.which("man")
    mandoc = shutil.which("mandoc")
    pages = [layout.staged(layout.man, "man1", name + ".1") for name in sorted(built)]
    # vantor-node's pages of sections 7 and 5 (its settings file), and that
    # of RUN's config.run.
    further = []
    if "vantor-node" in built:
        further += [("man7", "vantor-node.7"), ("man5", "vantor.conf.5")]
    if "RUN" in built:
        further.append(("man5", "config.run.5"))
    for section, name in further:
        path = layout.staged(layout.man, section, name)
        checks.check(os.path.isfile(path), "manual page %s/%s/%s installed" % (layout.man, section, name))
        pages.append(path)
    pages = [page for page in pages if os.path.isfile(page)]
    for page in pages:
        data = open(page, "rb").read()
        checks.check(all(byte < 128 for byte in data), "%s is ASCII" % os.path.basename(page))
        if os.path.basename(page).startswith("vantor-node."):
            folder = layout.bin.encode()
            checks.check(b"@VANTOR" not in data and folder + b"/" in data,
                         "%s names the installed folder %s" % (os.path.basename(page), layout.bin))
        if os.path.basename(page) == "vantor.conf.5":
            settings = os.path.join(full_sysconf_dir(layout.arguments.prefix, layout.arguments.sysconfdir),
                                    "vantor", "vantor.conf").encode()
            checks.check(b"@VANTOR" not in data and settings in data,
                         "vantor.conf.5 names the install's settings file %s" % settings.decode())
        if mandoc is not None:
            result = run([mandoc, "-Tlint", page])
            checks.check(result.returncode == 0 and result.stdout + result.stderr == b"",
                         "mandoc -Tlint %s: nothing to say" % os.path.basename(page),
                         (result.stdout + result.stderr).decode(errors="replace"))
        if groff is None:
            continue
        result = run([groff, "-t", "-ww", "-z", "-man", page])
        checks.check(result.returncode == 0 and result.stderr == b"" and result.stdout == b"",
                     "groff -ww -z -man %s: no warnings" % os.path.basename(page),
                     result.stderr.decode(errors="replace"))
        result = run([groff, "-t", "-ww", "-man", "-Tascii", page])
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


def staged_install(checks, arguments, built, prefix, scratch, name):
    """Installs into a fresh stage below scratch; returns its layout, or None."""
    stage = os.path.join(scratch, name)
    os.mkdir(stage)
    layout = Layout(arguments, prefix, stage)
    result = install(arguments.cmake, arguments.build_dir, arguments.config,
                     prefix=None if prefix == arguments.prefix else prefix, stage=stage)
    if not checks.check(result.returncode == 0,
                        "DESTDIR=%s cmake --install (prefix %s)" % (stage, prefix),
                        (result.stdout + result.stderr).decode(errors="replace")):
        return None
    check_layout(checks, built, layout, arguments.build_dir)
    check_manifest(checks, built, arguments.build_dir, layout)
    return layout


def round_configured_prefix(checks, arguments, built, scratch):
    print("-- staged with DESTDIR, configured prefix %s" % arguments.prefix)
    layout = staged_install(checks, arguments, built, arguments.prefix, scratch, "stage")
    if layout is None:
        return
    remote = check_through_host(checks, built, layout)
    if "RUN" in built:
        check_run(checks, built, layout, scratch, remote)
    if "vantor-node" in built:
        check_node(checks, built, layout)
    check_pages(checks, built, layout)


def round_usr(checks, arguments, built, scratch):
    print("-- staged with DESTDIR, prefix /usr")
    layout = staged_install(checks, arguments, built, "/usr", scratch, "stage-usr")
    if layout is None or "RUN" not in built:
        return
    checks.check(os.path.isfile(os.path.join(layout.stage, "etc", "vantor", "config.run"))
                 and not os.path.exists(os.path.join(layout.stage, "usr", "etc")),
                 "prefix /usr: config.run is /etc/vantor/config.run (not /usr/etc)")
    if arguments.programs_dir == DEFAULT_PROGRAMS_DIR:
        checks.check(not layout.programs.startswith("/usr/"),
                     "prefix /usr: the programs directory %s lies outside /usr" % layout.programs)
        checks.check(not os.path.exists(os.path.join(layout.stage, "srv")),
                     "prefix /usr: nothing is written into /srv")

    # Installs over a sysop's configuration: a file and a link are both kept.
    config = layout.staged(layout.config, "config.run")
    sysop = b"/home/sysop/programs\r\n73 de DL0XYZ\r\n"
    with open(config, "wb") as stream:
        stream.write(sysop)
    result = install(arguments.cmake, arguments.build_dir, arguments.config,
                     prefix="/usr", stage=layout.stage)
    checks.check(result.returncode == 0 and read_plain(config) == sysop
                 and b"Keeping: " + config.encode() in result.stdout,
                 "a second install keeps the sysop's config.run and says so",
                 (result.stdout + result.stderr).decode(errors="replace"))
    if "vantor-node" in built:
        settings = layout.staged(layout.config, "vantor.conf")
        sysop = b"HOST_CALL=DL0XYZ\n"
        with open(settings, "wb") as stream:
            stream.write(sysop)
        result = install(arguments.cmake, arguments.build_dir, arguments.config,
                         prefix="/usr", stage=layout.stage)
        checks.check(result.returncode == 0 and read_plain(settings) == sysop
                     and b"Keeping: " + settings.encode() in result.stdout,
                     "a second install keeps the sysop's vantor.conf and says so",
                     (result.stdout + result.stderr).decode(errors="replace"))
    os.unlink(config)
    os.symlink("/home/sysop/config.run", config)
    result = install(arguments.cmake, arguments.build_dir, arguments.config,
                     prefix="/usr", stage=layout.stage)
    checks.check(result.returncode == 0 and os.path.islink(config)
                 and os.readlink(config) == "/home/sysop/config.run",
                 "an install keeps a config.run that is the sysop's link (even a dangling one)")
    checks.check(os.path.islink(layout.staged(layout.bin, "RUN"))
                 and os.path.islink(layout.staged(layout.run, "config.run")),
                 "an install over an installed tree renews the two links")


def round_plain_prefix(checks, arguments, built, scratch):
    folders = (arguments.bindir, arguments.run_dir, arguments.libexecdir, arguments.sysconfdir,
               arguments.mandir, arguments.docdir)
    if any(os.path.isabs(folder) for folder in folders):
        print("note  an install folder is absolute; the install without DESTDIR is not tried, "
              "since it would write outside the scratch folder")
        return
    prefix = os.path.join(scratch, "prefix")
    print("-- --prefix %s, no DESTDIR" % prefix)
    layout = Layout(arguments, prefix, "")
    result = install(arguments.cmake, arguments.build_dir, arguments.config, prefix=prefix)
    if not checks.check(result.returncode == 0, "cmake --install --prefix %s" % prefix,
                        (result.stdout + result.stderr).decode(errors="replace")):
        return
    check_layout(checks, built, layout, arguments.build_dir)
    check_manifest(checks, built, arguments.build_dir, layout)
    if "RUN" in built:
        result = run([os.path.join(layout.bin, "RUN"), "7", "DB0VTR", "DL1ABC"])
        checks.check(result.stdout == b"Hey DL1ABC, missing Program-Name !!\r\n"
                     b"Type: //RUN PROGNAME [PARAS]\r\n",
                     "RUN reads %s/config.run through the link" % layout.config, show(result.stdout))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--cmake", required=True)
    parser.add_argument("--build-dir", required=True)
    parser.add_argument("--config", default="")
    parser.add_argument("--prefix", default="/usr/local")
    parser.add_argument("--bindir", default="bin")
    parser.add_argument("--run-dir", default="lib/vantor")
    parser.add_argument("--libexecdir", default="libexec")
    parser.add_argument("--sysconfdir", default="etc")
    parser.add_argument("--programs-dir", default=DEFAULT_PROGRAMS_DIR)
    parser.add_argument("--mandir", default="share/man")
    parser.add_argument("--docdir", default="share/doc/vantor")
    parser.add_argument("--fbb-pg-dir", required=True, help="FBB's PG folder the examples name")
    parser.add_argument("--built", action="append", default=[])
    parser.add_argument("--keep", action="store_true", help="keep the scratch folder")
    emulator.add_option(parser)
    arguments = parser.parse_args()
    # A cross build's installed programs run where the kernel hands them to
    # qemu (binfmt_misc), as on the board: started directly, not through the
    # emulator's command line.
    emulator.use(arguments.emulator)
    if emulator.starts_blocked():
        print("SKIP: under %s: %s" % (emulator.name(), emulator.START_SKIP_REASON))
        return SKIP

    built = set(arguments.built)
    missing = sorted({"Dipol", "Kreis", "RUN", "vantor-host", "vantor-node"} - built)
    if "vantor-host" not in built:
        print("SKIP: vantor-host is not built in this tree; nothing to run the programs through")
        return SKIP

    checks = Checks()
    scratch = os.path.realpath(tempfile.mkdtemp(prefix="vantor-install-"))
    try:
        round_configured_prefix(checks, arguments, built, scratch)
        round_usr(checks, arguments, built, scratch)
        round_plain_prefix(checks, arguments, built, scratch)
    finally:
        if arguments.keep or checks.failures:
            print("scratch folder kept: " + scratch)
        else:
            shutil.rmtree(scratch, ignore_errors=True)

    print("%d checks passed, %d failed" % (checks.passed, len(checks.failures)))
    tally.print_tally(checks.passed, len(checks.failures), len(checks.skipped))
    if checks.failures:
        return 1
    if missing or checks.skipped:
        print("SKIP: not built here: %s; not checked: %s"
              % (", ".join(missing) or "nothing", "; ".join(checks.skipped) or "nothing"))
        return SKIP
    return 0


if __name__ == "__main__":
    sys.exit(main())
