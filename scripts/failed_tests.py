#!/usr/bin/env python3
"""Reads the JUnit files CTest wrote (--output-junit). "details" prints each
failed test's name with its output and then the failed names together;
"counts" prints one line per file, "LABEL: N passed, N failed". Exits 0: the
run's exit status belongs to CTest.

A CTest entry that runs a whole GoogleTest binary is named with the cases
that failed in it (or the one it stopped in, a crash or a sanitizer report),
each shown with its own part of the output.

Usage: failed_tests.py details|counts LABEL=FILE [LABEL=FILE ...]
"""
import sys
import xml.etree.ElementTree as ET

# A failed test's output is shown to its last lines: a sanitizer report or a
# failed assertion is at its end, and a log should stay readable.
TAIL_LINES = 300


# GoogleTest's lines around each case.
RUN = "[ RUN      ] "
ENDINGS = ("[       OK ] ", "[  SKIPPED ] ")
FAILED = "[  FAILED  ] "


def failed(case):
    status = case.get("status", "")
    return status == "fail" or case.find("failure") is not None or case.find("error") is not None


def gtest_failures(lines):
    """The GoogleTest cases of an output that failed, each with its lines,
    and the one still running when the output ends (or None)."""
    failures = []
    current, section = None, []
    listed = False  # in the list of failed cases that ends a run
    for line in lines:
        if line.startswith(FAILED) and line.rstrip().endswith("listed below:"):
            listed = True
            continue
        if listed and line.startswith(FAILED):
            # A case whose own lines CTest left out of a long output is still named.
            name = line[len(FAILED):].split(", where GetParam()", 1)[0].strip()
            if name == current:
                failures.append((current, section + ["(the rest of its lines were left out of the stored output)"]))
                current = None
            elif name not in [n for n, _ in failures]:
                failures.append((name, [line, "(its own lines were left out of the stored output)"]))
            continue
        if line.startswith(RUN):
            current, section = line[len(RUN):].strip(), [line]
            continue
        if current is None:
            continue
        section.append(line)
        if any(line.startswith(end + current) for end in ENDINGS):
            current = None
        elif line.startswith(FAILED + current):
            failures.append((current, section))
            current = None
    return failures, (current, section) if current is not None else None


def tail(lines, limit=TAIL_LINES):
    if len(lines) <= limit:
        return lines
    return [f"[... {len(lines) - limit} earlier lines left out ...]"] + lines[-limit:]


def failed_names(case):
    """The entry's name, with the GoogleTest cases that failed in it when it ran more than one."""
    name = case.get("name", "?")
    out = case.findtext("system-out") or ""
    failures, unfinished = gtest_failures(out.split("\n"))
    cases = [n for n, _ in failures] + ([unfinished[0] + " (did not finish)"] if unfinished else [])
    if not cases or cases == [name]:
        return [name]
    return [f"{name}: {c}" for c in cases]


def print_details(label, case):
    name = case.get("name", "?")
    out = case.findtext("system-out") or ""
    lines = out.rstrip("\n").split("\n")
    seconds = float(case.get("time", "0") or 0)
    # The time tells a test stopped at CTest's timeout from one that failed.
    print(f"\n======== FAILED ({label}): {name}, after {seconds:.1f} s ========")
    if not out.strip():
        print("(no output)")
        return
    failures, unfinished = gtest_failures(lines)
    parts = failures + ([unfinished] if unfinished else [])
    if not parts or [n for n, _ in parts] == [name]:
        print("\n".join(tail(lines)))
        return
    # A whole binary: each failed case's own lines, then how the run ended
    # (its summary, or the report of what stopped it).
    for case_name, section in failures:
        print(f"-------- {name}: {case_name} --------")
        print("\n".join(tail(section)))
    if unfinished:
        print(f"-------- {name}: {unfinished[0]}, which did not finish --------")
        print("\n".join(tail(unfinished[1])))
    else:
        print(f"-------- {name}: the end of its output --------")
        print("\n".join(tail(lines, 40)))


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
            print_details(label, case)
        if failures:
            print(f"\n{label}: failed tests:")
            for case in failures:
                for name in failed_names(case):
                    print(f"  {name}")
    if mode == "counts":
        print("\n".join(counts))


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2:])
