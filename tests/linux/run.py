#!/usr/bin/env python3
"""Runs the end-to-end tests of the native Linux trees on their virtual desktops and writes the
counts for ./test.

usage: run.py [--results FILE] [PATTERN]   (PATTERN selects tests whose id contains it)
The programs and the probe come from build/linux/bin, or from $TREE_LINUX_BIN_DIR.
"""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(1, os.path.dirname(HERE))
import harness  # noqa: E402
import suite_runner  # noqa: E402

if __name__ == "__main__":
    sys.exit(suite_runner.run(HERE, harness, "linux-e2e",
                              os.path.join(harness.ROOT, "build", "linux-e2e", "results.json")))
