"""Each program starts, shows one borderless window of its size, and ends cleanly on a close request;
the desktop that runs them cleans up after a failed start and never waits on its probe for ever."""
import os
import tempfile
import unittest

import harness
from harness import PROFILES, WS_CAPTION, WS_POPUP, WS_THICKFRAME


class StartAndClose(harness.TreeTestCase):
    def test_each_tree_shows_one_borderless_window_and_closes_with_status_0(self):
        for name, profile in PROFILES.items():
            with self.subTest(tree=name):
                tree, window = self.start_fresh(name)
                visible = [w for w in tree.windows() if w["visible"]]
                self.assertEqual(len(visible), 1, visible)
                self.assertEqual(self.size_of(window), profile.size)
                self.assertTrue(window["style"] & WS_POPUP)
                self.assertFalse(window["style"] & (WS_CAPTION | WS_THICKFRAME))
                self.assertEqual(tree.close(), 0)
                self.assertEqual(self.probe.pids(profile.exe), [])


class DesktopStartFailure(unittest.TestCase):
    """A desktop whose start fails part-way stops what it had started (nothing is left behind)."""

    def test_a_start_that_fails_part_way_leaves_no_process(self):
        for failure in (RuntimeError("the prefix cannot be made"), KeyboardInterrupt()):
            with self.subTest(failure=type(failure).__name__):
                started = []

                class Failing(harness.Desktop):
                    def _prepare_prefix(self):
                        started.extend(self.procs)  # the X server and the compositor
                        raise failure

                with tempfile.TemporaryDirectory() as tmp:
                    desk = Failing(tmp, prefix=os.path.join(tmp, "prefix"))
                    with self.assertRaises(type(failure)):
                        desk.start()
                self.assertEqual([p.args[0] for p in started], ["Xvfb", "xcompmgr"])
                for p in started:
                    self.assertIsNotNone(p.poll(), f"{p.args[0]} still runs")
                self.assertFalse(os.path.exists(f"/tmp/.X11-unix/X{desk.display[1:]}"))
                self.assertEqual(desk.procs, [])


class ProbeDeadline(unittest.TestCase):
    """A probe that hangs or ends fails the call at once or at its deadline; it never blocks the run."""

    def test_a_probe_that_hangs_or_ends_fails_the_call(self):
        for command, error in ((["sleep", "60"], harness.Timeout), (["true"], RuntimeError)):
            with self.subTest(command=command[0]):
                probe = harness.Probe(dict(os.environ), command=command)
                try:
                    with self.assertRaises(error):
                        probe.call("metrics", timeout=2)
                    self.assertIsNotNone(probe.proc.poll(), "the probe still runs")
                    # Every later call fails at once instead of reading a stale answer.
                    with self.assertRaisesRegex(RuntimeError, "the probe ended"):
                        probe.call("metrics", timeout=2)
                finally:
                    probe.close()
