"""Messages from other processes: every message of the WM_USER and WM_APP ranges, posted with junk
parameters to every window of a tree, leaves it running, in place and animating. A session lock
stops the animated tree's frames and its CPU use until the unlock (or any sign that someone sees
the tree), and playback then goes on.

One system window lives in each tree's process too: the COM apartment window that the system
creates on the GUI thread (the trees themselves do not use COM). Its first two user messages are COM's own calls between threads
and carry pointers; junk in them leaves the process unable to end. They are the system's protocol,
not the tree's, and are left out; every other message goes to that window as well."""
import os
import time

import harness
from harness import GifPlayback, wait_until

WM_USER, LAST_APP = 0x0400, 0xBFFF
WM_NULL = 0x0000
WM_WTSSESSION_CHANGE = 0x02B1
WTS_SESSION_LOCK, WTS_SESSION_UNLOCK = 7, 8
WM_POWERBROADCAST, PBT_POWERSETTINGCHANGE = 0x0218, 0x8013
FRAME_MS = 70  # Vudododoz
# Messages of a system class's own protocol that carry pointers, by class.
SYSTEM_PROTOCOL = {"OleMainThreadWndClass": {0x0400, 0x0401}}


def ranges_without(excluded):
    """WM_USER ... LAST_APP as (first, last) runs that leave out the excluded messages."""
    runs, start = [], WM_USER
    for m in sorted(excluded):
        if m > start:
            runs.append((start, m - 1))
        start = max(start, m + 1)
    return runs + [(start, LAST_APP)]
CLK_TCK = os.sysconf("SC_CLK_TCK")


def cpu_ticks(pid):
    """User plus system time of a Linux process, in clock ticks."""
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])  # utime, stime


class StrayMessages(harness.TreeTestCase):
    def flood_every_window(self, name):
        tree, main = self.start_fresh(name)
        playback = GifPlayback(self.probe, main["hwnd"]) if harness.PROFILES[name].animated else None
        windows = self.probe.call("process-windows", tree.pid)["windows"]
        kinds = {w["kind"] for w in windows}
        self.assertIn("top", kinds)
        if playback:
            self.assertIn("message", kinds, "the clock's message-only window is among those flooded")
            wait_until(lambda: playback.read()[0] >= 3, 10, what="the first steps")
        for i, w in enumerate(windows):
            with self.subTest(window=w["class"], kind=w["kind"]):
                for first, last in ranges_without(SYSTEM_PROTOCOL.get(w["class"], ())):
                    answer = self.probe.call("flood", w["hwnd"], first, last, 1000 + i, timeout=300)
                    self.assertEqual(answer["failed"], 0, answer)
                self.assertIsNone(tree.proc.poll(), f"{name} ended after the messages to {w['class']}")
                # The window's thread has worked through the flood and still answers.
                self.assertTrue(self.probe.send(w["hwnd"], WM_NULL)["ok"])
        self.assertIsNone(tree.proc.poll())
        after = tree.window(main["hwnd"])
        self.assertIsNotNone(after, "the tree's window is gone")
        self.assertTrue(after["visible"])
        self.assertEqual(after["rect"], main["rect"], "the tree moved")
        if playback:
            steps, _ = playback.read()
            wait_until(lambda: playback.read()[0] >= steps + 5, 5, what="steps after the flood")
        self.assertEqual(tree.close(), 0)
        return [(w["class"], w["kind"]) for w in windows]

    def test_messages_of_the_user_and_app_ranges_to_every_window_of_fernlight(self):
        print("Fernlight's windows:", self.flood_every_window("Fernlight"))

    def test_messages_of_the_user_and_app_ranges_to_every_window_of_vudododoz(self):
        print("Vudododoz's windows:", self.flood_every_window("Vudododoz"))


class SessionLock(harness.TreeTestCase):
    def test_a_lock_stops_vudododoz_until_the_unlock(self):
        tree, main = self.start_fresh("Vudododoz")
        playback = GifPlayback(self.probe, main["hwnd"])
        self.desk.park_mouse()
        wait_until(lambda: playback.read()[0] >= 5, 10, what="the first steps")

        self.probe.post(playback.view, WM_WTSSESSION_CHANGE, WTS_SESSION_LOCK, 1)
        time.sleep(0.5)  # a step under way when the lock came ends
        steps0, frame0 = playback.read()
        cpu0 = cpu_ticks(tree.proc.pid)
        time.sleep(10)
        cpu1 = cpu_ticks(tree.proc.pid)
        steps1, frame1 = playback.read()
        cpu_ms = (cpu1 - cpu0) * 1000 / CLK_TCK
        print(f"locked 10 s: steps {steps0} -> {steps1}, CPU {cpu_ms:.0f} ms")
        self.assertEqual((steps1, frame1), (steps0, frame0), "steps while locked")
        # A clock that still woke up, even to poll, would show here: 10 ms is one tick.
        self.assertLessEqual(cpu1 - cpu0, 1, f"{cpu_ms:.0f} ms of CPU while locked")

        self.probe.post(playback.view, WM_WTSSESSION_CHANGE, WTS_SESSION_UNLOCK, 1)
        unlocked = time.monotonic()
        wait_until(lambda: playback.read()[0] > steps1, 5, interval=0.002, what="a step after the unlock")
        first = (time.monotonic() - unlocked) * 1000
        print(f"first step {first:.0f} ms after the unlock (a frame lasts {FRAME_MS} ms)")
        # One whole frame period, plus what the probe's round trips and a busy machine add.
        self.assertLess(first, FRAME_MS + 250)
        wait_until(lambda: playback.read()[0] >= steps1 + 10, 5, what="playback after the unlock")
        self.assertEqual(tree.close(), 0)

    def test_a_forged_lock_ends_when_the_mouse_comes_over_the_tree(self):
        tree, main = self.start_fresh("Vudododoz")
        playback = GifPlayback(self.probe, main["hwnd"])
        self.desk.park_mouse()
        wait_until(lambda: playback.read()[0] >= 3, 10, what="the first steps")
        self.probe.post(playback.view, WM_WTSSESSION_CHANGE, WTS_SESSION_LOCK, 1)
        time.sleep(0.5)
        steps, _ = playback.read()
        time.sleep(0.5)
        self.assertEqual(playback.read()[0], steps)
        left, top, right, bottom = main["rect"]
        self.desk.move((left + right) // 2, (top + bottom) // 2)
        wait_until(lambda: playback.read()[0] >= steps + 5, 5, what="steps once the mouse is over the tree")
        self.desk.park_mouse()
        self.assertEqual(tree.close(), 0)

    def test_forged_notifications_with_junk_neither_crash_nor_stop_vudododoz(self):
        tree, main = self.start_fresh("Vudododoz")
        playback = GifPlayback(self.probe, main["hwnd"])
        self.desk.park_mouse()
        wait_until(lambda: playback.read()[0] >= 3, 10, what="the first steps")
        # A display state whose pointer points anywhere, sent and posted; session changes of
        # no known kind. None may be read through, and none stops the animation.
        for lparam in (0, 1, 0x10, 0x12345678, 0x7FFF0000, -1):
            self.probe.send(playback.view, WM_POWERBROADCAST, PBT_POWERSETTINGCHANGE, lparam)
            self.probe.post(playback.view, WM_POWERBROADCAST, PBT_POWERSETTINGCHANGE, lparam)
        for code in (0, 6, 9, 0x5A5A5A5A):
            self.probe.post(playback.view, WM_WTSSESSION_CHANGE, code, 0x12345678)
        self.assertIsNone(tree.proc.poll())
        steps, _ = playback.read()
        wait_until(lambda: playback.read()[0] >= steps + 5, 5, what="steps after the forged notifications")
        self.assertEqual(tree.close(), 0)
