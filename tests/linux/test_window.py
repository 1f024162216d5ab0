"""Each tree's window as the window manager and the X server see it: state, size, class, focus,
the bounding and input shapes, clicks outside the shape, and the picture on screen at levels 0
and 5, with a compositor and without one, and when the compositor comes and goes."""
import signal
import time

import harness
from harness import PROFILES, frame_delays, report, shape_of, wait_until

# Places on the screen where the four trees do not overlap.
SPOTS = {"Fernlight": (40, 60), "Glimmerlode": (300, 60), "Quorrisk": (540, 60), "Vudododoz": (940, 60)}
STICKY = 0xFFFFFFFF
ALWAYS = {"_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"}


def stored(name, level=0, on_top=True):
    left, top = SPOTS[name]
    return {"OnTop": on_top, "Level": level, "Left": left, "Top": top}


def shape_errors(want, rects):
    """Rectangles (x, y, w, h) of a shape that hold pixels outside the wanted ones."""
    wrong = []
    for x, y, w, h in rects:
        if x < 0 or y < 0 or x + w > want.width or y + h > want.height or \
                not all(all(want.inside[yy][x:x + w]) for yy in range(y, y + h)):
            wrong.append((x, y, w, h))
    return wrong


class _Window:
    def test_state_size_class_and_focus_of_each_tree(self):
        on_top = {"Fernlight": True, "Glimmerlode": False, "Quorrisk": True, "Vudododoz": False}
        active_before = self.desk.active_window()
        trees = self.start_all({n: stored(n, 0, on_top[n]) for n in PROFILES})
        for name, tree in trees.items():
            with self.subTest(tree=name):
                c = tree.window()
                self.assertEqual((c["width"], c["height"]), harness.picture_size(name))
                self.assertEqual((c["x"], c["y"]), SPOTS[name])
                state = tree.state()
                self.assertEqual(state["class"], [PROFILES[name].program, name])
                self.assertLessEqual(ALWAYS, state["state"])
                self.assertEqual("_NET_WM_STATE_ABOVE" in state["state"], on_top[name], state)
                self.assertEqual(state["desktop"], STICKY)
                # Shown without taking the focus.
                self.assertNotIn(self.desk.active_window(), (c["id"], c["frame"]["id"]))
        self.assertEqual(self.desk.active_window(), active_before)
        # On every workspace: still shown on the second one.
        self.desk.xdotool("set_desktop", 1)
        try:
            wait_until(lambda: self.desk.root_property("_NET_CURRENT_DESKTOP") == "1", 5, what="workspace 2")
            for name, tree in trees.items():
                self.assertIsNotNone(tree.client(), f"{name} is not shown on the second workspace")
        finally:
            self.desk.xdotool("set_desktop", 0)
            wait_until(lambda: self.desk.root_property("_NET_CURRENT_DESKTOP") == "0", 5, what="workspace 1")

    def test_bounding_and_input_shapes_are_the_trees_pixels(self):
        trees = self.start_all({n: stored(n) for n in PROFILES})
        for name, tree in trees.items():
            with self.subTest(tree=name):
                want = shape_of(name, self.compositor)
                got = self.desk.shape(tree.id, rects=True)
                self.assertTrue(got["bounding_set"])
                # The window manager's frame takes the client's outline.
                self.assertEqual(got["frame"]["bounding"]["area"], want.count, "the frame's bounding shape")
                for kind in ("bounding", "input"):
                    # An area and no pixel outside: exactly the wanted pixels.
                    self.assertEqual((got[kind]["area"], shape_errors(want, got[kind]["rects"])[:5]),
                                     (want.count, []), f"{kind} shape: area, rectangles outside the tree")

    def test_clicks_outside_the_shape_reach_the_desktop_and_inside_open_the_menu(self):
        trees = self.start_all({n: stored(n) for n in PROFILES})
        for name, tree in trees.items():
            with self.subTest(tree=name):
                left, top, _, _ = tree.rect()
                want = shape_of(name, self.compositor)
                cases = [(want.a_pixel(False), False), (want.a_pixel(True), True)]
                if name == "Fernlight":
                    # A faint pixel of the soft edge: the tree's with a compositor, not without.
                    faint = harness.AlphaShape(least_alpha=1).inside
                    solid = harness.AlphaShape(least_alpha=128).inside
                    x, y = next((x, y) for y in range(want.height) for x in range(want.width)
                                if faint[y][x] and not solid[y][x])
                    cases.append(((x, y), self.compositor))
                for (x, y), on_tree in cases:
                    sx, sy = left + x, top + y
                    self.desk.clicks()
                    self.desk.right_click(sx, sy)
                    if on_tree:
                        wait_until(self.menu.menus, 10, what=f"the menu after a right click at {sx},{sy}")
                        self.menu.close()
                        self.assertEqual(self.desk.clicks(), [])
                    else:
                        clicks = wait_until(self.desk.clicks, 10, what=f"the click at {sx},{sy} to pass through")
                        self.assertIn(("press", 3, sx, sy), clicks)
                        self.assertEqual(self.menu.menus(), [])
                # A left drag outside the shape does not move the tree.
                x, y = want.a_pixel(False)
                self.desk.drag(left + x, top + y, left + x + 60, top + y + 40)
                self.desk.park_mouse()
                self.assertIn(("press", 1, left + x, top + y), self.desk.clicks())
                self.assertEqual(tree.rect()[:2], (left, top))

    def test_the_picture_on_screen_at_levels_0_and_5(self):
        for level in (0, 5):
            with self.subTest(level=level):
                trees = self.start_all({n: stored(n, level) for n in PROFILES})
                self.desk.park_mouse()
                self.check_looks(trees, level, f"look-{self.compositor and 'comp' or 'plain'}-{level}")
                for name, tree in trees.items():
                    # The opacity, where it is a window property, is the level's.
                    opacity = tree.state()["opacity"]
                    alpha, _ = harness.expected_look(name, level, self.compositor)
                    if opacity is not None and PROFILES[name].animated and self.compositor:
                        self.assertAlmostEqual(opacity / 0xFFFFFFFF * 255, alpha, delta=0.6)
                self.desk.kill_trees()

    def check_looks(self, trees, level, shot_name):
        """Waits until every tree shows its picture at the level over the wallpaper."""
        last = {}

        def all_match():
            shot = self.desk.screenshot(shot_name)
            last.clear()
            for name, tree in trees.items():
                left, top, _, _ = tree.rect()
                last[name] = harness.look_errors(shot, name, left, top, level, self.compositor)
            last["shot"] = shot.path
            return all(last[n][0] == 0 for n in trees)
        try:
            wait_until(all_match, 15, 0.3, what="the trees' pictures")
        except harness.Timeout:
            self.fail(f"pixels off (count, worst, frame) at level {level}: "
                      f"{ {n: last[n] for n in trees} }; see {last['shot']}")


class WindowComposited(_Window, harness.TreeTestCase):
    compositor = True


class WindowPlain(_Window, harness.TreeTestCase):
    compositor = False

    def test_without_a_compositor_the_stored_level_is_kept(self):
        trees = self.start_all({n: stored(n, 7) for n in ("Fernlight", "Vudododoz")})
        for tree in trees.values():
            tree.signal(signal.SIGTERM)
            self.assertEqual(tree.wait_exit(), 0)
            self.assertEqual(self.desk.settings(tree.name)["Level"], "7")


class CompositorComesAndGoes(harness.TreeTestCase):
    compositor = True

    def tearDown(self):
        super().tearDown()
        self.desk.start_compositor()

    def test_shape_and_picture_follow_the_compositor_live(self):
        trees = self.start_all({n: stored(n, 5) for n in ("Fernlight", "Vudododoz")})
        fern = trees["Fernlight"]
        self.desk.park_mouse()
        for composited in (False, True, False):
            with self.subTest(composited=composited):
                self.desk.set_compositor(composited)
                want = shape_of("Fernlight", composited).count
                wait_until(lambda: self.desk.shape(fern.id)["input"]["area"] == want, 10,
                           what=f"Fernlight's input shape of {want} pixels")
                self.assertEqual(self.desk.shape(fern.id)["bounding"]["area"], want)
                self.assertEqual(self.desk.shape(trees["Vudododoz"].id)["bounding"]["area"],
                                 harness.Mask("Vudododoz").count)
                self.compositor = composited
                _Window.check_looks(self, trees, 5, f"look-switch-{composited}")
        self.compositor = True


class Animation(harness.TreeTestCase):
    compositor = True

    def test_the_frames_run_in_order_at_the_gifs_pace(self):
        """Each step puts its changed part straight onto the window, through memory shared with
        this desktop's X server: the screen shows every frame whole, in order and on time."""
        spots = {"Glimmerlode": (40, 60), "Quorrisk": (300, 60), "Vudododoz": (700, 60)}
        trees = self.start_all({n: {"Left": x, "Top": y, "Level": 0} for n, (x, y) in spots.items()})
        self.desk.park_mouse()
        frames, samples = {}, {n: [] for n in trees}
        for name in trees:
            width, height, pictures = harness.rgba_frames(harness.picture_file(name))
            inside = harness.Mask(name).inside
            points = [(x, y) for y in range(0, height, 7) for x in range(0, width, 7) if inside[y][x]]
            frames[name] = (points, [[pic[(y * width + x) * 4:(y * width + x) * 4 + 3] for x, y in points]
                                     for pic in pictures])
        deadline = time.monotonic() + 3.0
        while time.monotonic() < deadline:
            before = time.monotonic()
            shot = self.desk.screenshot("animation")
            moment = (before + time.monotonic()) / 2
            for name, tree in trees.items():
                left, top = spots[name]
                points, expected = frames[name]
                seen = [shot.pixel(left + x, top + y) for x, y in points]
                match = [n for n, want in enumerate(expected)
                         if all(max(abs(a - b) for a, b in zip(g, w)) <= harness.TOLERANCE for g, w in zip(seen, want))]
                samples[name].append((moment, match[0] if len(match) == 1 else None))
        for name, seen in samples.items():
            with self.subTest(tree=name):
                count = len(frames[name][1])
                delays = frame_delays(name)
                known = [(t, f) for t, f in seen if f is not None]
                self.assertGreaterEqual(len(known), 0.9 * len(seen), f"pictures that are no frame: {seen}")
                self.assertGreaterEqual(len({f for _, f in known}), min(count, 4), known)
                # Between two samples the animation went on by the frames their time holds.
                for (t0, f0), (t1, f1) in zip(known, known[1:]):
                    elapsed, steps, f = t1 - t0, 0, f0
                    while elapsed >= delays[f]:
                        elapsed -= delays[f]
                        f = (f + 1) % count
                        steps += 1
                    went = (f1 - f0) % count
                    self.assertLessEqual(min(abs(went - steps % count), count - abs(went - steps % count)), 1,
                                         f"from frame {f0} to {f1} in {t1 - t0:.3f} s")
            with self.subTest(tree=name, what="how steps reach the screen"):
                self.assertEqual(report(trees[name]).drawn, "shared")


class AnimationWithoutCompositor(Animation):
    compositor = False
