#!/usr/bin/env python3
"""The README's picture of the native Linux trees: the four real programs on a private virtual
desktop (Xvfb, openbox, a compositor) over the winter wallpaper of the Windows pictures, saved
as docs/linux.png. Run it through scripts/readme_pictures.sh --linux, which builds first."""
import os
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "linux"))
sys.path.insert(0, os.path.join(ROOT, "scripts"))
import harness  # noqa: E402  (the native desktop's; readme_pictures below finds this one loaded)
import readme_pictures  # noqa: E402  (the wallpaper and the places of the Windows picture)

WORKDIR = os.path.join(ROOT, "build", "readme-linux")


def main():
    os.makedirs(WORKDIR, exist_ok=True)
    png, ppm = os.path.join(WORKDIR, "wall.png"), os.path.join(WORKDIR, "wall.ppm")
    readme_pictures.wallpaper(png, os.path.join(WORKDIR, "wall.bmp"))
    subprocess.run(["convert", png, ppm], check=True)
    desk = harness.Desktop(WORKDIR, compositor=True).start()
    try:
        # The desktop's own window shows the test pattern: the picture goes on the root, and
        # the pattern's window goes away.
        desk._end("probe")
        desk.probe("wallpaper", ppm)
        trees = {}
        for name, (left, bottom) in readme_pictures.PLACES.items():
            width, height = harness.picture_size(name)
            desk.reset(name)
            desk.write_settings(name, Left=left, Top=bottom - height, Level=0)
            trees[name] = desk.start_tree(name)
        for tree in trees.values():
            tree.window()
        desk.park_mouse()
        time.sleep(1.5)  # the animated trees a little way into their loop
        left, top, width, height = readme_pictures.STILL
        out = os.path.join(ROOT, "docs", "linux.png")
        subprocess.run(["import", "-window", "root", "-crop", f"{width}x{height}+{left}+{top}", "+repage", out],
                       env=desk.env, check=True)
        print(out)
    finally:
        desk.stop()


if __name__ == "__main__":
    main()
