#!/usr/bin/env python3
"""What the package scripts decide from a machine's state, tested on data:
the one version (CMake's project version, which debian/changelog's newest
entry must carry, and which the scripts read through
tests/support/project_version.sh), and the refusals of the package install
(tests/support/apt_plan_refusals.awk) for apt plans that would change the
machine's own C library, bring in a foreign one or remove a package; and
the call-sign rule of the package's debconf question, alike in its config
and postinst.

  test_package_scripts.py --source SOURCE_DIR --version CMAKE_PROJECT_VERSION
"""

import argparse
import os
import re
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import tally  # noqa: E402

ARGS = None

# (plan lines as apt-get -s prints them, the refusal lines expected), native amd64.
PLANS = [
    ("a fresh machine's plan",
     ["Inst cmake-data (3.25.1-1 Debian:12.11/stable [all])",
      "Inst musl:arm64 (1.2.3-1 Debian:12.11/stable [arm64])",
      "Inst musl-dev:armel (1.2.3-1 Debian:12.11/stable [armel])",
      "Conf cmake-data (3.25.1-1 Debian:12.11/stable [all])"],
     []),
    ("a newer C library from the security archive",
     ["Inst libc6-dev [2.36-9+deb12u14] (2.36-9+deb12u15 Debian-Security:12/stable-security [amd64]) []",
      "Inst libc6 [2.36-9+deb12u14] (2.36-9+deb12u15 Debian-Security:12/stable-security [amd64])"],
     ["the plan would upgrade or downgrade the C library of this machine: Inst libc6 [2.36-9+deb12u14] "
      "(2.36-9+deb12u15 Debian-Security:12/stable-security [amd64])"]),
    ("the native C library named with its architecture",
     ["Inst libc6:amd64 [2.36-9+deb12u15] (2.36-9+deb12u14 Debian:12.11/stable [amd64])"],
     ["the plan would upgrade or downgrade the C library of this machine: Inst libc6:amd64 "
      "[2.36-9+deb12u15] (2.36-9+deb12u14 Debian:12.11/stable [amd64])"]),
    ("a foreign C library behind a runtime library",
     ["Inst libc6:armel (2.36-9+deb12u14 Debian:12.11/stable [armel])",
      "Inst libstdc++6:armel (12.2.0-14+deb12u1 Debian:12.11/stable [armel])"],
     ["the plan would install a foreign C library, which multiarch ties to the native one: "
      "Inst libc6:armel (2.36-9+deb12u14 Debian:12.11/stable [armel])"]),
    ("a removal",
     ["Remv vantor-tools [1.0.0]", "Inst uronode (2.15-1 Debian:12.11/stable [amd64])",
      "Purg libc6 [2.36-9+deb12u14]"],
     ["the plan would remove vantor-tools",
      "the plan would remove the C library of this machine: Purg libc6 [2.36-9+deb12u14]"]),
    ("a package whose name only begins like the C library's",
     ["Inst libc6-i386 [2.36-9+deb12u14] (2.36-9+deb12u15 Debian-Security:12/stable-security [amd64])"],
     []),
]


class OneVersion(unittest.TestCase):
    def test_the_scripts_read_cmakes_version(self):
        script = os.path.join(ARGS.source, "tests", "support", "project_version.sh")
        read = subprocess.run([script, ARGS.source], capture_output=True, text=True, check=True)
        self.assertEqual(read.stdout, ARGS.version + "\n")

    def test_debian_changelog_names_cmakes_version(self):
        with open(os.path.join(ARGS.source, "debian", "changelog")) as handle:
            first = handle.readline()
        match = re.match(r"^vantor-tools \(([^)]+)\) ", first)
        self.assertIsNotNone(match, first)
        self.assertEqual(match.group(1), ARGS.version,
                         "debian/changelog's newest entry is not CMake's project version")


class PlanRefusals(unittest.TestCase):
    def test_each_plan(self):
        awk = os.path.join(ARGS.source, "tests", "support", "apt_plan_refusals.awk")
        for name, plan, expected in PLANS:
            with self.subTest(plan=name), tempfile.NamedTemporaryFile("w", suffix=".plan") as handle:
                handle.write("\n".join(plan) + "\n")
                handle.flush()
                done = subprocess.run(["awk", "-v", "native=amd64", "-f", awk, handle.name],
                                      capture_output=True, text=True, check=True)
                self.assertEqual(done.stdout.splitlines(), expected)


# Answers the call-sign question takes: the empty one (the placeholder), and
# calls within vantor-node's rule up to its 32 bytes. Those it refuses are
# tests/package/refused_call_signs.txt, which check_debconf.sh feeds to the
# installed package too.
ACCEPTED_CALLS = ["", "DL0ABC", "db0vtr", "DB0VTR-1/P", "A" * 32]


class CallSignRule(unittest.TestCase):
    """The package's config and postinst each hold the call-sign rule (the
    config runs before the package is unpacked): both must decide alike."""

    def rule_of(self, script):
        with open(os.path.join(ARGS.source, "debian", script)) as handle:
            text = handle.read()
        match = re.search(r"^is_call_sign\(\) \{\n.*?^\}\n", text, re.M | re.S)
        self.assertIsNotNone(match, "no is_call_sign in debian/" + script)
        return match.group(0)

    def test_config_and_postinst_take_and_refuse_alike(self):
        with open(os.path.join(ARGS.source, "tests", "package", "refused_call_signs.txt")) as handle:
            refused = [line.rstrip("\n") for line in handle if not line.startswith("#")]
        self.assertGreaterEqual(len(refused), 8)
        for script in ("vantor-tools.config", "vantor-tools.postinst"):
            rule = self.rule_of(script)
            for answer, taken in [(a, True) for a in ACCEPTED_CALLS] + [(r, False) for r in refused]:
                with self.subTest(script=script, answer=answer):
                    done = subprocess.run(["sh", "-c", rule + 'is_call_sign "$1"', "sh", answer])
                    self.assertEqual(done.returncode == 0, taken)


def main():
    global ARGS
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--source", required=True)
    parser.add_argument("--version", required=True)
    ARGS, rest = parser.parse_known_args()
    result = tally.run_unittests([sys.argv[0]] + rest)
    return 0 if result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
