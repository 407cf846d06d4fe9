#!/usr/bin/env python3
"""scripts/failed_tests.py on JUnit files as CTest writes them: an entry of one
case, and an entry that ran a whole GoogleTest binary, whose failed cases must
be named in the summary with their own output.

Usage: failed_tests_test.py PATH/TO/failed_tests.py
"""
import os
import subprocess
import sys
import tempfile
import unittest
from xml.sax.saxutils import escape

SCRIPT = sys.argv.pop(1) if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "../../scripts/failed_tests.py")

# A whole binary in which one case failed, one passed and one failed again.
WHOLE_FAILED = """Running main() from ./googletest/src/gtest_main.cc
Note: Google Test filter = -Alone.*
[==========] Running 3 tests from 2 test suites.
[----------] 2 tests from Cards
[ RUN      ] Cards.ShowTheSize
cards_test.cpp:10: Failure
Expected equality of these values:
  card
    Which is: "file.bin"
  "file.bin \\xE2\\x80\\xA2 2.0 MiB"
[  FAILED  ] Cards.ShowTheSize (3 ms)
[ RUN      ] Cards.KeepTheName
[       OK ] Cards.KeepTheName (1 ms)
[----------] 2 tests from Cards (4 ms total)
[----------] 1 test from Rows/Table
[ RUN      ] Rows/Table.Answers/OpenThePanel
table_test.cpp:20: Failure
missing: Room:
[  FAILED  ] Rows/Table.Answers/OpenThePanel, where GetParam() = open the panel (5 ms)
[----------] 1 test from Rows/Table (5 ms total)
[==========] 3 tests from 2 test suites ran. (9 ms total)
[  PASSED  ] 1 test.
[  FAILED  ] 2 tests, listed below:
[  FAILED  ] Cards.ShowTheSize
[  FAILED  ] Rows/Table.Answers/OpenThePanel, where GetParam() = open the panel

 2 FAILED TESTS
"""

# A whole binary stopped by a sanitizer in its second case.
WHOLE_CRASHED = """[==========] Running 2 tests from 1 test suite.
[ RUN      ] Store.Opens
[       OK ] Store.Opens (2 ms)
[ RUN      ] Store.ReadsBack
=================================================================
==4242==ERROR: AddressSanitizer: heap-use-after-free on address 0x602000000010
    #0 0x4f3c2d in read_back store.cpp:42
SUMMARY: AddressSanitizer: heap-use-after-free store.cpp:42 in read_back
"""

# A whole binary whose cases all passed, with a leak found at its exit.
WHOLE_LEAKED = """[ RUN      ] Store.Opens
[       OK ] Store.Opens (2 ms)
[==========] 1 test from 1 test suite ran. (2 ms total)
[  PASSED  ] 1 test.

=================================================================
==4243==ERROR: LeakSanitizer: detected memory leaks
SUMMARY: AddressSanitizer: 24 byte(s) leaked in 1 allocation(s).
"""

# A whole binary whose output CTest cut in the middle (--test-output-truncation
# middle): the failed case's own lines are gone, its name at the end is not.
WHOLE_CUT = """[ RUN      ] Cards.KeepTheName
[       OK ] Cards.KeepTheName (1 ms)
[ RUN      ] Cards.ShowTheSize
0123456789
[This part of the test output was removed since it exceeds the threshold of 307200 bytes.]
0123456789
[  FAILED  ] 1 test, listed below:
[  FAILED  ] Cards.ShowTheSize

 1 FAILED TEST
"""

# One case in a process of its own, as test discovery runs it.
ONE_CASE = """Note: Google Test filter = Cards.ShowTheSize
[ RUN      ] Cards.ShowTheSize
cards_test.cpp:10: Failure
[  FAILED  ] Cards.ShowTheSize (3 ms)
"""


def junit(cases):
    """A JUnit file as CTest's --output-junit writes it: (name, status, output) each."""
    rows = []
    for name, status, out in cases:
        rows.append(f'\t<testcase name="{escape(name)}" classname="{escape(name)}" time="1.5" status="{status}">\n'
                    f"\t\t<system-out>{escape(out)}</system-out>\n\t</testcase>")
    return ('<?xml version="1.0" encoding="UTF-8"?>\n<testsuite name="(empty)" tests="{}">\n{}\n</testsuite>\n'
            .format(len(cases), "\n".join(rows)))


class FailedTests(unittest.TestCase):
    def run_script(self, mode, cases):
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "results.xml")
            with open(path, "w", encoding="utf-8") as f:
                f.write(junit(cases))
            done = subprocess.run([sys.executable, SCRIPT, mode, "tests=" + path], capture_output=True, text=True,
                                  check=True)
            return done.stdout

    def summary(self, out):
        """The names under "tests: failed tests:"."""
        lines = out.split("tests: failed tests:\n", 1)[1].splitlines()
        return [line.strip() for line in lines if line.startswith("  ")]

    def test_a_whole_binary_names_each_failed_case_with_its_own_output(self):
        out = self.run_script("details", [("murmel_app_tests", "fail", WHOLE_FAILED), ("passing", "run", "ok\n")])
        self.assertEqual(self.summary(out), [
            "murmel_app_tests: Cards.ShowTheSize",
            "murmel_app_tests: Rows/Table.Answers/OpenThePanel",
        ])
        self.assertIn("======== FAILED (tests): murmel_app_tests, after 1.5 s ========", out)
        first = out.split("-------- murmel_app_tests: Cards.ShowTheSize --------\n", 1)[1]
        first = first.split("--------", 1)[0]
        self.assertIn('"file.bin \\xE2\\x80\\xA2 2.0 MiB"', first)
        self.assertNotIn("KeepTheName", first)  # a case that passed is not shown
        second = out.split("-------- murmel_app_tests: Rows/Table.Answers/OpenThePanel --------\n", 1)[1]
        self.assertIn("missing: Room:", second)
        self.assertIn("2 FAILED TESTS", out)  # the end of the run follows

    def test_a_whole_binary_names_the_case_it_stopped_in_with_the_report(self):
        out = self.run_script("details", [("murmel_store_tests", "fail", WHOLE_CRASHED)])
        self.assertEqual(self.summary(out), ["murmel_store_tests: Store.ReadsBack (did not finish)"])
        report = out.split("-------- murmel_store_tests: Store.ReadsBack, which did not finish --------\n", 1)[1]
        self.assertIn("heap-use-after-free on address", report)
        self.assertNotIn("Store.Opens", report)

    def test_a_whole_binary_whose_cases_passed_shows_what_failed_at_its_end(self):
        out = self.run_script("details", [("murmel_store_tests", "fail", WHOLE_LEAKED)])
        self.assertEqual(self.summary(out), ["murmel_store_tests"])
        self.assertIn("LeakSanitizer: detected memory leaks", out)

    def test_a_whole_binary_cut_in_the_middle_still_names_its_failed_case(self):
        out = self.run_script("details", [("murmel_app_tests", "fail", WHOLE_CUT)])
        self.assertEqual(self.summary(out), ["murmel_app_tests: Cards.ShowTheSize"])

    def test_an_entry_of_one_case_is_named_once_with_its_whole_output(self):
        out = self.run_script("details", [("Cards.ShowTheSize", "fail", ONE_CASE)])
        self.assertEqual(self.summary(out), ["Cards.ShowTheSize"])
        self.assertIn("Note: Google Test filter = Cards.ShowTheSize", out)
        self.assertNotIn("-------- ", out)

    def test_counts_are_of_entries(self):
        out = self.run_script("counts", [("murmel_app_tests", "fail", WHOLE_FAILED), ("passing", "run", "ok\n")])
        self.assertEqual(out.strip(), "tests: 1 passed, 1 failed")


if __name__ == "__main__":
    unittest.main()
