"""The one tally line every test runner prints at its end, "tally: P
passed, F failed, S skipped", which tests/support/ctest_tally.py gathers
from ctest's log into a table per test program. A unittest runner counts each subtest as
one case and a test without subtests as one (run_unittests)."""

import unittest


def print_tally(passed, failed, skipped):
    print("tally: %d passed, %d failed, %d skipped" % (passed, failed, skipped), flush=True)


class TallyResult(unittest.TextTestResult):
    """unittest's result, counting the cases that passed as well."""

    def __init__(self, *args, **kwargs):
        super().__init__(*args, **kwargs)
        self.tally_passed = 0
        self._with_subtests = set()

    def addSubTest(self, test, subtest, outcome):
        super().addSubTest(test, subtest, outcome)
        self._with_subtests.add(test.id())
        if outcome is None:
            self.tally_passed += 1

    def addSuccess(self, test):
        super().addSuccess(test)
        if test.id() not in self._with_subtests:
            self.tally_passed += 1


def run_unittests(argv):
    """unittest.main over argv (verbose); prints the tally and returns the result."""
    runner = unittest.TextTestRunner(verbosity=2, resultclass=TallyResult)
    result = unittest.main(argv=argv, testRunner=runner, exit=False).result
    print_tally(result.tally_passed,
                len(result.failures) + len(result.errors) + len(result.unexpectedSuccesses),
                len(result.skipped))
    return result
