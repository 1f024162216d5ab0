"""Load: twenty extra trees of one program, then a log-off. Every tree saves and ends with status 0,
and the settings key holds the complete values of one of them.

The log-off is the system's: first every top-level window of the trees is asked whether the
session may end (WM_QUERYENDSESSION), then every one is told that it ends (WM_ENDSESSION).

Soak: a thousand level changes on an animated tree, sent as the menu's own command message, keep
the GDI objects our layer counts unchanged and the memory flat while the tree animates.
"""
import time

import harness
from harness import PROFILES, RUN_KEY, WM_ENDSESSION, WM_QUERYENDSESSION, WS_EX_LAYERED, WS_POPUP, vm_kib, wait_until

NAME = "Vudododoz"
COUNT = 20
REG_DWORD = 4


WM_COMMAND = 0x0111
# The popup menu numbers its items from 100 in the order of the form description: "0%" is 109.
FIRST_LEVEL_COMMAND = 109


def signed32(value):
    return value - (1 << 32) if value >= 1 << 31 else value


class LogOffWithManyTrees(harness.TreeTestCase):
    def tree_windows(self):
        """The visible tree window of each process, by Windows process id."""
        shown = {}
        for w in self.probe.windows(PROFILES[NAME].exe):
            if w["visible"] and (w["style"] & WS_POPUP) and w["class"] not in ("#32770", "#32768") \
                    and w["rect"][2] > w["rect"][0]:
                shown[w["pid"]] = w
        return shown

    def test_twenty_extra_trees_all_save_and_end_at_log_off(self):
        profile = PROFILES[NAME]
        self.desk.reset_settings(NAME)
        trees = [self.desk.start_tree(NAME, "add") for _ in range(COUNT)]
        shown = wait_until(lambda: (lambda s: s if len(s) == COUNT else None)(self.tree_windows()), 150, 0.5,
                           f"{COUNT} trees to show")
        positions = {(w["rect"][0], w["rect"][1]) for w in shown.values()}
        self.assertEqual([t for t in trees if t.proc.poll() is not None], [], "a tree ended before the log-off")

        everything = self.probe.windows(profile.exe)
        self.assertEqual([w for w in everything if w["class"] == "#32770" and w["visible"]], [],
                         "an error box showed before the log-off")
        for w in everything:
            answer = self.probe.send(w["hwnd"], WM_QUERYENDSESSION, 0, 0)
            self.assertTrue(answer["ok"], f"no answer to the end-session question from {w}")
            self.assertEqual(answer["result"], 1, f"a window refused the end of the session: {w}")
        for w in everything:
            # A window of a process that has already ended cannot answer; that is fine.
            self.probe.send(w["hwnd"], WM_ENDSESSION, 1, 0)

        statuses = [tree.wait_exit(timeout=60) for tree in trees]
        self.assertEqual(statuses, [0] * COUNT)
        self.assertEqual(self.probe.pids(profile.exe), [])

        values = {name: self.probe.reg_get(profile.settings_key, name) for name in ("OnTop", "TrVal", "Top", "Left")}
        for name, value in values.items():
            self.assertTrue(value["exists"], f"{name} was not saved")
            self.assertEqual(value["type"], REG_DWORD, f"{name}: {value}")
        saved = (signed32(values["Left"]["dword"]), signed32(values["Top"]["dword"]))
        self.assertIn(saved, positions, "the saved place is not that of any of the trees")
        # Extra trees never register themselves for start-up.
        self.assertFalse(self.probe.reg_get(RUN_KEY, profile.run_value)["exists"])


class AnimatedSoak(harness.TreeTestCase):
    def test_a_thousand_level_changes_on_vudododoz_keep_gdi_objects_and_memory_flat(self):
        tree, window = self.start_fresh(NAME)
        hwnd = window["hwnd"]
        count_message = self.probe.call("message-id", "PlatLiveGdiObjects")["id"]
        playback = harness.GifPlayback(self.probe, hwnd)

        def gdi_objects():
            answer = self.probe.send(hwnd, count_message)
            self.assertTrue(answer["ok"])
            return answer["result"]

        def alpha():
            w = tree.window(hwnd)
            return w["layered"]["alpha"] if w["exstyle"] & WS_EX_LAYERED and w["layered"]["ok"] else None

        samples = []

        def sample(n):
            steps, frame = playback.read()
            samples.append((n, gdi_objects(), vm_kib(tree.proc.pid, "VmRSS"), vm_kib(tree.proc.pid, "VmData"),
                            steps, frame))

        sample(0)
        t0 = time.monotonic()
        for n in range(1, 1001):
            level = n % 10  # 1, 2, ... 9, 0, 1, ...: every change differs from the one before
            # The tree's menu belongs to its animated view: the command goes there.
            answer = self.probe.send(playback.view, WM_COMMAND, FIRST_LEVEL_COMMAND + level, 0)
            self.assertTrue(answer["ok"])
            # The window shows the level just chosen: "0%" at each hundred, another level between.
            if n % 100 in (0, 50 + (n // 100) % 10):
                self.assertEqual(alpha(), None if level == 0 else 255 - 25 * level, f"after {n} changes")
            if n % 100 == 0:
                sample(n)
        seconds = time.monotonic() - t0
        print(f"\n  Vudododoz, 1000 level changes in {seconds:.1f} s")
        print("  changes  GDI objects  VmRSS KiB  VmData KiB  frame steps  frame")
        for n, gdi, rss, data, steps, frame in samples:
            print(f"  {n:7d}  {gdi:11d}  {rss:9d}  {data:10d}  {steps:11d}  {frame:5d}")
        self.assertEqual(tree.message_boxes(), [])
        self.assertEqual(len({gdi for _, gdi, *_ in samples}), 1, f"GDI objects changed over the run: {samples}")
        self.assertGreater(samples[0][1], 0)
        # From the first hundred on, memory stays within 2 MiB.
        warm_rss, warm_data = samples[1][2], samples[1][3]
        self.assertLessEqual(max(s[2] for s in samples[1:]) - warm_rss, 2048, samples)
        self.assertLessEqual(max(s[3] for s in samples[1:]) - warm_data, 2048, samples)
        # The tree animated all along, one frame per step.
        self.assertGreater(samples[-1][4], samples[0][4], "the animation stood still")
        for _, _, _, _, steps, frame in samples:
            self.assertEqual(frame, steps % playback.frames, samples)
        self.assertEqual(tree.close(), 0)
