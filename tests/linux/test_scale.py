"""Other display scales: Xft/DPI announced through XSETTINGS picks the picture set nearest to
DPI / 96, for the window's size, its shapes and what it shows; a change while a tree runs
switches the set live."""
import harness
from harness import shape_of, wait_until

SPOTS = {"Fernlight": (20, 20), "Glimmerlode": (640, 20), "Quorrisk": (20, 520), "Vudododoz": (640, 520)}
# Xft/DPI -> the set the trees must choose, in per cent.
SETS = {110: 125, 144: 150, 192: 200, 260: 250, 300: 300}


class Scales(harness.TreeTestCase):
    compositor = True

    def tearDown(self):
        super().tearDown()
        self.desk.set_dpi(None)

    def check_set(self, tree, scale, composited=True):
        name = tree.name
        size = harness.picture_size(name, scale)
        wait_until(lambda: tree.rect()[2:] == size, 10, what=f"{name} at the {scale} % size {size}")
        area = shape_of(name, composited, scale).count
        wait_until(lambda: self.desk.shape(tree.id)["bounding"]["area"] == area, 10,
                   what=f"{name}'s outline of the {scale} % set ({area} pixels)")

    def test_each_dpi_picks_the_nearest_set(self):
        for dpi, scale in SETS.items():
            with self.subTest(dpi=dpi):
                self.desk.set_dpi(dpi)
                trees = self.start_all({n: {"Left": x, "Top": y, "Level": 0} for n, (x, y) in SPOTS.items()})
                for name, tree in trees.items():
                    with self.subTest(tree=name):
                        self.check_set(tree, scale)
                self.desk.kill_trees()

    def test_the_150_set_on_screen(self):
        self.desk.set_dpi(144)
        trees = self.start_all({n: {"Left": x, "Top": y, "Level": 0} for n, (x, y) in SPOTS.items()})
        self.desk.park_mouse()
        last = {}

        def all_match():
            shot = self.desk.screenshot("scale-150")
            for name, tree in trees.items():
                left, top, _, _ = tree.rect()
                last[name] = harness.look_errors(shot, name, left, top, 0, True, 150)
            return all(r[0] == 0 for r in last.values())
        try:
            wait_until(all_match, 20, 0.3, what="the 150 % pictures")
        except harness.Timeout:
            self.fail(f"pixels off (count, worst, frame): {last}")

    def test_a_dpi_change_while_running_switches_the_set(self):
        self.desk.set_dpi(96)
        trees = self.start_all({n: {"Left": SPOTS[n][0], "Top": SPOTS[n][1]} for n in ("Fernlight", "Vudododoz")})
        for dpi, scale in ((192, 200), (96, 100), (144, 150)):
            self.desk.set_dpi(dpi)
            for tree in trees.values():
                with self.subTest(dpi=dpi, tree=tree.name):
                    self.check_set(tree, scale)

    def test_at_a_gdk_scale_of_2_the_200_set_is_drawn_one_to_one_and_the_place_stays_in_root_pixels(self):
        # GNOME at 200 %: fonts at 96 before GDK's scale of 2, or Xft/DPI 192 with the scale alone.
        for unscaled in (96, None):
            with self.subTest(unscaled_dpi=unscaled):
                self.desk.set_dpi(192, window_scale=2, unscaled_dpi=unscaled)
                # Odd root pixels, which GTK's logical places at this scale cannot spell.
                trees = self.start_all({n: {"Left": SPOTS[n][0] + 1, "Top": SPOTS[n][1] + 1, "Level": 0}
                                        for n in ("Fernlight", "Glimmerlode")})
                for tree in trees.values():
                    self.check_set(tree, 200)
                self.desk.park_mouse()
                last = {}

                def all_match():
                    shot = self.desk.screenshot("scale-2")
                    for name, tree in trees.items():
                        left, top, _, _ = tree.rect()
                        last[name] = harness.look_errors(shot, name, left, top, 0, True, 200)
                    return all(r[0] == 0 for r in last.values())
                try:
                    wait_until(all_match, 20, 0.3, what="the 200 % pictures, one to one")
                except harness.Timeout:
                    self.fail(f"pixels off (count, worst, frame): {last}")
                for name, tree in trees.items():
                    tree.close_by_wm()
                    self.assertEqual(tree.wait_exit(), 0)
                    saved = self.desk.settings(name)
                    self.assertEqual((saved["Left"], saved["Top"]), (str(SPOTS[name][0] + 1), str(SPOTS[name][1] + 1)),
                                     name)
                self.desk.set_dpi(None)
