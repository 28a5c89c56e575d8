#!/usr/bin/env python3
"""The ARMv6 check (check_arm_elf.py) on small programs made here with
Debian's 32-bit ARM compilers: the code every Pi runs passes, Thumb-1
included; ARMv7, Thumb-2 and a stripped file without its symbols fail, each
with its reason. A case whose compiler is not installed is skipped.

  test_check_arm_elf.py
"""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from tally import run_unittests  # noqa: E402

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "check_arm_elf.py")
SOURCE = """
double scale(double value, int times) { return value * times + 0.5; }
int entry(int argument) { return (int)scale(argument, 3) & 0xff0f; }
"""
EVERY_PI = ["-march=armv6+fp", "-mfloat-abi=softfp"]

# name, compiler, flags, strip, with symbols, exit code, words of the verdict line
CASES = [
    ("ARMv6 ARM code with VFPv2", "arm-linux-gnueabi-gcc", EVERY_PI + ["-marm"],
     False, False, 0, ["ok", "v6, VFPv2", "no Thumb-2"]),
    ("ARMv6 Thumb-1 code", "arm-linux-gnueabi-gcc", ["-march=armv6", "-mthumb"],
     False, False, 0, ["ok", "v6,", "no Thumb-2"]),
    ("armhf's default, ARMv7 Thumb-2", "arm-linux-gnueabihf-gcc", [],
     False, False, 1, ["FAIL", "Tag_CPU_arch v7, newer than v6", "VFPv3", "Thumb-2 instructions"]),
    ("ARMv6T2 Thumb-2 code", "arm-linux-gnueabi-gcc", ["-march=armv6t2", "-mthumb"],
     False, False, 1, ["FAIL", "Tag_CPU_arch v6T2", "Thumb-2 instructions"]),
    ("ARMv7 ARM code", "arm-linux-gnueabi-gcc", ["-march=armv7-a", "-marm"],
     False, False, 1, ["FAIL", "Tag_CPU_arch v7, newer than v6"]),
    ("stripped, no symbols given", "arm-linux-gnueabi-gcc", EVERY_PI + ["-marm"],
     True, False, 1, ["FAIL", "stripped, and no --symbols source"]),
    ("stripped, the unstripped file given", "arm-linux-gnueabi-gcc", EVERY_PI + ["-marm"],
     True, True, 0, ["ok", "the build ID's mapping symbols"]),
    ("stripped Thumb-2, the unstripped file given", "arm-linux-gnueabi-gcc",
     ["-march=armv6t2", "-mthumb"], True, True, 1, ["FAIL", "Thumb-2 instructions"]),
]


class CheckArmElf(unittest.TestCase):
    def test_cases(self):
        for name, compiler, flags, strip, symbols, code, words in CASES:
            with self.subTest(name):
                if not shutil.which(compiler):
                    self.skipTest("%s is not installed" % compiler)
                with tempfile.TemporaryDirectory() as folder:
                    source = os.path.join(folder, "fixture.c")
                    with open(source, "w") as handle:
                        handle.write(SOURCE)
                    built = os.path.join(folder, "built")
                    os.mkdir(built)
                    program = os.path.join(built, "fixture")
                    subprocess.run([compiler, "-O2", *flags, "-nostdlib", "-static",
                                    "-Wl,-e,entry", "-Wl,--build-id", "-o", program, source,
                                    "-lgcc"], check=True)
                    target = program
                    if strip:
                        target = os.path.join(folder, "fixture.stripped")
                        subprocess.run([compiler.replace("-gcc", "-strip"), "-o", target,
                                        program], check=True)
                    command = [sys.executable, CHECK]
                    if symbols:
                        command += ["--symbols", built]
                    result = subprocess.run(command + [target], capture_output=True, text=True)
                    verdict = result.stdout.splitlines()[0] if result.stdout else ""
                    self.assertEqual(result.returncode, code, result.stdout + result.stderr)
                    for word in words:
                        self.assertIn(word, verdict)


if __name__ == "__main__":
    result = run_unittests(sys.argv[:1])
    sys.exit(0 if result.wasSuccessful() else 1)
