"""An animated tree steps no frames while nobody can see it: while a screensaver or lock screen is
active, while the session is locked, and while its window is unmapped, iconified or (without a
compositor) wholly covered. Seen again, it shows its frame for the whole delay and goes on.

Each tree answers SIGUSR1 with one stderr line of its steps (harness.report). The
desktop's services are stand-ins (busfake) on private buses, each started by dbus-run-session:
the session bus of a screensaver, or a bus that the tree takes as its system bus for the login
manager."""
import os
import signal
import subprocess
import threading
import time

import harness
from harness import frame_delays, report, wait_until

OBSERVE = 10.0   # seconds a tree nobody can see is watched while locked
GLANCE = 3.0     # the same for the window's own states
SCREENSAVER = "org.freedesktop.ScreenSaver"
SPOTS = {"Glimmerlode": (40, 60), "Quorrisk": (330, 60), "Vudododoz": (700, 60)}


def busfake_path():
    return os.path.join(harness.bin_dir(), "busfake")


class BusService:
    """busfake on a bus of its own: dbus-run-session starts the bus, and ends it with the service."""

    def __init__(self, desk, *args):
        self.proc = subprocess.Popen(["dbus-run-session", "--", busfake_path(), *args], env=desk.env,
                                     stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                     text=True, start_new_session=True)
        self.lines = []
        self._lock = threading.Lock()
        threading.Thread(target=self._read, daemon=True).start()
        ready = wait_until(lambda: next((l for l in self.seen() if l.startswith("ready ")), None), 15,
                           what=f"busfake {' '.join(args)} to own its name")
        self.address = ready.split(" ", 1)[1]

    def _read(self):
        for line in self.proc.stdout:
            with self._lock:
                self.lines.append(line.rstrip("\n"))

    def seen(self):
        with self._lock:
            return list(self.lines)

    def send(self, command):
        """One command; returns once what it sent has passed through the bus."""
        done = self.seen().count("ok")
        self.proc.stdin.write(command + "\n")
        self.proc.stdin.flush()
        wait_until(lambda: self.seen().count("ok") > done, 10, interval=0.005, what=f"busfake to do {command!r}")

    def asked(self, question):
        return [l for l in self.seen() if l.startswith("asked " + question)]

    def stop(self):
        if self.proc.poll() is None:
            try:
                self.proc.stdin.close()
                self.proc.wait(timeout=10)
            except (OSError, subprocess.TimeoutExpired):
                pass
        if self.proc.poll() is None:
            try:
                os.killpg(self.proc.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            self.proc.wait(timeout=10)


def wait_unseen(tree, *reasons, timeout=10):
    return wait_until(lambda: (lambda r: r if r.unseen == frozenset(reasons) else None)(report(tree)), timeout,
                      what=f"{tree.name} to report unseen {set(reasons) or 'none'}")


def wait_steps(tree, more=3, timeout=10):
    """Waits until the tree has stepped `more` frames further; returns its last report."""
    first = report(tree).steps
    return wait_until(lambda: (lambda r: r if r.steps >= first + more else None)(report(tree)), timeout,
                      what=f"{tree.name} to step {more} frames")


def cpu_ticks(pid):
    """User and system time of every thread of the process, in clock ticks."""
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])


def wakeups(pid):
    """The times the main thread went to sleep and was woken (its context switches)."""
    with open(f"/proc/{pid}/status") as f:
        status = dict(line.split(":", 1) for line in f if ":" in line)
    return int(status["voluntary_ctxt_switches"]) + int(status["nonvoluntary_ctxt_switches"])


def watch(trees, seconds):
    """Steps, CPU ticks and main-thread wake-ups of each tree over `seconds` of watching:
    {name: (steps, ticks, wakeups)}. Absence can only be watched over a span of time."""
    before = {n: report(t).steps for n, t in trees.items()}
    start = {n: (cpu_ticks(t.pid), wakeups(t.pid)) for n, t in trees.items()}
    time.sleep(seconds)
    end = {n: (cpu_ticks(t.pid), wakeups(t.pid)) for n, t in trees.items()}
    return {n: (report(t).steps - before[n], end[n][0] - start[n][0], end[n][1] - start[n][1])
            for n, t in trees.items()}


class UnseenCase(harness.TreeTestCase):
    def setUp(self):
        super().setUp()
        if not os.access(busfake_path(), os.X_OK):
            self.skipTest(f"not built: {busfake_path()}")
        self.services = []
        self.desk.park_mouse()

    def tearDown(self):
        super().tearDown()
        for service in self.services:
            service.stop()

    def service(self, *args):
        service = BusService(self.desk, *args)
        self.services.append(service)
        return service

    def start_tree(self, name, **env):
        left, top = SPOTS[name]
        tree, _ = self.start(name, env=env, Left=left, Top=top, Level=0, OnTop=False)
        wait_steps(tree)
        return tree

    def assert_still(self, trees, seconds, what):
        figures = watch(trees, seconds)
        for name, (steps, ticks, woken) in figures.items():
            print(f"\n  {name} {what}: {steps} steps, {ticks} CPU ticks, {woken} wake-ups in {seconds:.0f} s",
                  end="" if name != list(figures)[-1] else "\n")
            with self.subTest(tree=name):
                self.assertEqual(steps, 0, f"{name} stepped while {what}")
                self.assertEqual(ticks, 0, f"{name} used CPU while {what}")
                # The countdown's timer may fire once in a while; a frame clock would wake the
                # tree at every frame.
                self.assertLessEqual(woken, 3, f"{name} woke up while {what}")

    def assert_resumes(self, trees, resume):
        """Each tree steps again once `resume` has run: after the frame on screen had its whole
        delay, and within one frame period (with room for the bus and for asking the tree)."""
        frames = {n: report(t) for n, t in trees.items()}
        since = time.monotonic()
        resume()
        resumed = {}

        def stepped():
            for name, tree in trees.items():
                if name not in resumed and report(tree).steps > frames[name].steps:
                    resumed[name] = time.monotonic() - since
            return len(resumed) == len(trees)
        wait_until(stepped, 10, interval=0.005, what="the trees to step again")
        for name, took in resumed.items():
            delay = frame_delays(name)[frames[name].frame]
            print(f"\n  {name} stepped again {took * 1000:.0f} ms after, its frame's delay {delay * 1000:.0f} ms",
                  end="" if name != list(resumed)[-1] else "\n")
            with self.subTest(tree=name):
                self.assertGreaterEqual(took, delay, f"{name}'s frame did not get its whole delay")
                self.assertLessEqual(took, delay + 0.25, f"{name} took more than a frame period to step")


class ScreenSaver(UnseenCase):
    def test_while_the_screensaver_is_active_no_step_no_cpu_and_after_it_steps_resume(self):
        saver = self.service("screensaver")
        trees = {n: self.start_tree(n, DBUS_SESSION_BUS_ADDRESS=saver.address) for n in harness.ANIMATED}
        running = watch(trees, 2)
        for name, (steps, ticks, woken) in running.items():
            print(f"\n  {name} running: {steps} steps, {ticks} CPU ticks, {woken} wake-ups in 2 s",
                  end="" if name != list(running)[-1] else "\n")
            self.assertGreater(steps, 0)
        saver.send("active 1")
        for tree in trees.values():
            wait_unseen(tree, "screensaver")
        self.assert_still(trees, OBSERVE, "the screensaver is active")
        self.assert_resumes(trees, lambda: saver.send("active 0"))
        for tree in trees.values():
            self.assertEqual(report(tree).unseen, frozenset())

    def test_forged_and_malformed_signals_neither_stop_nor_end_the_tree(self):
        saver = self.service("screensaver")
        tree = self.start_tree("Vudododoz", DBUS_SESSION_BUS_ADDRESS=saver.address)
        # Signals from another connection, for the name the service owns and for names
        # nobody owns; then the owner's own signals of the wrong types.
        for name in (SCREENSAVER, "org.gnome.ScreenSaver", "org.mate.ScreenSaver"):
            saver.send(f"forge {name} 1")
        saver.send("bad")
        # The owner's word that nothing is active: the tree asks it back once it has read
        # everything before.
        asked = len(saver.asked("GetActive"))
        saver.send("active 0")
        wait_until(lambda: len(saver.asked("GetActive")) > asked, 10, what="the tree to ask GetActive")
        self.assertTrue(tree.running())
        self.assertEqual(report(tree).unseen, frozenset())
        wait_steps(tree, 5)
        # The owner is still heard.
        saver.send("active 1")
        wait_unseen(tree, "screensaver")

    def test_what_ends_an_active_state(self):
        # The owner's word, the owner leaving, its bus going away, or the pointer over the tree
        # (what an owner of a free name says must not stop the tree for good).
        ends = {
            "the owner says so": lambda saver, tree: saver.send("active 0"),
            "the owner leaves": lambda saver, tree: saver.send("release"),
            "the bus goes away": lambda saver, tree: saver.stop(),
            "the pointer comes over the tree": lambda saver, tree: self.desk.move(*self.point_on(tree)),
        }
        for what, end in ends.items():
            with self.subTest(end=what):
                self.desk.park_mouse()
                saver = self.service("screensaver")
                tree = self.start_tree("Glimmerlode", DBUS_SESSION_BUS_ADDRESS=saver.address)
                saver.send("active 1")
                wait_unseen(tree, "screensaver")
                steps = report(tree).steps
                end(saver, tree)
                wait_unseen(tree)
                self.assertGreater(wait_steps(tree, 2).steps, steps)
                tree.kill()

    def test_the_gnome_and_mate_names(self):
        for name in ("org.gnome.ScreenSaver", "org.mate.ScreenSaver"):
            with self.subTest(name=name):
                saver = self.service("screensaver", name)
                tree = self.start_tree("Quorrisk", DBUS_SESSION_BUS_ADDRESS=saver.address)
                saver.send("active 1")
                wait_unseen(tree, "screensaver")
                saver.send("active 0")
                wait_unseen(tree)
                wait_steps(tree, 2)
                tree.kill()

    def test_without_a_session_bus_the_tree_animates_and_starts_none(self):
        runtime = os.path.join(self.desk.home, "runtime-without-bus")
        os.makedirs(runtime, mode=0o700, exist_ok=True)
        left, top = SPOTS["Vudododoz"]
        self.desk.reset("Vudododoz")
        self.desk.write_settings("Vudododoz", Left=left, Top=top, Level=0, OnTop=False)
        # env(1) runs the tree in its own process without the variable.
        tree = self.desk.start_tree("Vudododoz", "-u", "DBUS_SESSION_BUS_ADDRESS", harness.program_path("Vudododoz"),
                                    path="/usr/bin/env", env={"XDG_RUNTIME_DIR": runtime})
        tree.window()
        wait_steps(tree, 5)
        self.assertEqual(report(tree).unseen, frozenset())
        launched = [pid for pid in harness.processes_on(self.desk.display, ("dbus-daemon", "dbus-launch"))
                    if pid != self.desk.procs["dbus"].pid]
        self.assertEqual(launched, [], "a bus was started for the tree")


class Login(UnseenCase):
    def test_while_the_session_is_locked_no_step_no_cpu_and_after_it_steps_resume(self):
        login = self.service("login")
        tree = self.start_tree("Glimmerlode", DBUS_SYSTEM_BUS_ADDRESS=login.address)
        self.assertEqual(login.asked("GetSessionByPID"), [f"asked GetSessionByPID {tree.pid}"])
        login.send("locked 1")
        wait_unseen(tree, "locked")
        self.assert_still({tree.name: tree}, OBSERVE, "the session is locked")
        self.assert_resumes({tree.name: tree}, lambda: login.send("locked 0"))

    def test_a_lock_request_and_a_forged_hint_are_not_the_state(self):
        login = self.service("login")
        tree = self.start_tree("Quorrisk", DBUS_SYSTEM_BUS_ADDRESS=login.address)
        login.send("lock")
        login.send("forge-locked 1")
        # The hint named without its value: the tree reads it again once it has read
        # everything before.
        asked = len(login.asked("Get LockedHint"))
        login.send("invalidate")
        wait_until(lambda: len(login.asked("Get LockedHint")) > asked, 10, what="the tree to read LockedHint")
        self.assertEqual(report(tree).unseen, frozenset())
        wait_steps(tree, 2)

    def test_screensaver_and_lock_together(self):
        saver, login = self.service("screensaver"), self.service("login")
        tree = self.start_tree("Vudododoz", DBUS_SESSION_BUS_ADDRESS=saver.address,
                               DBUS_SYSTEM_BUS_ADDRESS=login.address)
        saver.send("active 1")
        login.send("locked 1")
        wait_unseen(tree, "screensaver", "locked")
        saver.send("active 0")
        wait_unseen(tree, "locked")
        steps = report(tree).steps
        login.send("locked 0")
        wait_unseen(tree)
        self.assertGreater(wait_steps(tree, 2).steps, steps)


class WindowStates(UnseenCase):
    """Without a compositor the X server tells a tree when other windows cover it all."""
    compositor = False

    def cover(self, tree, whole=True):
        """An xmessage window over the whole tree (or over its left half only)."""
        left, top, width, height = tree.rect()
        w = width + 80 if whole else width // 2 + 100
        geometry = f"{w}x{height + 120}+{max(0, left - 40) if whole else left - 100}+{max(0, top - 60)}"
        before = {c["id"] for c in self.desk.clients()}
        proc = subprocess.Popen(["xmessage", "-geometry", geometry, "cover"], env=self.desk.env,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(lambda: (proc.kill(), proc.wait()))

        def mapped():
            for c in self.desk.clients():
                if c["class"] == "Xmessage" and c["mapped"] and c["id"] not in before:
                    return c
            return None
        c = wait_until(mapped, 10, what="the covering window")
        if whole:
            self.assertTrue(c["x"] <= left and c["y"] <= top and c["x"] + c["width"] >= left + width
                            and c["y"] + c["height"] >= top + height, f"{c} does not cover {tree.rect()}")
        else:
            self.assertTrue(left < c["x"] + c["width"] < left + width, f"{c} does not cover part of {tree.rect()}")
        return proc

    def assert_whole_frame(self, tree, what):
        """The screen shows one whole frame of the tree: the part that was covered is painted
        again from the picture the steps keep."""
        left, top, _, _ = tree.rect()
        self.desk.park_mouse()
        last = []

        def whole():
            last[:] = [harness.look_errors(self.desk.screenshot(what), tree.name, left, top, 0, False)]
            return last[0][0] == 0
        try:
            wait_until(whole, 10, 0.3, what=f"one whole frame of {tree.name} {what}")
        except harness.Timeout:
            self.fail(f"{what}: pixels off (count, worst, frame): {last}")

    def test_a_covered_tree_stops_and_goes_on_when_uncovered(self):
        tree = self.start_tree("Vudododoz")
        half = self.cover(tree, whole=False)
        wait_steps(tree, 3)
        self.assertEqual(report(tree).unseen, frozenset())
        half.kill()
        half.wait()
        self.assert_whole_frame(tree, "after half of it was covered")
        cover = self.cover(tree)
        wait_unseen(tree, "covered")
        self.assert_still({tree.name: tree}, GLANCE, "covered")
        cover.kill()
        cover.wait()
        wait_unseen(tree)
        wait_steps(tree, 2)
        self.assert_whole_frame(tree, "uncovered")

    def test_an_iconified_or_unmapped_tree_stops_and_goes_on_when_shown(self):
        tree = self.start_tree("Glimmerlode")
        window = tree.window()["id"]
        cases = {
            "iconified": (["xdotool", "windowminimize", str(window)], ["wmctrl", "-i", "-a", hex(window)]),
            "unmapped": (["xdotool", "windowunmap", str(window)], ["xdotool", "windowmap", str(window)]),
        }
        for what, (hide, show) in cases.items():
            with self.subTest(state=what):
                subprocess.run(hide, env=self.desk.env, check=True, timeout=30)
                wait_unseen(tree, "hidden")
                self.assert_still({tree.name: tree}, GLANCE, what)
                subprocess.run(show, env=self.desk.env, check=True, timeout=30)
                wait_unseen(tree)
                wait_steps(tree, 2)
