#!/usr/bin/env python3
"""Runs MS-DOS programs in DOSBox, many cases in one headless DOSBox start,
and compares each case's standard output (exact bytes) and exit code.

The core is run_cases(cases, exe_dir): it lays out a drive C: in a temporary
folder, writes a TESTS.BAT that runs every case with its output redirected
to a file of its own and records the exact exit code with 256 lines of
"IF ERRORLEVEL n IF NOT ERRORLEVEL n+1", runs DOSBox once under a time
limit and reads the files back. Standard library only.

Layout of drive C: during a run
  C:\\BIN\\       every *.EXE / *.COM of exe_dir (programs run from here)
  C:\\Cnnn\\      the folder of case nnn: its files, and the program itself
                 when the case asks for placement "copy"
  C:\\OUT\\       Onnn.TXT (standard output), Ennn.TXT (exit code)
  C:\\Z0.COM, C:\\Z1.COM  set the exit code to 0 / 1 before each case, so a
                 program that fails to load cannot pass with a stale code

With the environment variable VANTOR_DOS_STACK_LOG set to a file, each
DOSBox start ends by copying the 16 bytes of the BIOS's inter-application
area (0040:00F0), where the stack-measuring test builds of the programs
note their deepest stack use, and appends them to that file as one line of
hex digits (test_dos_stack.py reads them).
"""

import os
import shutil
import struct
import subprocess
import tempfile
import time

# mov ax, 40h; mov ds, ax; mov dx, 0F0h; mov cx, 16; mov bx, 1; mov ah, 40h;
# int 21h; mov ax, 4C00h; int 21h: the inter-application area to standard
# output.
_STACK_AREA_COM = bytes([0xB8, 0x40, 0x00, 0x8E, 0xD8, 0xBA, 0xF0, 0x00, 0xB9, 0x10, 0x00,
                         0xBB, 0x01, 0x00, 0xB4, 0x40, 0xCD, 0x21, 0xB8, 0x00, 0x4C, 0xCD,
                         0x21])
STACK_LOG_VARIABLE = "VANTOR_DOS_STACK_LOG"
STACK_AREA_BYTES = 16

# Bytes that cannot stand in a DOS command line written in a batch file.
_UNSAFE_TAIL_BYTES = set(b"<>|%\r\n\x00\x1a")

# mov ax, 4C00h + code; int 21h
_SET_EXIT_COM = {0: bytes([0xB8, 0x00, 0x4C, 0xCD, 0x21]),
                 1: bytes([0xB8, 0x01, 0x4C, 0xCD, 0x21])}

_DOSBOX_CONF = """\
[sdl]
fullscreen=false
output=surface
[dosbox]
machine=svga_s3
memsize=16
[cpu]
core=normal
cputype=auto
cycles=max
[mixer]
nosound=true
[speaker]
pcspeaker=false
tandy=off
disney=false
[sblaster]
sbtype=none
[gus]
gus=false
[joystick]
joysticktype=none
[serial]
serial1=disabled
serial2=disabled
[dos]
xms=true
ems=true
umb=true
[autoexec]
"""


class DosCase:
    """One run of a DOS program.

    name      a label for the report
    program   the program's name without extension (DIPOL, RUN, ...), looked
              up as NAME.EXE or NAME.COM in exe_dir
    tail      the command tail as bytes, as DOS hands it over: normally a
              blank followed by the words (b" 3.75 2.4 A B C")
    expected  the exact bytes of standard output, or None to skip the check;
              "{folder}" stands for the case folder's DOS path (C:\\C001)
    exit_code the exit code expected, or None to skip the check
    files     (path, bytes) pairs created in the case folder; "/" or "\\"
              separate folders; names must be DOS 8.3 names
    placement "bin" (run C:\\BIN\\NAME.EXE) or "copy" (copy the program into
              the case folder and run that copy)
    program_folder  with placement "copy": the subfolder of the case folder
              that the copy goes into (default: the case folder itself)
    cwd       the current folder of the run, relative to the case folder
    free_bytes  None, or: standard output goes to a file on a floppy image
              mounted as D: with only this many bytes (rounded down to whole
              512-byte clusters, at least one: DOSBox lets a file on a disk
              without a free cluster still take one) free, for short writes
              on a full disk
    env       (NAME, VALUE) pairs set with SET for this run only
    redirect  "file" (standard output to a file, compared), "nul" (to the NUL
              device) or "console" (not redirected); only the exit code
              counts for the last two
    dos_version  None, or "MAJOR MINOR": the DOS version DOSBox reports
              during this run (VER SET), such as "2 11"
    "{folder}" in file contents also stands for the case folder's DOS path.
    """

    def __init__(self, name, program, tail=b"", expected=b"", exit_code=0,
                 files=(), placement="bin", cwd="", free_bytes=None, env=(),
                 redirect="file", dos_version=None, program_folder=""):
        self.name = name
        self.program = program
        self.tail = tail if isinstance(tail, bytes) else tail.encode("latin-1")
        self.expected = expected
        self.exit_code = exit_code
        self.files = list(files)
        self.placement = placement
        self.cwd = cwd
        self.free_bytes = free_bytes
        self.env = list(env)
        self.redirect = redirect
        self.dos_version = dos_version
        self.program_folder = program_folder

    def __repr__(self):
        return "DosCase(%r)" % self.name


class DosboxMissing(RuntimeError):
    """dosbox cannot be found; the callers report the tests as skipped."""


# The exit status of the test scripts when DOSBox is missing (CTest's
# SKIP_RETURN_CODE).
SKIPPED = 77


class Result:
    def __init__(self, case, ok, message, stdout=None, exit_code=None):
        self.case = case
        self.ok = ok
        self.message = message
        self.stdout = stdout
        self.exit_code = exit_code

    def __repr__(self):
        return "Result(%r, ok=%r)" % (self.case.name, self.ok)


def tail_from_words(words):
    """The command tail that a DOS shell builds from the words: each word
    after one blank."""
    return b"".join(b" " + (w if isinstance(w, bytes) else w.encode("latin-1"))
                    for w in words)


def _valid_83(name):
    base, dot, ext = name.partition(".")
    bad = set(' ."/\\[]:;|=,*?<>+')
    return (0 < len(base) <= 8 and len(ext) <= 3 and "." not in ext
            and not (set(base) & bad) and not (set(ext) & bad))


def _dos_parts(path):
    parts = [p for p in path.replace("\\", "/").split("/") if p not in ("", ".")]
    for part in parts:
        if not _valid_83(part):
            raise ValueError("not a DOS 8.3 name: %r in %r" % (part, path))
    return [p.upper() for p in parts]


def _exe_dirs(exe_dir):
    return [exe_dir] if isinstance(exe_dir, str) else list(exe_dir)


def _find_program(exe_dir, program):
    for folder in _exe_dirs(exe_dir):
        for ext in (".EXE", ".COM"):
            for name in os.listdir(folder):
                if name.upper() == program.upper() + ext:
                    return os.path.join(folder, name), program.upper() + ext
    return None, None


def make_floppy_image(path, free_clusters):
    """Writes a 160 KiB FAT12 floppy image (512-byte clusters) in which all
    but free_clusters data clusters are marked bad, so that a file on it can
    grow by exactly free_clusters * 512 bytes."""
    sectors, fat_sectors, root_entries = 320, 1, 64
    root_sectors = root_entries * 32 // 512
    data_start = 1 + 2 * fat_sectors + root_sectors
    clusters = sectors - data_start
    free_clusters = max(0, min(free_clusters, clusters))
    boot = bytearray(512)
    boot[0:3] = b"\xEB\x3C\x90"
    boot[3:11] = b"MSDOS5.0"
    struct.pack_into("<HBHBHHBHHHII", boot, 11, 512, 1, 1, 2, root_entries,
                     sectors, 0xFE, fat_sectors, 8, 1, 0, 0)
    boot[510:512] = b"\x55\xAA"
    entries = [0xFFE, 0xFFF] + [0] * clusters
    for i in range(2 + free_clusters, 2 + clusters):
        entries[i] = 0xFF7  # bad cluster: never allocated
    fat = bytearray(fat_sectors * 512)
    for i in range(0, len(entries) - 1, 2):
        a, b = entries[i], entries[i + 1]
        fat[i * 3 // 2:i * 3 // 2 + 3] = bytes([a & 0xFF, (a >> 8) | ((b & 0xF) << 4), b >> 4])
    if len(entries) % 2:
        a = entries[-1]
        j = (len(entries) - 1) * 3 // 2
        fat[j] = a & 0xFF
        fat[j + 1] = (fat[j + 1] & 0xF0) | (a >> 8)
    image = bytearray(sectors * 512)
    image[0:512] = boot
    image[512:512 + len(fat)] = fat
    image[512 * (1 + fat_sectors):512 * (1 + fat_sectors) + len(fat)] = fat
    with open(path, "wb") as handle:
        handle.write(image)


def _exit_code_lines(number, out_path):
    lines = []
    for code in range(255):
        lines.append("IF ERRORLEVEL %d IF NOT ERRORLEVEL %d ECHO %d >> %s"
                     % (code, code + 1, code, out_path))
    lines.append("IF ERRORLEVEL 255 ECHO 255 >> %s" % out_path)
    return lines


def _read_upper(folder, name):
    for entry in os.listdir(folder):
        if entry.upper() == name.upper():
            with open(os.path.join(folder, entry), "rb") as handle:
                return handle.read()
    return None


def run_cases(cases, exe_dir, dosbox="dosbox", timeout=None, keep=None):
    """Runs the cases in one DOSBox start; returns one Result per case, in
    order. exe_dir is the folder of the programs, or a list of folders (the
    first that has a program wins). keep: a folder to keep the drive in
    (for a look afterwards) instead of a temporary one."""
    results = [None] * len(cases)
    if shutil.which(dosbox) is None:
        raise DosboxMissing("%s not found" % dosbox)
    if keep:
        if os.path.exists(keep):
            shutil.rmtree(keep)
        os.makedirs(keep)
        root = keep
        cleanup = None
    else:
        cleanup = tempfile.TemporaryDirectory(prefix="dosbox-")
        root = cleanup.name
    try:
        drive = os.path.join(root, "drive")
        for sub in ("BIN", "OUT"):
            os.makedirs(os.path.join(drive, sub))
        for folder in reversed(_exe_dirs(exe_dir)):
            for name in sorted(os.listdir(folder)):
                if name.upper().endswith((".EXE", ".COM")) and _valid_83(name):
                    shutil.copy2(os.path.join(folder, name), os.path.join(drive, "BIN", name.upper()))
        for code, body in _SET_EXIT_COM.items():
            with open(os.path.join(drive, "Z%d.COM" % code), "wb") as handle:
                handle.write(body)

        batch = ["@ECHO OFF"]
        planned = []  # (index, number)
        for index, case in enumerate(cases):
            number = index + 1
            tag = "%03d" % number
            folder_parts = ["C%s" % tag]
            try:
                source, exe_name = _find_program(exe_dir, case.program)
                if source is None:
                    raise ValueError("no %s.EXE or .COM in %s" % (case.program, ", ".join(_exe_dirs(exe_dir))))
                bad = set(case.tail) & _UNSAFE_TAIL_BYTES
                if bad:
                    raise ValueError("the tail holds bytes a batch line cannot pass: %r"
                                     % bytes(sorted(bad)))
                if case.tail and case.tail[-1:] in (b" ", b"\t"):
                    raise ValueError("the DOSBox shell drops blanks at the end of a tail")
                if case.tail and case.tail[:1] not in (b" ", b"\t"):
                    raise ValueError("a tail must begin with a blank or tab")
                if case.redirect not in ("file", "nul", "console"):
                    raise ValueError("unknown redirect %r" % case.redirect)
                folder = os.path.join(drive, *folder_parts)
                os.makedirs(folder)
                dos_folder = ("C:\\" + "\\".join(folder_parts)).encode("latin-1")
                for path, content in case.files:
                    parts = _dos_parts(path)
                    target = os.path.join(folder, *parts)
                    os.makedirs(os.path.dirname(target), exist_ok=True)
                    with open(target, "wb") as handle:
                        handle.write(content.replace(b"{folder}", dos_folder))
                for name, value in case.env:
                    text = ("%s=%s" % (name, value)).encode("latin-1")
                    if set(text) & _UNSAFE_TAIL_BYTES or not name or "=" in name:
                        raise ValueError("cannot SET %r in a batch file" % text)
                cwd_parts = folder_parts + _dos_parts(case.cwd)
                os.makedirs(os.path.join(drive, *cwd_parts), exist_ok=True)
                if case.placement == "copy":
                    program_parts = _dos_parts(case.program_folder)
                    program_dir = os.path.join(folder, *program_parts)
                    os.makedirs(program_dir, exist_ok=True)
                    shutil.copy2(source, os.path.join(program_dir, exe_name))
                    command = "\\" + "\\".join(folder_parts + program_parts + [exe_name])
                elif case.placement == "bin":
                    command = "\\BIN\\" + exe_name
                else:
                    raise ValueError("unknown placement %r" % case.placement)
            except (ValueError, OSError) as problem:
                results[index] = Result(case, False, "cannot run: %s" % problem)
                continue

            out_file = "\\OUT\\O%s.TXT" % tag
            code_file = "\\OUT\\E%s.TXT" % tag
            expected_code = case.exit_code if case.exit_code is not None else 0
            batch.append("CD \\" + "\\".join(cwd_parts))
            for name, value in case.env:
                batch.append(("SET %s=%s" % (name, value)).encode("latin-1"))
            if case.dos_version is not None:
                batch.append("VER SET %s > NUL" % case.dos_version)
            batch.append("\\Z%d" % (0 if expected_code != 0 else 1))
            # No blank in front of a ">": a shell passes what stands before the
            # redirection on in the tail, FreeDOS's with the blank, DOSBox's without.
            line = command.encode("latin-1") + case.tail
            if case.redirect != "file":
                batch.append(line + (b">NUL" if case.redirect == "nul" else b""))
                batch.extend(_exit_code_lines(number, code_file))
            elif case.free_bytes is not None:
                image = "F%s.IMG" % tag
                make_floppy_image(os.path.join(drive, image), case.free_bytes // 512)
                batch.append("IMGMOUNT D \\%s -t floppy > NUL" % image)
                batch.append("\\Z%d" % (0 if expected_code != 0 else 1))
                batch.append(line + b">D:\\OUT.TXT")
                batch.extend(_exit_code_lines(number, code_file))
                batch.append("COPY D:\\OUT.TXT %s > NUL" % out_file)
                batch.append("IMGMOUNT -u D > NUL")
            else:
                batch.append(line + b">" + out_file.encode())
                batch.extend(_exit_code_lines(number, code_file))
            for name, _value in case.env:
                batch.append("SET %s=" % name)
            if case.dos_version is not None:
                batch.append("VER SET 5 0 > NUL")
            batch.append("CD \\")
            planned.append((index, tag))

        stack_log = os.environ.get(STACK_LOG_VARIABLE)
        if stack_log:
            with open(os.path.join(drive, "STACKS.COM"), "wb") as handle:
                handle.write(_STACK_AREA_COM)
            batch.append("\\STACKS.COM>\\OUT\\STACKS.BIN")
        data = b"".join((l if isinstance(l, bytes) else l.encode("latin-1")) + b"\r\n"
                        for l in batch)
        with open(os.path.join(drive, "TESTS.BAT"), "wb") as handle:
            handle.write(data)
        conf = os.path.join(root, "dosbox.conf")
        with open(conf, "w") as handle:
            handle.write(_DOSBOX_CONF)

        if timeout is None:
            timeout = 60 + 2 * len(planned)
        env = dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy", HOME=root)
        command = ["timeout", "-k", "5", str(int(timeout)), dosbox, "-conf", conf,
                   "-c", "mount c \"%s\"" % drive, "-c", "c:",
                   "-c", "CALL TESTS.BAT", "-c", "exit"]
        started = time.time()
        log_path = os.path.join(root, "dosbox.log")
        timed_out = False
        if planned:
            with open(log_path, "wb") as log:
                done = subprocess.run(command, stdin=subprocess.DEVNULL, stdout=log,
                                      stderr=subprocess.STDOUT, env=env, cwd=root)
            timed_out = done.returncode in (124, 137)
        elapsed = time.time() - started

        out_dir = os.path.join(drive, "OUT")
        if stack_log and planned:
            area = _read_upper(out_dir, "STACKS.BIN")
            with open(stack_log, "a") as handle:
                handle.write((area.hex() if area is not None and len(area) == STACK_AREA_BYTES
                              else "missing") + "\n")
        for index, tag in planned:
            case = cases[index]
            stdout = _read_upper(out_dir, "O%s.TXT" % tag)
            code_text = _read_upper(out_dir, "E%s.TXT" % tag)
            if code_text is None:
                why = ("DOSBox was stopped after %.0f s" % elapsed if timed_out
                       else "no exit code was recorded")
                results[index] = Result(case, False, "did not finish: %s" % why, stdout)
                continue
            try:
                code = int(code_text.strip())
            except ValueError:
                results[index] = Result(case, False, "no exit code was recorded", stdout)
                continue
            problems = []
            if case.exit_code is not None and code != case.exit_code:
                problems.append("exit code %d, expected %d" % (code, case.exit_code))
            if case.expected is not None and case.redirect == "file":
                expected = case.expected.replace(b"{folder}",
                                                 ("C:\\C" + tag).encode("latin-1"))
                if stdout != expected:
                    problems.append("output differs:\n" + show_difference(expected, stdout or b""))
            results[index] = Result(case, not problems, "\n".join(problems), stdout, code)
        return results
    finally:
        if cleanup is not None:
            cleanup.cleanup()


def show_difference(expected, actual):
    """Expected and actual output line by line, with line ends visible."""
    def lines(data):
        out, start = [], 0
        for i, byte in enumerate(data):
            if byte == 10:
                out.append(data[start:i + 1])
                start = i + 1
        if start < len(data):
            out.append(data[start:])
        return [repr(part)[2:-1] for part in out]

    want, got = lines(expected), lines(actual)
    report = []
    for i in range(max(len(want), len(got))):
        a = want[i] if i < len(want) else "<nothing>"
        b = got[i] if i < len(got) else "<nothing>"
        if a == b:
            report.append("   %s" % a)
        else:
            report.append("!= expected: %s\n   actual:   %s" % (a, b))
    return "\n".join(report)


def report(results, label):
    """Prints failures and the closing count line; returns the exit status."""
    passed = sum(1 for r in results if r.ok)
    failed = len(results) - passed
    for r in results:
        if not r.ok:
            print("FAIL %s\n%s\n" % (r.case.name, r.message))
    print("%s: %d passed, %d failed" % (label, passed, failed))
    return 0 if failed == 0 and passed > 0 else 1
