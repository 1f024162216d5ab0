"""Messages from other processes: every message of the WM_USER and WM_APP ranges, posted with junk
parameters to every window of a tree, leaves it running, in place and animating.

One system window lives in each tree's process too: the COM apartment window that the system
creates on the GUI thread (the trees themselves do not use COM). Its first two user messages are COM's own calls between threads
and carry pointers; junk in them leaves the process unable to end. They are the system's protocol,
not the tree's, and are left out; every other message goes to that window as well."""
import harness
from harness import GifPlayback, wait_until

WM_USER, LAST_APP = 0x0400, 0xBFFF
WM_NULL = 0x0000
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
