#!/usr/bin/env python3
"""Starts one native Linux tree on a private virtual desktop (Xvfb, openbox, xcompmgr), saves a
screenshot once the tree is drawn, then keeps it running until the tree ends or Ctrl-C (or, with
--once, stops at once).

usage: run_linux.py NAME [--once]

The desktop has its own X display and its own home folder, so the tree starts as on a first run
and nothing of the caller's settings is read or written.
"""
import os
import signal
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "tests", "linux"))
import harness  # noqa: E402
from drawn import wait_drawn  # noqa: E402

WORKDIR = os.path.join(harness.ROOT, "build", "run-linux")


def main():
    args = sys.argv[1:]
    once = "--once" in args
    names = [a for a in args if not a.startswith("--")]
    if len(names) != 1 or names[0] not in harness.PROFILES:
        print("usage: run_linux.py Fernlight|Glimmerlode|Quorrisk|Vudododoz [--once]", file=sys.stderr)
        return 2
    name = names[0]
    # SIGTERM unwinds like Ctrl-C, so that the desktop is stopped either way.
    signal.signal(signal.SIGTERM, lambda *a: sys.exit(0))
    desk = harness.Desktop(WORKDIR)
    try:
        desk.start()  # stops what it started if it fails
        tree = desk.start_tree(name)
        window = tree.window(timeout=60)
        desk.park_mouse()
        l, t, w, h = window["x"], window["y"], window["width"], window["height"]
        shot = wait_drawn(desk, name, (l, t, l + w, t + h), harness.Timeout)
        print(f"{name} is running on the virtual desktop {desk.display} at {l},{t} ({w} x {h}).")
        print(f"screenshot: {shot.path}", flush=True)
        if once:
            return 0
        print("Stop it with Ctrl-C (or choose Exit in its right-click menu:"
              f" DISPLAY={desk.display} xdotool mousemove {l + w // 2} {t + h // 2} click 3).", flush=True)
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
