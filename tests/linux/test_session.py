"""The trees in a desktop session: started at log-on by their autostart entry alone (nothing a
session manager could restore), saved whole however the session ends, and kept on the screen
when the desktop changes under them."""
import os
import signal
import subprocess
import time
import unittest

import harness
from harness import wait_until

TWENTY = 20


def xprop_text(desk, window, *names):
    done = subprocess.run(["xprop", "-id", str(window), *names], env=desk.env, stdout=subprocess.PIPE,
                          stderr=subprocess.STDOUT, text=True, timeout=10)
    return done.stdout


def environ_of(pid):
    with open(f"/proc/{pid}/environ", "rb") as f:
        return dict(item.split(b"=", 1) for item in f.read().split(b"\0") if b"=" in item)


class NoSessionRestore(harness.TreeTestCase):
    def test_neither_the_tree_nor_its_client_leader_carries_a_command_or_session_id(self):
        for name in harness.PROFILES:
            with self.subTest(tree=name):
                tree, window = self.start(name, Left=300, Top=200)
                text = xprop_text(self.desk, window["id"], "WM_CLIENT_LEADER", "WM_COMMAND", "SM_CLIENT_ID")
                self.assertIn("WM_CLIENT_LEADER(WINDOW): window id # ", text)
                self.assertIn("WM_COMMAND:  not found", text)
                self.assertIn("SM_CLIENT_ID:  not found", text)
                leader = text.split("window id # ")[1].split()[0]
                text = xprop_text(self.desk, leader, "WM_CLASS", "WM_COMMAND", "SM_CLIENT_ID")
                # It is the program's own leader, and it names no command to start again.
                self.assertIn(f'"{harness.PROFILES[name].program}", "{name}"', text)
                self.assertIn("WM_COMMAND:  not found", text)
                self.assertIn("SM_CLIENT_ID:  not found", text)
                self.desk.kill_trees()

    def test_a_tree_started_from_the_menu_inherits_no_switch_of_the_toolkit(self):
        tree, _ = self.start("Vudododoz", Left=300, Top=200)
        x, y = self.point_on(tree)
        self.menu.choose(x, y, harness.ADD_TREE)
        child = wait_until(lambda: [p for p in harness.our_processes(self.desk.display) if p != tree.pid], 15,
                           what="the added tree's process")[0]
        env = environ_of(child)
        self.assertNotIn(b"GDK_GL", env)
        self.assertEqual(env.get(b"DISPLAY"), self.desk.display.encode())


class LogOut(unittest.TestCase):
    """Twenty trees of one program; the session ends. Each test has a desktop of its own, since
    one of them takes the X server away."""

    def setUp(self):
        missing = harness.missing_programs()
        if missing:
            raise unittest.SkipTest("not built: " + ", ".join(missing))
        self.desk = harness.Desktop(os.path.join(harness.ROOT, "build", "linux-e2e", "logout"),
                                    compositor=False).start()
        self.addCleanup(self.desk.stop)

    def start_twenty(self):
        self.desk.reset("Glimmerlode")
        trees = [self.desk.start_tree("Glimmerlode", "add") for _ in range(TWENTY)]
        places = {}
        for tree in trees:
            tree.window(timeout=60)
        # Each at random: where each one is now is what it would save.
        for tree in trees:
            left, top, _, _ = tree.rect()
            places[tree.pid] = (str(left), str(top))
        return trees, places

    def check_saved_whole(self, trees, places, statuses):
        for tree in trees:
            self.assertEqual(statuses[tree.pid], 0, tree.stderr())
            self.assertEqual(tree.own_lines(), [])
        saved = self.desk.settings("Glimmerlode")
        self.assertIn((saved["Left"], saved["Top"]), set(places.values()),
                      "the file holds no tree's place whole")
        self.assertEqual((saved["OnTop"], saved["Level"]), ("true", "1"))
        leftovers = [f for f in os.listdir(os.path.dirname(self.desk.settings_path("Glimmerlode")))
                     if f != "settings.ini"]
        self.assertEqual(leftovers, [], "temporary files left beside the settings")

    def test_the_x_server_going_away(self):
        trees, places = self.start_twenty()
        self.desk._end("xvfb")
        statuses = {t.pid: t.wait_exit(timeout=30) for t in trees}
        self.check_saved_whole(trees, places, statuses)

    def test_sigterm_followed_by_sigkill_two_seconds_later(self):
        trees, places = self.start_twenty()
        for tree in trees:
            tree.signal(signal.SIGTERM)
        time.sleep(2)  # the session manager's grace, as it is: then it kills what is left
        for tree in trees:
            if tree.running():
                tree.proc.send_signal(signal.SIGKILL)
        statuses = {t.pid: t.wait_exit() for t in trees}
        self.check_saved_whole(trees, places, statuses)

    def test_sighup(self):
        trees, places = self.start_twenty()
        for tree in trees:
            tree.signal(signal.SIGHUP)
        statuses = {t.pid: t.wait_exit() for t in trees}
        self.check_saved_whole(trees, places, statuses)


class ResolutionChange(unittest.TestCase):
    """A new resolution while the trees run: each stays where it is when it still lies on the
    screen by the margins of a stored place, and comes back to 550 / 350 otherwise."""

    def setUp(self):
        missing = harness.missing_programs()
        if missing:
            raise unittest.SkipTest("not built: " + ", ".join(missing))
        self.desk = harness.Desktop(os.path.join(harness.ROOT, "build", "linux-e2e", "xrandr"),
                                    compositor=True).start()
        self.addCleanup(self.desk.stop)

    def xrandr(self, *args):
        subprocess.run(["xrandr", *args], env=self.desk.env, check=True, timeout=20, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)

    def test_a_smaller_mode_brings_the_trees_back_by_the_rule_of_a_stored_place(self):
        self.xrandr("--newmode", "1024x768_test", "63.50", "1024", "1072", "1176", "1328", "768", "771", "775",
                    "798")
        self.xrandr("--addmode", "screen", "1024x768_test")
        # (stored place, place after the change to 1024 x 768)
        rows = {
            "Fernlight": ((1100, 500), (550, 500)),  # beyond the right margin
            "Glimmerlode": ((300, 900), (300, 350)),  # beyond the bottom margin
            "Quorrisk": ((600, 300), (600, 300)),  # still on the screen
            "Vudododoz": ((1200, 800), (550, 350)),  # both
        }
        trees = {}
        for name, (stored, _) in rows.items():
            self.desk.reset(name)
            self.desk.write_settings(name, Left=stored[0], Top=stored[1])
            trees[name] = self.desk.start_tree(name)
        for name, tree in trees.items():
            tree.window()
            wait_until(lambda: tree.rect()[:2] == rows[name][0], 10, what=f"{name} at its stored place")
        self.xrandr("--output", "screen", "--mode", "1024x768_test")
        for name, tree in trees.items():
            with self.subTest(tree=name):
                want = rows[name][1]
                wait_until(lambda: tree.rect()[:2] == want, 10, what=f"{name} at {want}")
        # Back to the larger mode: nothing moves back, nothing moves at all.
        self.xrandr("--output", "screen", "--mode", "1280x1024")
        time.sleep(0.5)  # a move, if one came, would come at once: give it the chance to show
        for name, tree in trees.items():
            self.assertEqual(tree.rect()[:2], rows[name][1], name)
        for tree in trees.values():
            tree.signal(signal.SIGTERM)
            self.assertEqual(tree.wait_exit(), 0)
        for name in rows:
            saved = self.desk.settings(name)
            self.assertEqual((int(saved["Left"]), int(saved["Top"])), rows[name][1], name)
