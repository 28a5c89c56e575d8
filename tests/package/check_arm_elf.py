#!/usr/bin/env python3
"""Checks that every ELF file of a 32-bit ARM build, package or tarball runs
on every Raspberry Pi, the Pi 1 and Zero (ARMv6, the ARM1176) included:

  check_arm_elf.py [--symbols SOURCE]... TARGET...

TARGET and SOURCE are ELF files, folders, Debian packages (.deb) or
tarballs (.tar.gz). Each ELF file of the targets must have, by readelf -A,
Tag_CPU_arch at most v6 (ARMv7 code ends with "Illegal instruction" on the
ARM1176), floating point of at most VFPv2 and no Advanced SIMD; and, by
objdump, no Thumb-2 instruction: every stretch that ARM's mapping symbols
($t) mark as Thumb code is disassembled as Thumb, and any 32-bit instruction
there but Thumb-1's BL and BLX pair is Thumb-2. The attribute
Tag_THUMB_ISA_use alone cannot tell: musl's atomics carry "Thumb-2" for ARM
code of which the ARM1176 runs the ARMv6 variant only.

A stripped file has no mapping symbols; they come from a SOURCE with the
same GNU build ID (the unstripped build, or a -dbgsym package's debug
files). A target without symbols either way fails, as does a target that is
no 32-bit ARM ELF file. One line per file; exit code 0 when all pass, 1
otherwise, 2 for a usage error.
"""

import argparse
import os
import re
import subprocess
import sys
import tarfile
import tempfile

# Tag_CPU_arch names that readelf prints for ARMv6 and older; v6T2 has
# Thumb-2, v6-M and v6S-M are microcontroller profiles without ARM code.
CPU_ARCH_UP_TO_V6 = {"Pre-v4", "v4", "v4T", "v5T", "v5TE", "v5TEJ", "v6", "v6KZ", "v6K"}
FP_ARCH_UP_TO_VFP2 = {"VFPv1", "VFPv2"}
EM_ARM = 40
MAPPING = re.compile(r"^\$([atd])(\.|$)")
# objdump's Thumb line: "   10a4:\tf000 f802 \tbl\t10ac <f>" (32 bits) or
# "   10a8:\t4770      \tbx\tlr" (16 bits).
THUMB_LINE = re.compile(r"^\s*([0-9a-f]+):\s+([0-9a-f]{4})(?: ([0-9a-f]{4}))?\s+(\S+)")
THUMB1_32BIT = {"bl", "blx"}


def tool(name):
    """The cross binutils when the build machine has them, else the plain ones."""
    for candidate in ("arm-linux-gnueabi-" + name, "arm-linux-gnueabihf-" + name, name):
        for folder in os.environ.get("PATH", "").split(os.pathsep):
            if os.access(os.path.join(folder, candidate), os.X_OK):
                return candidate
    return name


def run(words):
    return subprocess.run(words, check=True, capture_output=True, text=True).stdout


def elf_header(path):
    """(class, machine) of an ELF file, or None."""
    try:
        with open(path, "rb") as handle:
            head = handle.read(20)
    except OSError:
        return None
    if len(head) < 20 or head[:4] != b"\x7fELF":
        return None
    little = head[5] == 1
    machine = int.from_bytes(head[18:20], "little" if little else "big")
    return head[4], machine


def unpack(source, scratch):
    """The folder that holds SOURCE's files (unpacked into SCRATCH)."""
    if os.path.isdir(source):
        return source
    if source.endswith(".deb"):
        folder = tempfile.mkdtemp(dir=scratch)
        subprocess.run(["dpkg-deb", "-x", source, folder], check=True)
        return folder
    if source.endswith((".tar.gz", ".tgz", ".tar")):
        folder = tempfile.mkdtemp(dir=scratch)
        # Members stay inside FOLDER where Python can hold them to it.
        options = {"filter": "tar"} if hasattr(tarfile, "tar_filter") else {}
        with tarfile.open(source) as archive:
            archive.extractall(folder, **options)
        return folder
    return None


def elf_files(source, scratch):
    """[(shown name, path)] of the ELF files in SOURCE."""
    folder = unpack(source, scratch)
    if folder is None:
        return [(source, source)] if elf_header(source) else []
    found = []
    for root, _dirs, files in os.walk(folder):
        for name in sorted(files):
            path = os.path.join(root, name)
            if not os.path.islink(path) and elf_header(path):
                shown = os.path.relpath(path, folder)
                found.append((shown if folder != source else os.path.join(source, shown), path))
    return sorted(found)


def build_id(path):
    match = re.search(r"Build ID: ([0-9a-f]+)", run([tool("readelf"), "-nW", path]))
    return match.group(1) if match else None


def mapping_symbols(path):
    """[(address, kind)] of ARM's mapping symbols ($a ARM, $t Thumb, $d data)."""
    symbols = []
    for line in run([tool("readelf"), "-sW", path]).splitlines():
        fields = line.split()
        if len(fields) == 8 and fields[0].endswith(":"):
            match = MAPPING.match(fields[7])
            if match and fields[6] != "UND":
                symbols.append((int(fields[1], 16), match.group(1)))
    return sorted(set(symbols))


def attributes(path):
    values = {}
    for line in run([tool("readelf"), "-A", path]).splitlines():
        name, _, value = line.strip().partition(": ")
        if name.startswith("Tag_"):
            values[name] = value.strip()
    return values


def code_end(path, address):
    """The end of the executable section that holds ADDRESS."""
    for line in run([tool("readelf"), "-SW", path]).splitlines():
        match = re.match(r"^\s*\[\s*\d+\]\s+\S+\s+\S+\s+([0-9a-f]+)\s+[0-9a-f]+\s+([0-9a-f]+)"
                         r"\s+\S+\s+(\S*)", line)
        if match and "X" in match.group(3):
            start, size = int(match.group(1), 16), int(match.group(2), 16)
            if start <= address < start + size:
                return start + size
    return address


def thumb2_instructions(path, symbols):
    """(Thumb instructions, [Thumb-2 lines]) in the stretches marked $t."""
    total, thumb2 = 0, []
    for index, (address, kind) in enumerate(symbols):
        if kind != "t":
            continue
        end = symbols[index + 1][0] if index + 1 < len(symbols) else code_end(path, address)
        if end <= address:
            continue
        listing = run([tool("objdump"), "-d", "-M", "force-thumb",
                       "--start-address=0x%x" % address, "--stop-address=0x%x" % end, path])
        for line in listing.splitlines():
            match = THUMB_LINE.match(line)
            if not match:
                continue
            total += 1
            if match.group(3) and match.group(4).split(".")[0] not in THUMB1_32BIT:
                thumb2.append(line.strip())
    return total, thumb2


def check(path, symbol_index):
    """(passed, what) for one ELF file."""
    header = elf_header(path)
    if header != (1, EM_ARM):
        return False, "not a 32-bit ARM ELF file"
    found = attributes(path)
    arch = found.get("Tag_CPU_arch")
    if arch is None:
        return False, "no ARM attributes (readelf -A), so its processor is unknown"
    faults = []
    if arch not in CPU_ARCH_UP_TO_V6:
        faults.append("Tag_CPU_arch %s, newer than v6" % arch)
    fp = found.get("Tag_FP_arch")
    if fp is not None and fp not in FP_ARCH_UP_TO_VFP2:
        faults.append("Tag_FP_arch %s, newer than VFPv2" % fp)
    if "Tag_Advanced_SIMD_arch" in found:
        faults.append("Tag_Advanced_SIMD_arch %s" % found["Tag_Advanced_SIMD_arch"])
    symbols = mapping_symbols(path)
    origin = "its own"
    if not symbols:
        twin = symbol_index.get(build_id(path))
        if twin is None:
            faults.append("stripped, and no --symbols source with its build ID tells ARM "
                          "from Thumb code")
            return False, "; ".join(faults)
        symbols, origin = mapping_symbols(twin), "the build ID's"
    total, thumb2 = thumb2_instructions(path, symbols)
    if thumb2:
        faults.append("%d Thumb-2 instructions, the first: %s" % (len(thumb2), thumb2[0]))
    if faults:
        return False, "; ".join(faults)
    return True, "%s, %s, %d Thumb instructions, no Thumb-2 (%s mapping symbols)" % (
        arch, fp or "no FP", total, origin)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--symbols", action="append", default=[],
                        help="unstripped files, folder or -dbgsym package with the mapping symbols")
    parser.add_argument("targets", nargs="+")
    args = parser.parse_args()
    failed = checked = 0
    with tempfile.TemporaryDirectory() as scratch:
        symbol_index = {}
        for source in args.symbols:
            for _shown, path in elf_files(source, scratch):
                if mapping_symbols(path):
                    symbol_index.setdefault(build_id(path), path)
        for target in args.targets:
            files = elf_files(target, scratch)
            if not files:
                print("FAIL %s: no ELF file in it" % target)
                failed += 1
            for shown, path in files:
                passed, what = check(path, symbol_index)
                checked += 1
                failed += not passed
                print("%s %s: %s" % ("ok  " if passed else "FAIL", shown, what))
    print("check_arm_elf: %d passed, %d failed" % (checked - failed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
