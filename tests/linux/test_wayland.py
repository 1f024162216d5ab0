"""A GNOME session on Wayland: GNOME's own compositor, headless, with XWayland. A tree started
with the session's variables runs through XWayland, at its stored place, with its states and
shapes. Asked for Wayland itself, or without any X display, it says in one line that it needs
X11 and ends with status 1."""
import glob
import json
import os
import re
import shutil
import subprocess
import tempfile
import unittest

import harness
from harness import PROFILES, wait_until


@unittest.skipUnless(shutil.which("mutter") and shutil.which("Xwayland"), "mutter and Xwayland are not installed")
class GnomeOnWayland(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        missing = harness.missing_programs()
        if missing:
            raise unittest.SkipTest("not built: " + ", ".join(missing))
        cls.runtime = tempfile.mkdtemp(prefix="wayland-")
        os.chmod(cls.runtime, 0o700)
        cls.config = os.path.join(cls.runtime, "config")
        cls.name = "tree-wayland-0"
        base = {k: v for k, v in os.environ.items()
                if not k.startswith(("XDG_", "GDK_", "DISPLAY", "WAYLAND", "DBUS_", "XAUTHORITY"))}
        base.update({"XDG_RUNTIME_DIR": cls.runtime, "XDG_CONFIG_HOME": cls.config, "HOME": cls.runtime,
                     "NO_AT_BRIDGE": "1"})
        cls.log = open(os.path.join(cls.runtime, "mutter.log"), "w")
        cls.mutter = subprocess.Popen(
            ["dbus-run-session", "--", "mutter", "--wayland", "--headless", "--virtual-monitor", "1280x1024",
             f"--wayland-display={cls.name}"], env=base, stdout=cls.log, stderr=subprocess.STDOUT,
            start_new_session=True)
        try:
            # XWayland listens on the next free display (mutter names it in its log, and may take
            # over the number of one that was left behind); its authority file lies in the
            # runtime folder.
            def xwayland():
                if cls.mutter.poll() is not None:
                    raise AssertionError(f"mutter ended with {cls.mutter.returncode}")
                with open(cls.log.name, errors="replace") as f:
                    found = re.search(r"Using public X11 display :(\d+)", f.read())
                auth = glob.glob(os.path.join(cls.runtime, ".mutter-Xwaylandauth.*"))
                if not found or not auth or not os.path.exists(f"/tmp/.X11-unix/X{found.group(1)}"):
                    return None
                return found.group(1), auth[0]
            number, auth = wait_until(xwayland, 60, 0.2, what="XWayland of the headless session")
            cls.session = dict(base, DISPLAY=":" + number, XAUTHORITY=auth, WAYLAND_DISPLAY=cls.name)
            # A window manager answers on the X side once the session is up.
            wait_until(lambda: "window id #" in cls.xprop("-root", "_NET_SUPPORTING_WM_CHECK"), 30, 0.2,
                       what="mutter's X11 window manager")
        except BaseException:
            cls.tearDownClass()
            raise

    @classmethod
    def tearDownClass(cls):
        if cls.mutter.poll() is None:
            os.killpg(cls.mutter.pid, 15)
            try:
                cls.mutter.wait(timeout=10)
            except subprocess.TimeoutExpired:
                os.killpg(cls.mutter.pid, 9)
                cls.mutter.wait()
        cls.log.close()
        shutil.rmtree(cls.runtime, ignore_errors=True)

    @classmethod
    def xprop(cls, *args):
        return subprocess.run(["xprop", *args], env=cls.session, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                              text=True, timeout=10).stdout

    def probe(self, *args):
        done = subprocess.run([harness.probe_path(), *map(str, args)], env=self.session, stdout=subprocess.PIPE,
                              text=True, timeout=30, check=True)
        return done.stdout

    def start(self, name, env=None, **values):
        folder = os.path.join(self.config, PROFILES[name].program)
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, "settings.ini"), "w") as f:
            f.write("[Tree]\n" + "".join(f"{k}={v}\n" for k, v in values.items()))
        proc = subprocess.Popen([harness.program_path(name)], env=env or self.session, stdout=subprocess.DEVNULL,
                                stderr=subprocess.PIPE, text=True)
        self.addCleanup(lambda: proc.poll() is None and (proc.kill(), proc.wait()))
        return proc

    def client(self, proc, name):
        for c in json.loads(self.probe("clients")):
            if c["pid"] == proc.pid and c["class"] == name and c["mapped"]:
                return c
        return None

    def test_each_tree_shows_at_its_stored_place_with_its_states_and_shapes(self):
        places = {"Fernlight": (300, 200), "Glimmerlode": (700, 150), "Quorrisk": (150, 600),
                  "Vudododoz": (800, 560)}
        trees = {n: self.start(n, Left=x, Top=y, Level=5) for n, (x, y) in places.items()}
        for name, proc in trees.items():
            with self.subTest(tree=name):
                c = wait_until(lambda: self.client(proc, name), 20, what=f"{name} on XWayland")
                self.assertEqual((c["x"], c["y"]), places[name])
                self.assertEqual((c["width"], c["height"]), harness.picture_size(name))
                state = self.xprop("-id", str(c["id"]), "_NET_WM_STATE", "_NET_WM_DESKTOP")
                for atom in ("_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER", "_NET_WM_STATE_ABOVE"):
                    self.assertIn(atom, state)
                self.assertIn("_NET_WM_DESKTOP(CARDINAL) = 4294967295", state)
                shape = json.loads(self.probe("shape", c["id"]))
                want = harness.shape_of(name, composited=True).count
                self.assertEqual(shape["bounding"]["area"], want)
                self.assertEqual(shape["input"]["area"], want)
        for name, proc in trees.items():
            proc.terminate()
            self.assertEqual(proc.wait(timeout=20), 0, name)
            with open(os.path.join(self.config, PROFILES[name].program, "settings.ini")) as f:
                text = f.read()
            self.assertIn(f"Left={places[name][0]}\n", text)
            self.assertIn(f"Top={places[name][1]}\n", text)

    def test_without_x11_one_line_and_status_1(self):
        wayland_only = {k: v for k, v in self.session.items() if k not in ("DISPLAY", "XAUTHORITY")}
        cases = {"GDK_BACKEND=wayland": dict(self.session, GDK_BACKEND="wayland"),
                 "no X display": wayland_only}
        for what, env in cases.items():
            with self.subTest(what):
                done = subprocess.run([harness.program_path("Vudododoz")], env=env, stdout=subprocess.PIPE,
                                      stderr=subprocess.PIPE, text=True, timeout=30)
                self.assertEqual(done.returncode, 1)
                lines = done.stderr.splitlines()
                self.assertEqual(len(lines), 1, lines)
                self.assertTrue(lines[0].startswith("vudododoz: "), lines[0])
                self.assertIn("needs X11 (XWayland", lines[0])
