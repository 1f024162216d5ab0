"""The trees at other display scales, and on a second monitor.

Wine reports the DPI set in the prefix (LogPixels) to every program, and scales nothing: a tree
must pick the picture set drawn for that scale itself. Each DPI is set once for all four trees,
since changing it restarts the wine server.
"""
import datetime
import os
import subprocess

import harness
import test_animated as animated
from harness import PROFILES, wait_until, wall_colour
from screen import ScreenReader

# DPI -> the picture set the trees must choose, in per cent.
SETS = {144: 150, 192: 200}
TOLERANCE = 2


def resource(name, file):
    return os.path.join(harness.ROOT, "resources", name, file)


def set_size(name, scale):
    """Width and height of a tree's picture set, read from the picture itself."""
    if PROFILES[name].animated:
        return animated.gif_screen(name, f"tree-{scale}.gif")
    with open(resource(name, f"tree-{scale}.png"), "rb") as f:
        head = f.read(24)
    return int.from_bytes(head[16:20], "big"), int.from_bytes(head[20:24], "big")


def placed_height(name, scale, height):
    """The height the first-run placement works with: the form's stored height at the set's
    scale for the animated trees, the picture's own for Fernlight."""
    if not PROFILES[name].animated:
        return height
    return (PROFILES[name].stored_height * scale + 50) // 100


def png_rgba(path, width, height):
    raw = subprocess.run(["convert", path, "-depth", "8", "rgba:-"], check=True, stdout=subprocess.PIPE,
                         timeout=60).stdout
    assert len(raw) == width * height * 4, (path, len(raw))
    return raw


def opaque_blend_errors(shot, picture, left, top, width, height):
    """Pixels of the screen that differ by more than TOLERANCE from the picture's premultiplied
    colours laid over the wallpaper at full constant alpha: (count, largest difference)."""
    bad, worst = 0, 0
    for y in range(height):
        for x in range(width):
            i = (y * width + x) * 4
            r, g, b, a = picture[i:i + 4]
            sx, sy = left + x, top + y
            if sx >= shot.width or sy >= shot.height:
                continue
            wall = wall_colour(sx, sy)
            want = [(c * a // 255) + w * (255 - a) / 255.0 for c, w in zip((r, g, b), wall)]
            d = max(abs(p - q) for p, q in zip(shot.pixel(sx, sy), want))
            worst = max(worst, d)
            bad += d > TOLERANCE
    return bad, worst


class Scaled(harness.TreeTestCase):
    """At 144 and 192 DPI each tree shows the set drawn for that scale: its size, its outline,
    its frames or its blend, placed by the same arithmetic in physical pixels."""

    @classmethod
    def tearDownClass(cls):
        cls.desk.set_dpi(96)

    def start_opaque(self, name, **stored):
        """A tree at level 0 ("0%"), with the given stored values; returns (tree, window)."""
        self.desk.reset_settings(name)
        key = PROFILES[name].settings_key
        self.probe.reg_set_dword(key, "TrVal", 0)
        for value, number in stored.items():
            self.probe.reg_set_dword(key, value, number)
        tree = self.desk.start_tree(name)
        return tree, tree.main_window()

    def check_animated(self, name, scale, window):
        left, top, right, bottom = window["rect"]
        width, height = right - left, bottom - top
        mask = animated.Mask(name, f"mask-{scale}.bmp")
        self.assertEqual((mask.width, mask.height), (width, height))
        self.assertEqual(window["region"]["area"], mask.black)
        rows = min(height, self.probe.metrics()["screen"][1] - top)  # a tree may reach past the screen
        keys = {mask.key(f, rows) for f in animated.composed_frames(name, width, height, f"tree-{scale}.gif")}
        reader = ScreenReader(self.desk.display)
        try:
            wait_until(lambda: mask.key(reader.grab(left, top, width, rows), rows) in keys, 15, 0.02,
                       what=f"a frame of the {scale} % set on screen")
        finally:
            reader.close()

    def check_fernlight(self, scale, window):
        left, top, right, bottom = window["rect"]
        width, height = right - left, bottom - top
        picture = png_rgba(resource("Fernlight", f"tree-{scale}.png"), width, height)
        last = {}

        def matches():
            last["shot"] = self.desk.screenshot(f"fernlight-{scale}")
            last["errors"] = opaque_blend_errors(last["shot"], picture, left, top, width, height)
            return last["errors"][0] == 0

        try:
            wait_until(matches, 15, 0.2, what=f"the blend of the {scale} % picture")
        except harness.Timeout:
            bad, worst = last["errors"]
            self.fail(f"{bad} pixels off by more than {TOLERANCE} (worst {worst:.1f}); see {last['shot'].path}")

    def check_dpi(self, dpi):
        self.desk.set_dpi(dpi)
        type(self).probe = self.desk.probe  # a new probe with the new wine server
        scale = SETS[dpi]
        metrics = self.probe.metrics()
        work_w = metrics["workarea"][2] - metrics["workarea"][0]
        work_h = metrics["workarea"][3] - metrics["workarea"][1]
        for name in PROFILES:
            with self.subTest(tree=name, dpi=dpi):
                width, height = set_size(name, scale)
                tree, window = self.start_opaque(name)
                left, top, right, bottom = window["rect"]
                self.assertEqual((right - left, bottom - top), (width, height))
                # The first-run corner, in physical pixels.
                self.assertEqual(right, work_w - 5)
                self.assertEqual(top, work_h - placed_height(name, scale, height))
                if PROFILES[name].animated:
                    self.check_animated(name, scale, window)
                else:
                    self.check_fernlight(scale, window)
                self.assertEqual(tree.close(), 0)
        return metrics

    def test_at_144_dpi_each_tree_shows_its_150_percent_set(self):
        self.check_dpi(144)

    def test_at_192_dpi_each_tree_shows_its_200_percent_set_and_the_bounds_hold(self):
        metrics = self.check_dpi(192)
        screen_w, screen_h = metrics["screen"]
        # The bounds of a stored position are those of the screen in physical pixels.
        cases = [((screen_w - 30, -141), (screen_w - 30, 350)), ((-71, screen_h - 30), (550, screen_h - 30)),
                 ((-70, -140), (-70, -140)), ((screen_w - 29, screen_h - 29), (550, 350))]
        for (left, top), expected in cases:
            with self.subTest(stored=(left, top)):
                tree, window = self.start_opaque("Vudododoz", Left=left, Top=top)
                status = tree.close()  # before any check, so that the next case finds only its own tree
                self.assertEqual(tuple(window["rect"][:2]), expected)
                self.assertEqual(status, 0)


# Primary 1280 x 1024, a second monitor of 1024 x 768 to its right.
SCREENS = [(1280, 1024), (1024, 768)]
# Stored Left, Top -> where the tree shows.
STORED_ON_TWO_MONITORS = [
    ((1500, 300), (1500, 300)),    # on the second monitor
    ((2250, 700), (2250, 700)),    # near its far corner, within the margins
    ((2300, 300), (550, 300)),     # off both monitors: Left corrected
    ((1500, 800), (550, 800)),     # below the second monitor: corrected against the primary
    ((-71, 300), (550, 300)),      # off both monitors: Left corrected
]


class SecondMonitor(harness.TreeTestCase):
    """Two monitors side by side (Xephyr with Xinerama): a stored position on either one is kept."""

    @classmethod
    def setUpClass(cls):
        # One wine server per prefix: the run's shared desktop makes way, and the next test
        # that needs it starts it again.
        harness.stop_desktop()
        cls.desk = harness.Desktop(screens=SCREENS).start()
        cls.probe = cls.desk.probe

    @classmethod
    def tearDownClass(cls):
        cls.desk.stop()

    def test_wine_reports_both_monitors(self):
        metrics = self.probe.metrics()
        self.assertEqual(metrics["monitors"], [[0, 0, 1280, 1024], [1280, 0, 2304, 768]])
        self.assertEqual(metrics["virtual"], [0, 0, 2304, 1024])
        self.assertEqual(metrics["screen"], [1280, 1024])

    def test_a_stored_position_on_any_monitor_is_kept(self):
        for stored, expected in STORED_ON_TWO_MONITORS:
            with self.subTest(stored=stored):
                self.desk.reset_settings("Vudododoz")
                key = PROFILES["Vudododoz"].settings_key
                self.probe.reg_set_dword(key, "Left", stored[0])
                self.probe.reg_set_dword(key, "Top", stored[1])
                tree = self.desk.start_tree("Vudododoz")
                try:  # closed whatever is seen, so that the next case finds only its own tree
                    placed = tuple(tree.main_window()["rect"][:2])
                finally:
                    status = tree.close()
                self.assertEqual(placed, expected)
                # The tree saves where it was placed.
                self.assertEqual(status, 0)
                self.assertEqual((self.probe.reg_dword(key, "Left"), self.probe.reg_dword(key, "Top")), expected)

    def test_the_hint_of_a_tree_on_the_second_monitor_shows_on_that_monitor(self):
        if animated.expected_hint(datetime.datetime.now()) is None:
            self.skipTest("after the holidays the tree shows no hint")
        self.desk.reset_settings("Vudododoz")
        key = PROFILES["Vudododoz"].settings_key
        self.probe.reg_set_dword(key, "Left", 2100)  # near the second monitor's right edge
        self.probe.reg_set_dword(key, "Top", 300)
        tree = self.desk.start_tree("Vudododoz")
        left, top = tree.main_window()["rect"][:2]
        x, y = animated.Mask("Vudododoz").a_pixel(inside=True)
        self.desk.move(left + x, top + y - 1)
        self.desk.move(left + x, top + y)
        hint = wait_until(lambda: next((h for h in tree.windows() if h["class"] == "THintWindow" and h["visible"]),
                                       None), 10, what="the hint")
        hl, ht, hr, hb = hint["rect"]
        self.assertGreaterEqual(hl, 1280, hint["rect"])
        self.assertLessEqual(hr, 2304, hint["rect"])
        self.assertLessEqual(hb, 768, hint["rect"])
