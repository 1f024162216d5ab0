#!/usr/bin/env python3
"""Runs the end-to-end tests on one virtual desktop and writes the counts for ./test.

usage: run.py [--results FILE] [PATTERN]   (PATTERN selects tests whose id contains it)
"""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(1, os.path.dirname(HERE))
import harness  # noqa: E402
import suite_runner  # noqa: E402

if __name__ == "__main__":
    sys.exit(suite_runner.run(HERE, harness, "e2e", os.path.join(harness.ROOT, "build", "e2e", "results.json")))
