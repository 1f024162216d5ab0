"""Settings at load and at close: the first-run place and the autostart entry, the bounds of a
stored position, missing values, bad values with their stderr lines, and the keys and groups
the trees do not know."""
import os
import re
import signal

import harness
from harness import PROFILES, split_exec, wait_until

# A first run puts an animated tree by its stored design height, then it takes the GIF's height:
# its bottom edge against the work area's bottom.
FIRST_RUN_BOTTOM = {"Fernlight": 0, "Glimmerlode": -8, "Quorrisk": +1, "Vudododoz": +2}


def close(test, tree):
    """Ends a tree with SIGTERM, which saves as any close does; asserts status 0."""
    tree.signal(signal.SIGTERM)
    test.assertEqual(tree.wait_exit(), 0, tree.stderr())


def check_autostart(test, name, path):
    entry = test.desk.autostart(name)
    test.assertIsNotNone(entry, f"no autostart entry for {name}")
    test.assertEqual(entry.get("Type"), "Application")
    test.assertTrue(entry.get("Name"))
    test.assertEqual(entry.get("Icon"), PROFILES[name].program)
    test.assertEqual(entry.get("X-GNOME-Autostart-enabled"), "true")
    test.assertEqual(split_exec(entry["Exec"]), [os.path.abspath(path)])


class FirstRun(harness.TreeTestCase):
    margins = True

    def test_no_settings_places_bottom_right_of_the_work_area_and_writes_the_autostart_entry(self):
        left, top, right, bottom = self.desk.workarea()
        self.assertLess(bottom, self.desk.height)  # the work area is not the screen here
        trees = {}
        for name in PROFILES:
            self.desk.reset(name)
            trees[name] = self.desk.start_tree(name)
        for name, tree in trees.items():
            with self.subTest(tree=name):
                c = tree.window()
                self.assertEqual((c["width"], c["height"]), harness.picture_size(name))
                self.assertEqual(c["x"] + c["width"], right - 5)
                self.assertEqual(c["y"] + c["height"], bottom + FIRST_RUN_BOTTOM[name])
                # Written at load, not at close.
                wait_until(lambda: self.desk.autostart(name), 10, what="the autostart entry")
                check_autostart(self, name, tree.path)
                # Defaults: marked OnTop, level 1.
                self.assertIn("_NET_WM_STATE_ABOVE", tree.state()["state"])
                placed = (c["x"], c["y"])
                close(self, tree)
                s = self.desk.settings(name)
                self.assertEqual((s.get("OnTop"), s.get("Level")), ("true", "1"))
                self.assertEqual((int(s["Left"]), int(s["Top"])), placed)
                check_autostart(self, name, tree.path)  # StartUp came up marked: kept

    def test_only_one_of_left_and_top_is_a_first_run(self):
        _, _, right, bottom = self.desk.workarea()
        cases = {"Fernlight": {"Top": 40}, "Vudododoz": {"Left": 40}}
        trees = self.start_all({n: v for n, v in cases.items()})
        for name, tree in trees.items():
            with self.subTest(tree=name, stored=cases[name]):
                x, y, w, h = tree.rect()
                self.assertEqual((x + w, y + h), (right - 5, bottom + FIRST_RUN_BOTTOM[name]))
                wait_until(lambda: self.desk.autostart(name), 10, what="the autostart entry")


class StoredValues(harness.TreeTestCase):
    def test_stored_position_bounds_left_and_top_each_on_its_own(self):
        sw, sh = self.desk.width, self.desk.height
        cases = [
            # (stored left, stored top) -> (left, top): Left from the monitor's left - 70 to its
            # right - 30, Top from its top - 140 to its bottom - 30; else 550 / 350.
            ((-70, 200), (-70, 200)), ((-71, 200), (550, 200)),
            ((sw - 30, 200), (sw - 30, 200)), ((sw - 29, 200), (550, 200)),
            ((200, -140), (200, -140)), ((200, -141), (200, 350)),
            ((200, sh - 30), (200, sh - 30)), ((200, sh - 29), (200, 350)),
            ((sw + 100, sh + 100), (550, 350)), ((-5000, -5000), (550, 350)),
        ]
        # Quorrisk is left out: openbox keeps a tenth of every window on the screen, and a tenth
        # of its width would not be at Left = right - 30.
        names = ["Fernlight", "Glimmerlode", "Vudododoz"]
        for first in range(0, len(cases), len(names)):
            batch = list(zip(names, cases[first:first + len(names)]))
            trees = self.start_all({n: {"Left": s[0], "Top": s[1]} for n, (s, _) in batch})
            for name, (stored, want) in batch:
                with self.subTest(tree=name, stored=stored):
                    wait_until(lambda: trees[name].rect()[:2] == want, 5, what=f"{name} at {want}")
                    self.assertIsNone(self.desk.autostart(name))  # not a first run
                    close(self, trees[name])
                    s = self.desk.settings(name)
                    self.assertEqual((int(s["Left"]), int(s["Top"])), want)

    def test_a_close_right_after_the_window_shows_saves_the_place_it_shows(self):
        spots = {"Fernlight": (40, 60), "Glimmerlode": (300, 60), "Quorrisk": (540, 60), "Vudododoz": (940, 60)}
        for attempt in range(3):
            trees = {}
            for name, (left, top) in spots.items():
                self.desk.reset(name)
                self.desk.write_settings(name, Left=left, Top=top + attempt)
                trees[name] = self.desk.start_tree(name)
            for name, tree in trees.items():
                c = tree.window()
                tree.signal(signal.SIGTERM)
                with self.subTest(tree=name, attempt=attempt):
                    self.assertEqual((c["x"], c["y"]), (spots[name][0], spots[name][1] + attempt))
                    self.assertEqual(tree.wait_exit(), 0)
                    s = self.desk.settings(name)
                    self.assertEqual((s["Left"], s["Top"]), (str(c["x"]), str(c["y"])))

    def test_missing_level_is_1_and_missing_on_top_is_marked(self):
        trees = self.start_all({"Vudododoz": {"Left": 300, "Top": 300},
                                "Fernlight": {"Left": 40, "Top": 40, "OnTop": "false", "Level": 4}})
        self.assertIn("_NET_WM_STATE_ABOVE", trees["Vudododoz"].state()["state"])
        self.assertNotIn("_NET_WM_STATE_ABOVE", trees["Fernlight"].state()["state"])
        for tree in trees.values():
            close(self, tree)
        self.assertEqual(self.desk.settings("Vudododoz")["Level"], "1")
        self.assertEqual(self.desk.settings("Vudododoz")["OnTop"], "true")
        self.assertEqual(self.desk.settings("Fernlight")["Level"], "4")
        self.assertEqual(self.desk.settings("Fernlight")["OnTop"], "false")

    def test_unknown_keys_and_groups_are_kept(self):
        name = "Glimmerlode"
        self.desk.reset(name)
        self.desk.write_settings(name, "# my trees\n[Window]\nColour=blue\n\n[Tree]\nLeft=300\nTop=300\n"
                                       "Level=2\nShade=deep\n[Later]\nkey=value with = sign\n")
        tree = self.desk.start_tree(name)
        tree.window()
        close(self, tree)
        with open(self.desk.settings_path(name)) as f:
            groups = harness.parse_key_file(f.read())
        self.assertEqual(groups["Window"], {"Colour": "blue"})
        self.assertEqual(groups["Later"], {"key": "value with = sign"})
        self.assertEqual(groups["Tree"].get("Shade"), "deep")
        self.assertEqual({k: groups["Tree"].get(k) for k in ("Left", "Top", "Level", "OnTop")},
                         {"Left": "300", "Top": "300", "Level": "2", "OnTop": "true"})


class BadSettings(harness.TreeTestCase):
    """Each bad value takes the value a missing one would and gets one stderr line
    "<program>: <file>: <key>=<value>: <why>; using <default>"; a file that cannot be read or
    parsed gets "<program>: <file>: <why>; using defaults"."""

    GOOD = {"Left": "300", "Top": "300", "OnTop": "false", "Level": "2"}
    # (values written over GOOD (None: left out), [(key, value, default)], placed as a first run)
    CASES = [
        ({"Level": "abc"}, [("Level", "abc", "1")], False),
        ({"Level": "10"}, [("Level", "10", "1")], False),
        ({"Level": "-1"}, [("Level", "-1", "1")], False),
        ({"Level": "3.5"}, [("Level", "3.5", "1")], False),
        ({"Level": ""}, [("Level", "", "1")], False),
        ({"OnTop": "maybe"}, [("OnTop", "maybe", "true")], False),
        ({"OnTop": "yes", "Level": "x"}, [("OnTop", "yes", "true"), ("Level", "x", "1")], False),
        ({"Left": "abc"}, [("Left", "abc", None)], True),
        ({"Top": "12px"}, [("Top", "12px", None)], True),
        ({"Left": "1e3", "Top": "0x10"}, [("Left", "1e3", None), ("Top", "0x10", None)], True),
    ]

    def run_case(self, name, text):
        self.desk.reset(name)
        self.desk.write_settings(name, text)
        return self.desk.start_tree(name)

    def test_bad_values_table(self):
        names = list(PROFILES)
        for first in range(0, len(self.CASES), len(names)):
            batch = list(zip(names, self.CASES[first:first + len(names)]))
            trees = {}
            for name, (over, _, _) in batch:
                values = {k: v for k, v in {**self.GOOD, **over}.items() if v is not None}
                trees[name] = self.run_case(name, "[Tree]\n" + "".join(f"{k}={v}\n" for k, v in values.items()))
            for name, (over, lines, first_run) in batch:
                with self.subTest(tree=name, values=over):
                    tree = trees[name]
                    tree.window()
                    path = self.desk.settings_path(name)
                    got = wait_until(lambda: len(tree.own_lines()) >= len(lines) and tree.own_lines(), 10,
                                     what="the stderr lines")
                    self.assertEqual(len(got), len(lines), got)
                    for key, value, default in lines:
                        pattern = (re.escape(f"{tree.profile.program}: {path}: {key}={value}: ") + r"\S.*" +
                                   re.escape("; using ") + (re.escape(default) if default else r"\S.*") + "$")
                        self.assertTrue(any(re.match(pattern, line) for line in got), (pattern, got))
                    x, y, w, h = tree.rect()
                    if first_run:
                        _, _, right, bottom = self.desk.workarea()
                        self.assertEqual(x + w, right - 5)
                    else:
                        self.assertEqual((x, y), (300, 300))
                    # A bad Left or Top does not write the autostart entry.
                    self.assertIsNone(self.desk.autostart(name))
                    # A bad OnTop is marked, as a missing one; the good one stored is not.
                    self.assertEqual("_NET_WM_STATE_ABOVE" in tree.state()["state"], "OnTop" in over)
                    close(self, tree)
                    s = self.desk.settings(name)
                    self.assertEqual(s["Level"], "1" if "Level" in over else "2")
                    self.assertEqual(s["OnTop"], "true" if "OnTop" in over else "false")

    def test_a_file_that_cannot_be_read_or_parsed(self):
        cases = {
            "Fernlight": "this line is neither a group nor a key\n[Tree]\nLeft=300\nTop=300\n",
            "Glimmerlode": "[Tree\nLeft=300\nTop=300\n",
            "Quorrisk": None,  # a folder where the file should be
        }
        trees = {}
        for name, text in cases.items():
            self.desk.reset(name)
            if text is None:
                os.makedirs(self.desk.settings_path(name))
            else:
                self.desk.write_settings(name, text)
            trees[name] = self.desk.start_tree(name)
        _, _, right, bottom = self.desk.workarea()
        for name, tree in trees.items():
            with self.subTest(tree=name):
                tree.window()
                path = self.desk.settings_path(name)
                got = wait_until(tree.own_lines, 10, what="the stderr line")
                self.assertEqual(len(got), 1, got)
                self.assertRegex(got[0], re.escape(f"{tree.profile.program}: {path}: ") + r"\S.*" +
                                 re.escape("; using defaults") + "$")
                # Defaults: placed as a first run, on top; but no first run, so no autostart entry
                # comes back that the user may have turned off.
                x, y, w, h = tree.rect()
                self.assertEqual(x + w, right - 5)
                self.assertIn("_NET_WM_STATE_ABOVE", tree.state()["state"])
                self.assertIsNone(self.desk.autostart(name))
