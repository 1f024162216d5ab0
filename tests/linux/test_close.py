"""The close paths: Exit, the window manager's close, SIGTERM, SIGINT, SIGHUP and the X server
going away each save first. When the save fails, Exit and the window manager's close show an
error dialog and the tree keeps running; the signals and the lost display print one stderr line
and end with status 1. Without any X display a tree says so on one line and ends with 1."""
import os
import signal
import subprocess
import tempfile
import unittest

import harness
from harness import EXIT, PROFILES, read_only, wait_until

# Stored at Left -71, a tree is put at 550 by the bounds: a close that saves writes 550.
STORED = {"Left": -71, "Top": 300}
PLACED = ("550", "300")
SIGNALS = {"SIGTERM": signal.SIGTERM, "SIGINT": signal.SIGINT, "SIGHUP": signal.SIGHUP}


def stderr_lines(tree):
    return [l for l in tree.stderr().splitlines() if l.strip()]


class ClosePaths(harness.TreeTestCase):
    def start_moved(self, names):
        trees = self.start_all({n: dict(STORED, Top=100 + 150 * i) for i, n in enumerate(names)})
        for i, (name, tree) in enumerate(trees.items()):
            want = (550, 100 + 150 * i)
            wait_until(lambda: tree.rect()[:2] == want, 5, what=f"{name} at {want}")
        return trees

    def saved(self, name):
        s = self.desk.settings(name)
        return s["Left"], s["Top"]

    def close_by(self, how, tree):
        if how == "Exit":
            x, y = self.point_on(tree)
            self.menu.choose(x, y, EXIT)
        elif how == "window manager":
            tree.close_by_wm()
        else:
            tree.signal(SIGNALS[how])

    def test_every_close_path_saves_and_exits_0(self):
        rows = [("SIGTERM", "Fernlight"), ("SIGINT", "Glimmerlode"), ("SIGHUP", "Quorrisk"),
                ("window manager", "Vudododoz"), ("Exit", "Fernlight")]
        for batch in (rows[:4], rows[4:]):
            trees = self.start_moved([n for _, n in batch])
            for how, name in batch:
                with self.subTest(close=how, tree=name):
                    tree = trees[name]
                    self.close_by(how, tree)
                    self.assertEqual(tree.wait_exit(), 0, tree.stderr())
                    self.assertEqual(self.saved(name), ("550", str(tree_top(batch, name))))

    def test_a_failed_save_keeps_the_tree_on_exit_and_close_and_ends_it_with_1_on_signals(self):
        rows = [("Exit", "Fernlight"), ("window manager", "Glimmerlode"), ("SIGTERM", "Quorrisk"),
                ("SIGINT", "Vudododoz")]
        trees = self.start_moved([n for _, n in rows])
        before = {n: self.saved(n) for _, n in rows}
        with read_only(self.desk.config_home):
            for how, name in rows:
                with self.subTest(close=how, tree=name):
                    tree = trees[name]
                    self.close_by(how, tree)
                    if how.startswith("SIG"):
                        self.assertEqual(tree.wait_exit(), 1)
                        lines = stderr_lines(tree)
                        self.assertEqual(len(lines), 1, lines)
                    else:
                        dialog = wait_until(tree.dialogs, 10, what="the error dialog")[0]
                        self.assertTrue(tree.running())
                        self.desk.probe("close", dialog["id"])
                        wait_until(lambda: not tree.dialogs(), 10, what="the dialog to close")
                        self.assertTrue(tree.running())
                        self.assertIsNotNone(tree.client(), "the tree's window went with the dialog")
                    self.assertEqual(self.saved(name), before[name])
        # Writable again: the trees still running close and save.
        for how, name in rows[:2]:
            with self.subTest(close=how, tree=name, again=True):
                self.close_by(how, trees[name])
                self.assertEqual(trees[name].wait_exit(), 0)
                self.assertEqual(self.saved(name)[0], PLACED[0])

    def test_sighup_with_a_failed_save_ends_with_1(self):
        tree = self.start_moved(["Glimmerlode"])["Glimmerlode"]
        with read_only(self.desk.config_home):
            tree.signal(signal.SIGHUP)
            self.assertEqual(tree.wait_exit(), 1)
        self.assertEqual(len(stderr_lines(tree)), 1, tree.stderr())


def tree_top(batch, name):
    return 100 + 150 * [n for _, n in batch].index(name)


class DisplayGoesAway(unittest.TestCase):
    """The X server ends under two trees: one saves and exits 0, one whose save fails prints one
    line and exits 1. A private desktop, since its X server does not survive the test."""

    def test_the_x_server_going_away(self):
        if harness.missing_programs():
            self.skipTest("not built: " + ", ".join(harness.missing_programs()))
        desk = harness.Desktop(os.path.join(harness.ROOT, "build", "linux-e2e", "gone"), compositor=False).start()
        self.addCleanup(desk.stop)
        broken = os.path.join(desk.home, "read-only-config")
        os.makedirs(os.path.join(broken, "fernlight"))
        with open(os.path.join(broken, "fernlight", "settings.ini"), "w") as f:
            f.write("[Tree]\nLeft=-71\nTop=300\n")
        desk.write_settings("Vudododoz", **STORED)
        good = desk.start_tree("Vudododoz")
        bad = desk.start_tree("Fernlight", env={"XDG_CONFIG_HOME": broken})
        good.window()
        bad.window()
        with read_only(broken):
            desk.procs["xvfb"].kill()
            self.assertEqual(good.wait_exit(), 0, good.stderr())
            self.assertEqual(bad.wait_exit(), 1)
        s = desk.settings("Vudododoz")
        self.assertEqual((s["Left"], s["Top"]), PLACED)
        self.assertEqual(len(stderr_lines(bad)), 1, bad.stderr())


class NoDisplay(unittest.TestCase):
    def test_no_display_one_line_and_status_1(self):
        if harness.missing_programs():
            self.skipTest("not built: " + ", ".join(harness.missing_programs()))
        dead = next(f":{n}" for n in range(900, 999) if not os.path.exists(f"/tmp/.X11-unix/X{n}"))
        with tempfile.TemporaryDirectory() as home:
            base = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
            base.update(HOME=home, XDG_CONFIG_HOME=os.path.join(home, "config"))
            for name in PROFILES:
                for display in (None, dead):
                    with self.subTest(tree=name, display=display):
                        env = dict(base, **({"DISPLAY": display} if display else {}))
                        done = subprocess.run([harness.program_path(name)], env=env, stdout=subprocess.PIPE,
                                              stderr=subprocess.PIPE, text=True, timeout=30)
                        lines = [l for l in done.stderr.splitlines() if l.strip()]
                        self.assertEqual(done.returncode, 1)
                        self.assertEqual(len(lines), 1, lines)
                        self.assertTrue(lines[0].startswith(PROFILES[name].program + ":"), lines)
                        # Nothing written without a display.
                        self.assertFalse(os.path.exists(os.path.join(home, "config", PROFILES[name].program)))
