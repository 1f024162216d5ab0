"""./run as a user meets it: a wrong name, and a tree on a private desktop shown in a screenshot."""
import os
import re
import subprocess
import unittest

import harness
from harness import PROFILES

RUN = os.path.join(harness.ROOT, "run")
RUN_PREFIX = os.path.join(harness.ROOT, "build", "run", "wineprefix")


def run(*args, timeout):
    """./run as from a terminal without an X display."""
    env = {k: v for k, v in os.environ.items() if k != "DISPLAY"}
    return subprocess.run([RUN, *args], env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                          timeout=timeout, cwd=harness.ROOT)


def processes_in(prefix):
    """Our processes that run in the given Wine prefix (its wine server included)."""
    found = []
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open(f"/proc/{pid}/environ", "rb") as f:
                if f"WINEPREFIX={prefix}".encode() in f.read().split(b"\0"):
                    found.append(pid)
        except OSError:
            pass
    return found


class RunCommand(unittest.TestCase):
    def test_an_unknown_name_gets_one_line_that_lists_the_four_trees_and_status_2(self):
        for word in ("Nosuchtree", "Vudododoz.exe", "Fernlight2"):
            with self.subTest(word=word):
                done = run(word, "--once", timeout=60)
                self.assertEqual(done.returncode, 2, done.stdout)
                lines = done.stdout.splitlines()
                self.assertEqual(len(lines), 1, done.stdout)
                self.assertIn(word, lines[0])
                for name in PROFILES:
                    self.assertIn(name, lines[0])

    def test_without_a_display_the_tree_runs_on_its_own_desktop_and_the_screenshot_shows_it(self):
        # The test desktop of this run is up while ./run starts and stops its own beside it.
        shared = harness.desktop()
        for args, name in ((["Fernlight", "--once"], "Fernlight"), (["--once"], "Vudododoz")):
            with self.subTest(args=args):
                done = run(*args, timeout=600)
                self.assertEqual(done.returncode, 0, done.stdout[-3000:])
                m = re.search(r"^(\w+) is running on the virtual desktop (:\d+) at (\d+),(\d+) \((\d+) x (\d+)\)\.$",
                              done.stdout, re.M)
                self.assertIsNotNone(m, done.stdout[-3000:])
                self.assertEqual(m.group(1), name)
                display = m.group(2)
                self.assertNotEqual(display, shared.display)
                left, top, width, height = map(int, m.group(3, 4, 5, 6))
                self.assertEqual((width, height), PROFILES[name].size)
                path = re.search(r"^screenshot: (.+\.png)$", done.stdout, re.M).group(1)
                self.check_screenshot(harness.Shot.load(path), (left, top, left + width, top + height))

                # --once leaves nothing running: neither its X server nor anything in its prefix.
                self.assertFalse(os.path.exists(f"/tmp/.X11-unix/X{display[1:]}"), f"{display} still runs")
                harness.wait_until(lambda: not processes_in(RUN_PREFIX), 15, what="the run's Wine processes to end")
        # The shared desktop and its wine server were not touched.
        self.assertEqual(shared.probe.metrics()["screen"], [1280, 1024])
        self.assertTrue(os.path.exists(f"/tmp/.X11-unix/X{shared.display[1:]}"))

    def check_screenshot(self, shot, rect):
        l, t, r, b = rect
        inside = [(x, y) for y in range(t, b) for x in range(l, r)]
        drawn = [shot.pixel(x, y) for x, y in inside if shot.pixel(x, y) != harness.wall_colour(x, y)]
        # The tree covers a good part of its window, in many colours (not a flat or black box).
        self.assertGreater(len(drawn), 0.10 * len(inside), "the window shows mostly wallpaper")
        self.assertGreater(len(set(drawn)), 200, "the window's pixels are nearly one colour")
        # Around it, the wallpaper pattern itself, every sampled pixel of it.
        outside = [(x, y) for y in range(0, 1024, 3) for x in range(0, 1280, 3)
                   if not (l <= x < r and t <= y < b)]
        wrong = [(x, y) for x, y in outside if shot.pixel(x, y) != harness.wall_colour(x, y)]
        self.assertEqual(wrong[:10], [], f"{len(wrong)} pixels outside the tree are not the wallpaper")
        self.assertGreater(len({shot.pixel(x, y) for x, y in outside}), 100)


if __name__ == "__main__":
    unittest.main()
