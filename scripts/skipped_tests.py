#!/usr/bin/env python3
"""Prints each skipped test of a ctest JUnit file (ctest --output-junit) with
the reason the test gave: for a GoogleTest test the message of its
GTEST_SKIP(), for a script the last line it printed.

usage: skipped_tests.py LABEL JUNIT_FILE
Prints "LABEL: skipped NAME: REASON" per skipped test, nothing when none was."""

import sys
import xml.etree.ElementTree as ElementTree


def reason(output):
    """The skip message of a test's output."""
    lines = [line.strip() for line in output.splitlines()]
    for i, line in enumerate(lines):
        # GoogleTest prints "FILE:LINE: Skipped", then the message, then a blank line.
        if line.endswith(": Skipped"):
            message = []
            for after in lines[i + 1:]:
                if not after or after.startswith("[  SKIPPED ]"):
                    break
                message.append(after)
            if message:
                return " ".join(message)
    said = [line for line in lines if line and not line.startswith("[")]
    return said[-1] if said else "(the test gave no reason)"


def main(argv):
    if len(argv) != 3:
        sys.exit("usage: skipped_tests.py LABEL JUNIT_FILE")
    label, path = argv[1], argv[2]
    try:
        cases = ElementTree.parse(path).getroot().iter("testcase")
    except (OSError, ElementTree.ParseError) as e:
        sys.exit(f"error: {path}: {e}")
    for case in cases:
        if case.find("skipped") is None:
            continue
        output = case.findtext("system-out") or ""
        print(f"{label}: skipped {case.get('name')}: {reason(output)}")


if __name__ == "__main__":
    main(sys.argv)
