#!/usr/bin/env python3
"""Reads the JUnit files CTest wrote (--output-junit). "details" prints each
failed test's name with its output and then the failed names together;
"counts" prints one line per file, "LABEL: N passed, N failed". Exits 0: the
run's exit status belongs to CTest.

Usage: failed_tests.py details|counts LABEL=FILE [LABEL=FILE ...]
"""
import sys
import xml.etree.ElementTree as ET

# A failed test's output is shown to its last lines: a sanitizer report or a
# failed assertion is at its end, and a log should stay readable.
TAIL_LINES = 300


def failed(case):
    status = case.get("status", "")
    return status == "fail" or case.find("failure") is not None or case.find("error") is not None


def main(mode, args):
    counts = []
    for arg in args:
        label, _, path = arg.partition("=")
        try:
            cases = ET.parse(path).getroot().iter("testcase")
        except (OSError, ET.ParseError) as e:
            print(f"failed_tests: cannot read {path}: {e}")
            continue
        passed, failures = 0, []
        for case in cases:
            if failed(case):
                failures.append(case)
            elif case.get("status", "run") in ("run", "passed", ""):
                passed += 1
        counts.append(f"{label}: {passed} passed, {len(failures)} failed")
        if mode != "details":
            continue
        for case in failures:
            name = case.get("name", "?")
            out = case.findtext("system-out") or ""
            lines = out.rstrip("\n").split("\n")
            seconds = float(case.get("time", "0") or 0)
            # The time tells a test stopped at CTest's timeout from one that failed.
            print(f"\n======== FAILED ({label}): {name}, after {seconds:.1f} s ========")
            if not out.strip():
                print("(no output)")
                continue
            if len(lines) > TAIL_LINES:
                print(f"[... {len(lines) - TAIL_LINES} earlier lines left out ...]")
                lines = lines[-TAIL_LINES:]
            print("\n".join(lines))
        if failures:
            print(f"\n{label}: failed tests:")
            for case in failures:
                print(f"  {case.get('name', '?')}")
    if mode == "counts":
        print("\n".join(counts))


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2:])
