"""Another tree: "Add Xmas tree" starts the same program with "add", placed at random in the
work area, and an added tree never writes the autostart entry at load; also from a folder whose
path has blanks and a "$", where the autostart entry must point at that program too."""
import os
import shutil
import signal
import subprocess

import harness
from harness import ADD_TREE, PROFILES, wait_until
from test_settings import check_autostart, close


def cmdline(pid):
    with open(f"/proc/{pid}/cmdline", "rb") as f:
        return [a.decode() for a in f.read().split(b"\0")[:-1]]


class AddTree(harness.TreeTestCase):
    margins = True  # the work area is smaller than the screen

    def others(self, name, known):
        return [c for c in self.desk.tree_windows(name) if c["pid"] not in known]

    def assert_in_work_area(self, name, c):
        left, top, right, bottom = self.desk.workarea()
        # The animated trees are placed by their stored height and then take the GIF's height.
        height = PROFILES[name].stored_height or c["height"]
        self.assertTrue(left <= c["x"] and c["x"] + c["width"] <= right, c)
        self.assertTrue(top <= c["y"] and c["y"] + height <= bottom, c)

    def test_add_places_at_random_in_the_work_area_and_writes_no_autostart_entry(self):
        places = set()
        for name in PROFILES:
            with self.subTest(tree=name):
                tree, c = self.start(name, "add", fresh=True)
                self.assert_in_work_area(name, c)
                places.add((c["x"], c["y"]))
                # Nor at its close: StartUp came up unmarked.
                close(self, tree)
                self.assertIsNone(self.desk.autostart(name))
        self.assertGreater(len(places), 1, "every added tree at the same place")

    def test_add_from_a_folder_with_blanks_and_a_dollar(self):
        name = "Vudododoz"
        folder = os.path.join(self.desk.home, "My Xmas $HOME trees")
        os.makedirs(folder, exist_ok=True)
        path = os.path.join(folder, PROFILES[name].program)
        shutil.copy(harness.program_path(name), path)
        self.addCleanup(shutil.rmtree, folder, True)

        # A first run from there writes an entry that starts this very program.
        tree, first = self.start(name, fresh=True, path=path)
        wait_until(lambda: self.desk.autostart(name), 10, what="the autostart entry")
        check_autostart(self, name, path)
        subprocess.run(["gio", "launch", self.desk.autostart_path(name)], env=self.desk.env, check=True,
                       timeout=30, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        launched = wait_until(lambda: self.others(name, {tree.pid}), 15, what="the tree the entry starts")[0]
        self.assertEqual(os.readlink(f"/proc/{launched['pid']}/exe"), path)
        os.kill(launched["pid"], signal.SIGKILL)
        wait_until(lambda: not self.others(name, {tree.pid}), 10, what="the launched tree to end")

        self.choose_add(tree)
        other = wait_until(lambda: self.others(name, {tree.pid}), 15, what="the added tree")[0]
        self.assertEqual(cmdline(other["pid"]), [path, "add"])
        self.assertEqual(os.readlink(f"/proc/{other['pid']}/exe"), path)
        self.assert_in_work_area(name, other)
        self.assertNotEqual((other["x"], other["y"]), (first["x"], first["y"]))
        check_autostart(self, name, path)
        os.kill(other["pid"], signal.SIGTERM)
        close(self, tree)
        check_autostart(self, name, path)

    def choose_add(self, tree):
        x, y = self.point_on(tree)
        self.menu.choose(x, y, ADD_TREE)

    def test_add_from_the_menu_of_each_tree(self):
        spots = {"Fernlight": (40, 60), "Glimmerlode": (300, 60), "Quorrisk": (540, 60)}
        trees = self.start_all({n: {"Left": x, "Top": y} for n, (x, y) in spots.items()})
        for name, tree in trees.items():
            with self.subTest(tree=name):
                self.choose_add(tree)
                other = wait_until(lambda: self.others(name, {tree.pid}), 15, what="the added tree")[0]
                self.assertEqual(cmdline(other["pid"]), [tree.path, "add"])
                self.assert_in_work_area(name, other)
                self.assertIsNone(self.desk.autostart(name))
