"""The popup menu driven by real right clicks and keys: the levels, the marked level chosen
again, OnTop both ways, StartUp that changes the autostart entry only at close, the insensitive
heading, the three links of each tree, and the Transparent items without a compositor."""
import os
from collections import Counter

import harness
from harness import ABOUT, DOWNLOAD, EXIT, ON_TOP, PROFILES, START_UP, TRANSPARENT, link, wait_until
from test_settings import check_autostart, close


def rows_of(shot, menu, count):
    """The y ranges of the `count` items of a menu of equal items, found from the label column:
    runs of rows holding pixels that differ from the menu's background."""
    l, t, w, h = menu["x"], menu["y"], menu["width"], menu["height"]
    background = Counter(shot.pixel(l + w - 3, y) for y in range(t, t + h)).most_common(1)[0][0]
    x0, x1 = l + w // 4, l + w - 4
    inked = [any(shot.pixel(x, y) != background for x in range(x0, x1)) for y in range(t + 2, t + h - 2)]
    runs, start = [], None
    for i, ink in enumerate(inked + [False]):
        if ink and start is None:
            start = i
        elif not ink and start is not None:
            runs.append((t + 2 + start, t + 2 + i))
            start = None
    if len(runs) != count:
        raise AssertionError(f"{len(runs)} labels in the menu, not {count}: {runs}; see {shot.path}")
    return background, runs


def radio_marks(shot, menu, count):
    """Indexes of the marked items of a menu of `count` radio items. Each item's indicator
    column (left of its label) is compared with the others: the marked ones are those that differ
    from the most common look. Highlighted rows (another background) are left out."""
    background, runs = rows_of(shot, menu, count)
    l = menu["x"]
    looks = {}
    for i, (y0, y1) in enumerate(runs):
        cy = (y0 + y1) // 2
        if shot.pixel(l + menu["width"] - 3, cy) != background:
            continue  # the highlighted row
        looks[i] = tuple(shot.pixel(x, y) for y in range(cy - 9, cy + 10) for x in range(l + 1, l + menu["width"] // 4))
    common = Counter(looks.values()).most_common(1)[0][0]
    return sorted(i for i, look in looks.items() if look != common)


class _Menu:
    def choose(self, tree, item, sub=None):
        x, y = self.point_on(tree)
        self.menu.choose(x, y, item, sub)

    def transparent_marks(self, tree, name):
        """Opens Transparent and reads which of its ten items are marked."""
        x, y = self.point_on(tree)
        self.menu.open(x, y)
        sub = self.menu.submenu(TRANSPARENT)
        shot = self.desk.screenshot(name)
        self.menu.close()
        return radio_marks(shot, sub, 10)


class MenuComposited(_Menu, harness.TreeTestCase):
    compositor = True

    def test_levels_from_the_menu_apply_and_are_saved_at_once(self):
        trees = self.start_all({"Fernlight": {"Left": 60, "Top": 60, "Level": 1},
                                "Vudododoz": {"Left": 600, "Top": 60, "Level": 1}})
        for level in (0, 5, 9):
            for name, tree in trees.items():
                with self.subTest(tree=name, level=level):
                    self.choose(tree, TRANSPARENT, level)
                    self.wait_settings(name, "a level from the menu", Level=level)
                    self.desk.park_mouse()
                    left, top, _, _ = tree.rect()
                    last = {}

                    def looks_right():
                        shot = self.desk.screenshot(f"menu-level-{name}-{level}")
                        last["r"] = harness.look_errors(shot, name, left, top, level, True) + (shot.path,)
                        return last["r"][0] == 0
                    try:
                        wait_until(looks_right, 10, 0.3, what="the level on screen")
                    except harness.Timeout:
                        self.fail(f"{name} at level {level}: (pixels off, worst, frame, shot) {last['r']}")

    def test_choosing_the_marked_level_clears_the_mark_and_keeps_the_level(self):
        name = "Glimmerlode"
        tree, _ = self.start(name, Left=300, Top=200, Level=4)
        self.assertEqual(self.transparent_marks(tree, "marks-stored"), [4])
        self.choose(tree, TRANSPARENT, 4)
        self.assertEqual(self.transparent_marks(tree, "marks-cleared"), [])
        self.wait_settings(name, "the level kept", Level=4)
        self.choose(tree, TRANSPARENT, 6)
        self.assertEqual(self.transparent_marks(tree, "marks-six"), [6])
        self.wait_settings(name, "the new level", Level=6)
        # With no item marked the close still saves the level in use.
        self.choose(tree, TRANSPARENT, 6)
        self.wait_settings(name, "the level kept", Level=6)
        close(self, tree)
        self.assertEqual(self.desk.settings(name)["Level"], "6")

    def test_on_top_toggles_both_ways_and_is_saved_at_once(self):
        tree, _ = self.start("Quorrisk", Left=300, Top=300, OnTop=True)
        self.assertIn("_NET_WM_STATE_ABOVE", tree.state()["state"])
        for on_top in (False, True):
            self.choose(tree, ON_TOP)
            wait_until(lambda: ("_NET_WM_STATE_ABOVE" in tree.state()["state"]) == on_top, 10,
                       what=f"above = {on_top}")
            self.wait_settings("Quorrisk", "OnTop from the menu", OnTop=on_top)

    def test_start_up_changes_the_autostart_entry_only_at_close(self):
        name = "Fernlight"
        tree, _ = self.start(name, fresh=True)
        wait_until(lambda: self.desk.autostart(name), 10, what="the first run's autostart entry")
        self.choose(tree, START_UP)
        # Unmarked, but the entry stays until the close.
        self.choose(tree, ON_TOP)
        self.wait_settings(name, "a later menu change", OnTop=False)
        check_autostart(self, name, tree.path)
        self.choose(tree, EXIT)
        self.assertEqual(tree.wait_exit(), 0)
        self.assertIsNone(self.desk.autostart(name))
        # Not a first run now: no entry at load; marked again, written at the close.
        tree = self.desk.start_tree(name)
        tree.window()
        self.choose(tree, START_UP)
        self.choose(tree, ON_TOP)
        self.wait_settings(name, "a later menu change", OnTop=True)
        self.assertIsNone(self.desk.autostart(name))
        self.choose(tree, EXIT)
        self.assertEqual(tree.wait_exit(), 0)
        check_autostart(self, name, tree.path)

    def test_an_autostart_entry_marks_start_up_unless_it_is_disabled(self):
        stale = "[Desktop Entry]\nType=Application\nName=Tree\nExec=/old/place/tree\n"
        cases = {
            # name: (entry before, an entry after the close)
            "Fernlight": (stale + "Hidden=true\n", False),
            "Glimmerlode": (stale + "X-GNOME-Autostart-enabled=false\n", False),
            "Quorrisk": (stale, True),
            "Vudododoz": (None, False),
        }
        trees = {}
        for name, (entry, _) in cases.items():
            self.desk.reset(name)
            self.desk.write_settings(name, Left=40 + 300 * len(trees), Top=300)
            if entry is not None:
                os.makedirs(os.path.dirname(self.desk.autostart_path(name)), exist_ok=True)
                with open(self.desk.autostart_path(name), "w") as f:
                    f.write(entry)
            trees[name] = self.desk.start_tree(name)
        for name, tree in trees.items():
            with self.subTest(tree=name):
                tree.window()
                close(self, tree)
                if cases[name][1]:
                    check_autostart(self, name, tree.path)  # written again, with this program's path
                else:
                    self.assertIsNone(self.desk.autostart(name))

    def test_the_download_heading_cannot_be_chosen(self):
        tree, _ = self.start("Vudododoz", Left=300, Top=300)
        x, y = self.point_on(tree)
        self.menu.open(x, y)
        sub = self.menu.submenu(DOWNLOAD)
        # A click on the heading leaves the menu open and opens nothing.
        self.desk.click(sub["x"] + sub["width"] // 2, sub["y"] + 10)
        with self.assertRaises(harness.Timeout):
            wait_until(lambda: len(self.menu.menus()) < 2, 1.5, what="the menu to close")
        self.menu.close()
        self.assertEqual(self.desk.links(), [])

    def test_the_three_links_of_each_tree(self):
        spots = {"Fernlight": (40, 60), "Glimmerlode": (300, 60), "Quorrisk": (540, 60), "Vudododoz": (940, 60)}
        trees = self.start_all({n: {"Left": x, "Top": y} for n, (x, y) in spots.items()})
        open(self.desk.link_log, "w").close()
        for name, tree in trees.items():
            p = PROFILES[name]
            for item, sub, tag in ((ABOUT, None, p.about_tag), (DOWNLOAD, 0, p.download_tag),
                                   (DOWNLOAD, 1, p.download_tag)):
                with self.subTest(tree=name, item=item, sub=sub):
                    before = len(self.desk.links())
                    self.choose(tree, item, sub)
                    calls = wait_until(lambda: self.desk.links()[before:], 10, what="the link")
                    self.assertEqual(calls, [link(tag)])


class MenuPlain(_Menu, harness.TreeTestCase):
    compositor = False

    def test_without_a_compositor_the_transparent_items_cannot_be_chosen(self):
        name = "Vudododoz"
        tree, _ = self.start(name, Left=300, Top=300, Level=7)
        with open(self.desk.settings_path(name)) as f:
            before = f.read()
        x, y = self.point_on(tree)
        self.menu.open(x, y)
        self.desk.key("Down", "Down", "Right", "Down", "Down", "Return")
        # Nothing chosen: a level would be saved at once.
        with self.assertRaises(harness.Timeout):
            wait_until(lambda: open(self.desk.settings_path(name)).read() != before, 1.5, what="a save")
        self.menu.close()
        # A click on an item of the submenu leaves it open.
        self.menu.open(x, y)
        sub = self.menu.submenu(TRANSPARENT)
        self.desk.click(sub["x"] + sub["width"] // 2, sub["y"] + sub["height"] // 2)
        with self.assertRaises(harness.Timeout):
            wait_until(lambda: len(self.menu.menus()) < 2, 1.5, what="the menu to close")
        self.menu.close()
        close(self, tree)
        self.assertEqual(self.desk.settings(name)["Level"], "7")
