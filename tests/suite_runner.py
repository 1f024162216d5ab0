"""Runs one folder's end-to-end tests (every test_*.py) and writes the counts for ./test:
{"passed": N, "failed": N, "skipped": N} to --results, and the line "LABEL: N passed, M failed,
K skipped". The folder's harness stops its desktops at the end, also on SIGTERM.

usage (from a folder's run.py): run(folder, harness, label, default_results)
  run.py [--results FILE] [PATTERN]   (PATTERN selects tests whose id contains it, case ignored)
"""
import argparse
import json
import os
import signal
import sys
import unittest


class Result(unittest.TextTestResult):
    """Counts the tests that passed one by one: a test with failing subtests, or a class whose
    set-up failed, must not be subtracted from the number of tests run."""
    def __init__(self, *args, **kwargs):
        super().__init__(*args, **kwargs)
        self.passed = 0

    def addSuccess(self, test):
        super().addSuccess(test)
        self.passed += 1


def collect(suite):
    for item in suite:
        if isinstance(item, unittest.TestSuite):
            yield from collect(item)
        else:
            yield item


def run(folder, harness, label, default_results):
    parser = argparse.ArgumentParser()
    parser.add_argument("--results", default=default_results)
    parser.add_argument("pattern", nargs="?", default="")
    args = parser.parse_args()

    loaded = unittest.defaultTestLoader.discover(folder, pattern="test_*.py", top_level_dir=folder)
    tests = [t for t in collect(loaded) if args.pattern.lower() in t.id().lower()]
    suite = unittest.TestSuite(tests)

    def on_signal(signum, frame):
        harness.stop_desktop()
        sys.exit(1)

    signal.signal(signal.SIGTERM, on_signal)
    os.makedirs(os.path.dirname(args.results), exist_ok=True)
    try:
        runner = unittest.TextTestRunner(verbosity=2, resultclass=Result, stream=sys.stdout)
        result = runner.run(suite) if tests else None
    finally:
        harness.stop_desktop()

    if result is None:
        counts = {
    "passed" : 0, "failed" : 0, "skipped" : 0}
    else:
        failed = len(result.failures) + len(result.errors) + len(result.unexpectedSuccesses)
        skipped = len(result.skipped)
        counts = {"passed": result.passed, "failed": failed, "skipped": skipped}
    with open(args.results, "w") as f:
        json.dump(counts, f)
    print(f"{label}: {counts['passed']} passed, {counts['failed']} failed, {counts['skipped']} skipped")
    return 1 if counts["failed"] else 0
