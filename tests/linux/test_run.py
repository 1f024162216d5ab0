"""./run --linux as a user meets it: a wrong name, and without a display a tree on a private
virtual desktop shown in a screenshot."""
import os
import re
import subprocess
import unittest

import harness
from harness import PROFILES

RUN = os.path.join(harness.ROOT, "run")


def run(*args, timeout):
    """./run as from a terminal without an X display."""
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "TREE_LINUX_BIN_DIR")}
    return subprocess.run([RUN, *args], env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                          timeout=timeout, cwd=harness.ROOT)


class RunLinux(unittest.TestCase):
    def test_an_unknown_name_gets_one_line_and_status_2(self):
        done = run("--linux", "Nosuchtree", "--once", timeout=60)
        self.assertEqual(done.returncode, 2, done.stdout)
        self.assertEqual(len(done.stdout.splitlines()), 1, done.stdout)
        for name in PROFILES:
            self.assertIn(name, done.stdout)

    def test_without_a_display_the_tree_runs_on_its_own_desktop_and_the_screenshot_shows_it(self):
        if os.environ.get("TREE_LINUX_BIN_DIR"):
            self.skipTest("./run builds and starts build/linux; the tests run another build")
        if harness.missing_programs():
            self.skipTest("not built: " + ", ".join(harness.missing_programs()))
        done = run("--linux", "Glimmerlode", "--once", timeout=600)
        self.assertEqual(done.returncode, 0, done.stdout[-3000:])
        m = re.search(r"^Glimmerlode is running on the virtual desktop (:\d+) at (-?\d+),(-?\d+) \((\d+) x (\d+)\)\.$",
                      done.stdout, re.M)
        self.assertIsNotNone(m, done.stdout[-3000:])
        display = m.group(1)
        left, top, width, height = map(int, m.group(2, 3, 4, 5))
        self.assertEqual((width, height), harness.picture_size("Glimmerlode"))
        path = re.search(r"^screenshot: (.+\.png)$", done.stdout, re.M).group(1)
        shot = harness.Shot(path, 1280, 1024, subprocess.run(["convert", path, "-depth", "8", "rgb:-"], check=True,
                                                             stdout=subprocess.PIPE).stdout)
        # The tree drawn at its first-run place at level 1, the wallpaper around it.
        bad, worst, _ = harness.look_errors(shot, "Glimmerlode", left, top, 1, True)
        self.assertEqual(bad, 0, f"worst {worst}; see {path}")
        # --once leaves nothing running.
        self.assertFalse(os.path.exists(f"/tmp/.X11-unix/X{display[1:]}"), f"{display} still runs")
        self.assertEqual(harness.our_processes(display), [])
