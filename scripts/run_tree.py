#!/usr/bin/env python3
"""Starts one tree on a private virtual desktop, saves a screenshot once the tree is drawn,
then keeps it running until the tree ends or Ctrl-C (or, with --once, stops at once).

usage: run_tree.py NAME [--once]

The desktop has its own X display and its own Wine prefix (build/run/wineprefix), so that it
never meets a test run's desktop: each prefix has one wine server, and stopping a desktop
ends its server.
"""
import os
import signal
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "tests", "e2e"))
import harness  # noqa: E402
from drawn import wait_drawn  # noqa: E402

WORKDIR = os.path.join(harness.ROOT, "build", "run")


def main():
    args = sys.argv[1:]
    once = "--once" in args
    names = [a for a in args if not a.startswith("--")]
    if len(names) != 1 or names[0] not in harness.PROFILES:
        print("usage: run_tree.py Fernlight|Glimmerlode|Quorrisk|Vudododoz [--once]", file=sys.stderr)
        return 2
    name = names[0]
    # SIGTERM unwinds like Ctrl-C, so that the desktop is stopped either way.
    signal.signal(signal.SIGTERM, lambda *a: sys.exit(0))
    desk = harness.Desktop(WORKDIR, prefix=os.path.join(WORKDIR, "wineprefix"))
    try:
        desk.start()  # stops what it started if it fails
        tree = desk.start_tree(name)
        window = tree.main_window(timeout=60)
        desk.park_mouse()
        l, t, r, b = window["rect"]
        shot = wait_drawn(desk, name, window["rect"], harness.Timeout)
        print(f"{name} is running on the virtual desktop {desk.display} at {l},{t} ({r - l} x {b - t}).")
        print(f"screenshot: {shot.path}", flush=True)
        if once:
            return 0
        print("Stop it with Ctrl-C (or choose Exit in its right-click menu:"
              f" DISPLAY={desk.display} xdotool mousemove {l + (r - l) // 2} {t + (b - t) // 2} click 3).", flush=True)
        try:
            tree.proc.wait()
        except KeyboardInterrupt:
            pass
        return 0
    except KeyboardInterrupt:
        return 130
    finally:
        desk.stop()


if __name__ == "__main__":
    sys.exit(main())
