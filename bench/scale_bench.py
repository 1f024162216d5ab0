#!/usr/bin/env python3
"""What the picture sets for other display scales cost, under Wine on the virtual desktop:

- the size of each executable, and how much of it the pictures of each scale take;
- the memory of each tree (peak VmHWM, steady VmRSS) at 96 DPI (the 100 % set) and at 192 DPI
  (the 200 % set);
- the CPU per frame step of each animated tree at 100 % and at 200 %, against the least
  animation program (bench/win32/least_animation.cpp) at the same size and frame period,
  measured side by side in the same run.

usage: scale_bench.py [--quick] [--seconds S]
The desktop's DPI is put back to 96 at the end.
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
import harness  # noqa: E402
from e2e_bench import FIRST_RUN_ALPHA, LEAST, PERIODS, Program, tree_program  # noqa: E402
from harness import PROFILES  # noqa: E402

SCALES = (100, 125, 150, 200, 250, 300)
DPI_OF_SCALE = {100: 96, 200: 192}


def picture_files(name, scale):
    suffix = "" if scale == 100 else f"-{scale}"
    if PROFILES[name].animated:
        return [f"tree{suffix}.gif", f"mask{suffix}.bmp"]
    return [f"tree{suffix}.png"]


def picture_bytes(name, scale):
    return sum(os.path.getsize(os.path.join(harness.ROOT, "resources", name, f)) for f in picture_files(name, scale))


def set_size(name, scale):
    """The window size of a tree at a scale: its picture's width and height."""
    path = os.path.join(harness.ROOT, "resources", name, picture_files(name, scale)[0])
    with open(path, "rb") as f:
        head = f.read(24)
    if PROFILES[name].animated:
        return int.from_bytes(head[6:8], "little"), int.from_bytes(head[8:10], "little")
    return int.from_bytes(head[16:20], "big"), int.from_bytes(head[20:24], "big")


def stripped_size(exe):
    """The executable's size without its debugging sections, as it ships."""
    strip = shutil.which("i686-w64-mingw32-strip") or shutil.which("x86_64-w64-mingw32-strip")
    if not strip:
        return None
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, "stripped.exe")
        subprocess.run([strip, "-o", out, exe], check=True, timeout=60)
        return os.path.getsize(out)


def print_sizes():
    print(f"{'executable':<16} {'shipped':>9} {'built':>9} " + " ".join(f"{str(s) + ' %':>8}" for s in SCALES))
    for name in PROFILES:
        exe = os.path.join(harness.bin_dir(), PROFILES[name].exe)
        shipped = stripped_size(exe)
        print(f"{PROFILES[name].exe:<16} " + (f"{shipped / 1024:>5.0f} KiB " if shipped else f"{'?':>9} ") +
              f"{os.path.getsize(exe) / 1024:>5.0f} KiB " +
              " ".join(f"{picture_bytes(name, s) / 1024:>4.0f} KiB" for s in SCALES))
    print("(shipped: without debugging sections; by scale: the bytes of that scale's pictures inside)")


def measure(desk, scale, seconds):
    """Every tree, and the least animation program beside each animated one, running together
    at one scale: memory of each, CPU per frame step over `seconds`."""
    progs = {}
    try:
        for name in PROFILES:
            progs[(name, "tree")] = tree_program(desk, name)
            if name in PERIODS:
                # The floor at the set's size and outline, blended as the tree is at its first
                # run, shown and activated as the tree is.
                w, h = set_size(name, scale)
                mask = "Z:" + os.path.join(harness.ROOT, "resources", name, picture_files(name, scale)[1])
                progs[(name, "least")] = Program(desk, LEAST, w, h, PERIODS[name], FIRST_RUN_ALPHA, "--mask",
                                                 mask.replace("/", "\\"), "--activate", "--shadow")
        for p in progs.values():
            p.wait_visible()
        # The program's largest visible window: not a hint that the pointer may have raised.
        windows = {key: max((w for w in desk.probe.windows(p.exe) if w["pid"] == p.pid and w["visible"]),
                            key=lambda w: (w["rect"][2] - w["rect"][0]) * (w["rect"][3] - w["rect"][1]))
                   for key, p in progs.items()}
        time.sleep(3)  # start-up work (decoding, the first paints) is not part of the figures
        before = {key: p.cpu_ns() for key, p in progs.items()}
        t0 = time.monotonic()
        time.sleep(seconds)
        wall = time.monotonic() - t0
        out = {}
        for (name, kind), p in progs.items():
            l, t, r, b = windows[(name, kind)]["rect"]
            cpu = (p.cpu_ns() - before[(name, kind)]) / 1e9
            steps = wall * 1000 / PERIODS[name] if name in PERIODS else None
            out[(name, kind)] = {"size": (r - l, b - t), "mem": p.memory_kib(), "cpu": cpu,
                                 "per_step": cpu * 1000 / steps if steps else None}
        return out, wall
    finally:
        for p in progs.values():
            p.close()


def print_running(results):
    print(f"{'tree':<12} {'scale':>6} {'window':>10} {'peak RSS':>10} {'RSS':>10} "
          f"{'CPU/step':>9} {'least anim.':>11} {'ratio':>6}")
    for name in PROFILES:
        for scale, (res, wall) in results.items():
            tree = res[(name, "tree")]
            w, h = tree["size"]
            peak, rss = tree["mem"]
            line = f"{name:<12} {scale:>5}% {w:>4} x {h:<3} {peak / 1024:>6.1f} MiB {rss / 1024:>6.1f} MiB"
            if tree["per_step"] is not None:
                least = res[(name, "least")]
                ratio = tree["per_step"] / least["per_step"] if least["per_step"] else float("inf")
                line += f" {tree['per_step']:>6.2f} ms {least['per_step']:>8.2f} ms {ratio:>6.2f}"
            print(line)
    seconds = ", ".join(f"{s} %: {wall:.0f} s" for s, (_, wall) in results.items())
    print(f"(CPU of all of a program's Wine processes per frame period, over {seconds}; the least "
          f"animation program at the same size, outline and period, blended at {FIRST_RUN_ALPHA}, in the same run)")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--quick", action="store_true")
    parser.add_argument("--seconds", type=float)
    # The options of the other sections (--rounds, --starts) are theirs.
    args, _ = parser.parse_known_args()
    seconds = args.seconds or (8.0 if args.quick else 20.0)

    print_sizes()
    desk = harness.Desktop().start()
    results = {}
    try:
        for scale, dpi in DPI_OF_SCALE.items():
            desk.set_dpi(dpi)
            results[scale] = measure(desk, scale, seconds)
    finally:
        try:
            desk.set_dpi(96)
        finally:
            desk.stop()
    print_running(results)


if __name__ == "__main__":
    sys.exit(main())
