#!/usr/bin/env python3
"""The README's pictures, taken from the real programs on a private virtual desktop. Run it
through scripts/readme_pictures.sh, which builds what is missing first.

- docs/screenshot.png: the four trees side by side on a winter wallpaper;
- docs/animated.gif: the three animated trees in motion: the screen read as fast as the X
  server gives it, each distinct picture shown for as long as it stayed on the screen.

The wallpaper (night sky, stars, snowy hills) is drawn here and shown by the test probe in
place of its test pattern.
"""
import ctypes
import ctypes.util
import math
import os
import random
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "tests", "e2e"))
import harness  # noqa: E402

WORKDIR = os.path.join(harness.ROOT, "build", "readme")
DOCS = os.path.join(harness.ROOT, "docs")
SCREEN = (1280, 1024)
# Left edge and bottom of each tree's window: the trees stand on the snow in a row.
PLACES = {"Fernlight": (40, 488), "Glimmerlode": (280, 470), "Quorrisk": (500, 470), "Vudododoz": (880, 470)}
STILL = (20, 190, 1070, 300)   # left, top, width, height of the still picture
MOVING = (260, 235, 830, 255)  # the same for the animation: the three animated trees
SECONDS = 3.5                  # of animation
LEAST_COVER = 0.10             # a drawn tree covers this share of its window at least


def wallpaper(png, bmp):
    """A winter night: a deepening sky with stars over three ranges of snowy hills."""
    w, h = SCREEN
    rnd = random.Random(1224)
    draw = []
    for _ in range(320):
        x, y = rnd.uniform(0, w), rnd.uniform(0, 430)
        r = rnd.choice((0.6, 0.8, 1.0, 1.0, 1.4))
        draw.append(f"fill rgba(255,255,240,{rnd.uniform(0.3, 0.9):.2f}) circle {x:.1f},{y:.1f} {x + r:.1f},{y:.1f}")

    def hills(base, amp, waves, colour):
        points = [(x, base - amp * sum(math.sin(x / length + phase) for length, phase in waves) / len(waves))
                  for x in range(-20, w + 40, 20)]
        points += [(w + 20, h), (-20, h)]
        return f"fill {colour} polygon " + " ".join(f"{x:.0f},{y:.0f}" for x, y in points)

    draw.append(hills(392, 46, ((160, 0.4), (83, 2.1)), "#5d7aa3"))
    draw.append(hills(428, 24, ((215, 1.3), (117, 0.2)), "#9fb7d6"))
    draw.append(hills(457, 9, ((260, 2.4), (149, 0.8)), "#e8eff8"))
    subprocess.run(["convert", "-size", f"{w}x480", "gradient:#060d22-#4f76a6", "-size", f"{w}x{h - 480}",
                    "xc:#e8eff8", "-append", "-draw", "\n".join(draw), "-depth", "8", "-type", "TrueColor", png],
                   check=True)
    subprocess.run(["convert", png, "BMP3:" + bmp], check=True)


class Screen:
    """Reads rectangles of the X screen straight from the server, a few milliseconds each."""

    class XImage(ctypes.Structure):
        _fields_ = [(n, ctypes.c_int) for n in ("width", "height", "xoffset", "format")] + \
                   [("data", ctypes.c_void_p)] + \
                   [(n, ctypes.c_int) for n in ("byte_order", "bitmap_unit", "bitmap_bit_order", "bitmap_pad",
                                                "depth", "bytes_per_line", "bits_per_pixel")]

    def __init__(self, display):
        x = self.x = ctypes.CDLL(ctypes.util.find_library("X11"))
        x.XOpenDisplay.restype, x.XOpenDisplay.argtypes = ctypes.c_void_p, [ctypes.c_char_p]
        x.XDefaultRootWindow.restype, x.XDefaultRootWindow.argtypes = ctypes.c_ulong, [ctypes.c_void_p]
        x.XGetImage.restype = ctypes.POINTER(self.XImage)
        x.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        x.XDestroyImage.argtypes = [ctypes.POINTER(self.XImage)]
        x.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.dpy = x.XOpenDisplay(display.encode())
        if not self.dpy:
            raise RuntimeError(f"cannot open the X display {display}")
        self.root = x.XDefaultRootWindow(self.dpy)

    def grab(self, left, top, width, height):
        """The rectangle as RGB bytes, rows top-down."""
        image = self.x.XGetImage(self.dpy, self.root, left, top, width, height, 0xFFFFFFFF, 2)  # ZPixmap
        if not image:
            raise RuntimeError("XGetImage failed")
        im = image.contents
        if im.bits_per_pixel != 32 or im.byte_order != 0:
            raise RuntimeError(f"unexpected screen format: {im.bits_per_pixel} bits, byte order {im.byte_order}")
        raw = ctypes.string_at(im.data, im.bytes_per_line * height)
        stride = im.bytes_per_line
        self.x.XDestroyImage(image)
        if stride != width * 4:
            raw = b"".join(raw[y * stride:y * stride + width * 4] for y in range(height))
        rgb = bytearray(width * height * 3)
        rgb[0::3], rgb[1::3], rgb[2::3] = raw[2::4], raw[1::4], raw[0::4]  # BGRX in memory
        return bytes(rgb)

    def close(self):
        self.x.XCloseDisplay(self.dpy)


def save_png(rgb, width, height, path):
    subprocess.run(["convert", "-size", f"{width}x{height}", "-depth", "8", "rgb:-", "-strip",
                    "-define", "png:compression-level=9", path], input=rgb, check=True)


def cover(shot, wall):
    """The share of the pixels of shot that differ from the wallpaper under it."""
    pixels = len(shot) // 3
    step = 7  # a sample is enough
    differ = sum(shot[i * 3:i * 3 + 3] != wall[i * 3:i * 3 + 3] for i in range(0, pixels, step))
    return differ / max(1, len(range(0, pixels, step)))


def wait_drawn(screen, rects, wall_of, timeout=60):
    """Waits until each tree covers LEAST_COVER of its window in two readings in a row."""
    deadline = time.monotonic() + timeout
    before = None
    while True:
        now = [cover(screen.grab(*r), wall_of(r)) for r in rects]
        if before and all(min(a, b) >= LEAST_COVER for a, b in zip(now, before)):
            return
        if time.monotonic() > deadline:
            raise harness.Timeout(f"the trees were not drawn within {timeout} s (cover {now})")
        before = now
        time.sleep(0.3)


def record(screen, rect, seconds):
    """Distinct pictures of rect and how long each stayed, in centiseconds (at least 2, which
    every viewer honours: a picture that stayed shorter joins the one before it)."""
    frames = []  # [picture, start time]
    start = time.monotonic()
    while True:
        now = time.monotonic() - start
        if now >= seconds:
            break
        picture = screen.grab(*rect)
        if not frames or picture != frames[-1][0]:
            frames.append([picture, now])
        time.sleep(0.004)
    ends = [f[1] for f in frames[1:]] + [seconds]
    kept = []
    for (picture, begin), end in zip(frames, ends):
        cs = round(end * 100) - round(begin * 100)
        if kept and cs < 2:
            kept[-1][1] += cs
        else:
            kept.append([picture, cs])
    return kept


def save_gif(frames, width, height, path, folder):
    """One palette for all frames and no dithering, so that what does not move stays the same
    and every frame stores only what changed."""
    names = []
    for i, (picture, _) in enumerate(frames):
        names.append(os.path.join(folder, f"frame{i:03d}.rgb"))
        with open(names[-1], "wb") as f:
            f.write(picture)
    size = ["-size", f"{width}x{height}", "-depth", "8"]
    palette = os.path.join(folder, "palette.png")
    subprocess.run(["convert", *size, *["rgb:" + n for n in names[::4]], "-append", "+dither", "-colors", "255",
                    "-unique-colors", palette], check=True)
    args = []
    for name, (_, cs) in zip(names, frames):
        args += ["-delay", str(cs), "rgb:" + name]
    subprocess.run(["convert", *size, *args, "+dither", "-remap", palette, "-layers", "Optimize", "-loop", "0",
                    path], check=True)


def main():
    shutil.rmtree(WORKDIR, ignore_errors=True)
    os.makedirs(WORKDIR)
    wall_png, wall_bmp = os.path.join(WORKDIR, "wallpaper.png"), os.path.join(WORKDIR, "wallpaper.bmp")
    wallpaper(wall_png, wall_bmp)
    wall = harness.Shot.load(wall_png, *SCREEN)

    def wall_of(rect):
        l, t, w, h = rect
        return b"".join(wall.data[((t + y) * SCREEN[0] + l) * 3:((t + y) * SCREEN[0] + l + w) * 3] for y in range(h))

    # Its own Wine prefix: a desktop ends its prefix's wine server when it stops.
    desk = harness.Desktop(WORKDIR, prefix=os.path.join(harness.ROOT, "build", "readme-wineprefix"))
    desk.start()
    screen = None
    try:
        desk.probe.call("wallpaper", "Z:" + wall_bmp.replace("/", "\\"))
        screen = Screen(desk.display)
        harness.wait_until(lambda: screen.grab(0, 0, *SCREEN) == wall.data, 20, 0.2, "the wallpaper to show")
        rects = []
        for name, (left, bottom) in PLACES.items():
            p = harness.PROFILES[name]
            desk.reset_settings(name)
            for value, number in (("Left", left), ("Top", bottom - p.size[1]), ("TrVal", 0), ("OnTop", 1)):
                desk.probe.reg_set_dword(p.settings_key, value, number)
            window = desk.start_tree(name).main_window(timeout=60)
            l, t, r, b = window["rect"]
            rects.append((l, t, r - l, b - t))
        desk.park_mouse()
        wait_drawn(screen, rects, wall_of)
        time.sleep(1.0)  # the animations have run a while

        save_png(screen.grab(*STILL), STILL[2], STILL[3], os.path.join(DOCS, "screenshot.png"))
        frames = record(screen, MOVING, SECONDS)
        save_gif(frames, MOVING[2], MOVING[3], os.path.join(DOCS, "animated.gif"), WORKDIR)
        for name in ("screenshot.png", "animated.gif"):
            path = os.path.join(DOCS, name)
            print(f"{path}: {os.path.getsize(path) // 1024} KiB")
        print(f"{len(frames)} pictures in {SECONDS} s")
    finally:
        if screen:
            screen.close()
        desk.stop_all_trees()
        desk.stop()


if __name__ == "__main__":
    main()
