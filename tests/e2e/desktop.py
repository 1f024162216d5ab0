#!/usr/bin/env python3
"""Runs a command on a fresh virtual desktop (Xvfb, compositor, Wine prefix, wallpaper).

usage: desktop.py -- COMMAND [ARGS...]   the command gets DISPLAY, WINEPREFIX and the Wine settings
The desktop is stopped when the command ends, also on Ctrl-C or SIGTERM.
"""
import os
import signal
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402


def main():
    argv = sys.argv[1:]
    if argv and argv[0] == "--":
        argv = argv[1:]
    if not argv:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    # SIGTERM unwinds like Ctrl-C, so that the finally below (or start()'s own clean-up) runs.
    signal.signal(signal.SIGTERM, lambda *a: sys.exit(143))
    desk = harness.Desktop().start()  # stops what it started if it fails
    try:
        return subprocess.run(argv, env=desk.env).returncode
    finally:
        desk.stop()


if __name__ == "__main__":
    sys.exit(main())
