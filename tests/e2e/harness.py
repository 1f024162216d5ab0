"""End-to-end harness: a virtual desktop, the Win32 probe, tree processes, X input, screenshots.

Everything waits for a condition with a deadline; nothing sleeps a fixed time and hopes.
One desktop serves a whole run (see run.py); tests reach it through `desktop()`.
"""
import json
import os
import queue
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
import unittest
from dataclasses import dataclass

sys.path.insert(1, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from waiting import Timeout, wait_until  # noqa: E402,F401  (the tests import them from here)

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

WS_POPUP = 0x80000000
WS_VISIBLE = 0x10000000
WS_CAPTION = 0x00C00000
WS_THICKFRAME = 0x00040000
WS_EX_LAYERED = 0x00080000
WS_EX_TOPMOST = 0x00000008
CS_DROPSHADOW = 0x00020000
WM_CLOSE = 0x0010
WM_QUERYENDSESSION = 0x0011
WM_ENDSESSION = 0x0016
RUN_KEY = r"Software\Microsoft\Windows\CurrentVersion\Run"


@dataclass(frozen=True)
class Profile:
    name: str
    settings_key: str
    run_value: str
    about_tag: str
    download_tag: str
    size: tuple          # window size once shown
    stored_height: int   # client height in the form description (placement uses it)
    animated: bool

    @property
    def exe(self):
        return self.name + ".exe"


PROFILES = {
    "Fernlight": Profile("Fernlight", r"Software\Brisling", "Brisling", "png", "png", (200, 250), 250, False),
    "Glimmerlode": Profile("Glimmerlode", r"Software\Glimmerlode", "Glimmerlode", "glimlode", "glimlode", (182, 211), 219, True),
    "Quorrisk": Profile("Quorrisk", r"Software\deskQuorrisk", "deskQuorrisk", "quorr1", "quorr2", (342, 211), 210, True),
    "Vudododoz": Profile("Vudododoz", r"Software\Ambrett", "Ambrett", "ambr1", "ambr2", (190, 225), 223, True),
}


def wine_loader():
    """The Wine loader for the programs the tests run: 64-bit where this kernel runs no 32-bit code."""
    return os.environ.get("TREE_WINE", "/usr/lib/wine/wine64")


def bin_dir():
    return os.environ.get("TREE_WIN_BIN_DIR", os.path.join(ROOT, "build", "x86_64", "bin"))


class Probe:
    """One long-lived probe process: a JSON request per line, a JSON answer per line.

    A reader thread hands the answers over, so that a probe that hangs fails the call after
    `timeout` seconds instead of blocking the run; a probe that missed its deadline is ended,
    since a late answer would be taken for the next request's."""

    TIMEOUT = 30.0

    def __init__(self, env, command=None):
        command = command or [wine_loader(), os.path.join(bin_dir(), "probe.exe")]
        self.proc = subprocess.Popen(command, env=env,
                                     stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                     text=True, encoding="utf-8", bufsize=1)
        self._lines = queue.Queue()
        threading.Thread(target=self._read, args=(self.proc.stdout, self._lines), daemon=True).start()

    @staticmethod
    def _read(stream, lines):
        try:
            for line in stream:
                lines.put(line)
        except (OSError, ValueError):
            pass
        stream.close()
        lines.put(None)  # the probe ended

    def call(self, *args, timeout=None):
        timeout = self.TIMEOUT if timeout is None else timeout
        try:
            self.proc.stdin.write(json.dumps([str(a) for a in args]) + "\n")
            self.proc.stdin.flush()
        except (OSError, ValueError):
            self._end()
            raise RuntimeError(f"probe {args}: the probe ended") from None
        try:
            line = self._lines.get(timeout=timeout)
        except queue.Empty:
            self._end()
            raise Timeout(f"probe {args}: no answer within {timeout:.0f} s; the probe was ended") from None
        if line is None:
            self._lines.put(None)  # every later call fails the same way
            self._end()
            raise RuntimeError(f"probe {args}: the probe ended")
        answer = json.loads(line)
        if "error" in answer:
            raise RuntimeError(f"probe {args}: {answer['error']}")
        return answer

    def _end(self):
        if self.proc.poll() is None:
            self.proc.kill()
        try:
            self.proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            pass
        try:
            self.proc.stdin.close()
        except OSError:  # a write that the ended probe never read
            pass

    def close(self):
        try:
            self.proc.stdin.write('["exit"]\n')
            self.proc.stdin.flush()
            self.proc.wait(timeout=10)
        except Exception:
            pass
        self._end()

    # Windows -------------------------------------------------------------
    def windows(self, exe):
        return self.call("windows", exe)["windows"]

    def pids(self, exe):
        return self.call("pids", exe)["pids"]

    def metrics(self):
        return self.call("metrics")

    def post(self, hwnd, msg, wparam=0, lparam=0):
        return self.call("post", hwnd, msg, wparam, lparam)

    def send(self, hwnd, msg, wparam=0, lparam=0):
        return self.call("send", hwnd, msg, wparam, lparam)

    def clicks(self):
        return self.call("clicks")["clicks"]

    # Registry ------------------------------------------------------------
    def reg_get(self, key, value):
        return self.call("reg-get", key, value)

    def reg_dword(self, key, value):
        v = self.reg_get(key, value)
        return v.get("dword") if v["exists"] else None

    def reg_set_dword(self, key, value, number):
        return self.call("reg-set-dword", key, value, number & 0xFFFFFFFF)

    def reg_set_sz(self, key, value, text):
        return self.call("reg-set-sz", key, value, text)

    def reg_set_raw(self, key, value, type_, hexdata):
        return self.call("reg-set-raw", key, value, type_, hexdata)

    def reg_delete_value(self, key, value):
        return self.call("reg-delete-value", key, value)

    def reg_delete_key(self, key):
        return self.call("reg-delete-key", key)

    def reg_access(self, key, mode):
        return self.call("reg-access", key, mode)


def vm_kib(pid, field):
    """A memory figure of a Linux process from /proc (VmRSS, VmData, VmHWM), in KiB."""
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    raise AssertionError(f"{field} not in /proc/{pid}/status")


def wall_colour(x, y):
    """The probe's wallpaper at a screen point: 16-pixel blocks whose channels change independently."""
    bx, by = x // 16, y // 16
    return (40 + (bx * 37 + by * 11) % 180, 40 + (by * 53 + bx * 7) % 180, 40 + ((bx + by) * 29) % 180)


class Shot:
    """A screenshot of the whole virtual screen with pixel reads."""

    def __init__(self, path, width, height, data):
        self.path, self.width, self.height, self.data = path, width, height, data

    @classmethod
    def load(cls, path, width=1280, height=1024):
        raw = subprocess.run(["convert", path, "-depth", "8", "rgb:-"], check=True, stdout=subprocess.PIPE,
                             timeout=60).stdout
        if len(raw) != width * height * 3:
            raise ValueError(f"{path}: {len(raw)} bytes of pixels, not {width} x {height} x 3")
        return cls(path, width, height, raw)

    def pixel(self, x, y):
        i = (y * self.width + x) * 3
        return tuple(self.data[i:i + 3])

    def wall_share(self, rect):
        """The share of the pixels in rect (left, top, right, bottom) that show the bare wallpaper."""
        l, t, r, b = rect
        same = sum(self.pixel(x, y) == wall_colour(x, y) for y in range(t, b) for x in range(l, r))
        return same / max(1, (r - l) * (b - t))


class Desktop:
    """Xvfb with Composite, xcompmgr, a private Wine prefix, the probe and its wallpaper."""

    def __init__(self, workdir=None, prefix=None, screens=None):
        """prefix: the Wine prefix (default: the tests' shared one). Each prefix has one wine
        server, which stop() ends: two desktops at once need two prefixes.
        screens: sizes (w, h) of several monitors side by side, left to right, the first one
        primary: Xephyr shows them as one Xinerama screen inside an Xvfb. Without RandR,
        Wine takes its monitors from Xinerama."""
        self.workdir = workdir or os.path.join(ROOT, "build", "e2e")
        os.makedirs(self.workdir, exist_ok=True)
        self.prefix = prefix or os.environ.get("TREE_WINEPREFIX", os.path.join(ROOT, "build", "wineprefix"))
        self.screens = list(screens) if screens else [(1280, 1024)]
        self.width = sum(w for w, _ in self.screens)
        self.height = max(h for _, h in self.screens)
        self.procs = []
        self.display = None
        self.probe = None
        self.trees = []
        self.env = dict(os.environ)
        self.dpi = 96

    # Start and stop ------------------------------------------------------
    def start(self):
        """Starts everything; on any failure (or Ctrl-C) stops what it had started, then raises."""
        try:
            self.display = self._start_xvfb()
            if len(self.screens) > 1:
                self.display = self._start_xephyr(self.display)
            self.env.update({
                "DISPLAY": self.display,
                "WINEPREFIX": self.prefix,
                "WINEDEBUG": "-all",
                "WINEDLLOVERRIDES": "mscoree,mshtml=",
            })
            self.procs.append(subprocess.Popen(["xcompmgr"], env=self.env, stdout=subprocess.DEVNULL,
                                               stderr=subprocess.DEVNULL))
            self._prepare_prefix()
            # A persistent wine server keeps process starts cheap between tests.
            subprocess.run([self._wineserver(), "-p"], env=self.env, check=False, timeout=60)
            self._start_probe()
            self.browser_log = os.path.join(self.workdir, "browser.log")
            self._install_browser_recorder()
        except BaseException:
            self.stop()
            raise
        return self

    def _start_probe(self):
        self.probe = Probe(self.env)
        self.probe.call("wallpaper")
        wait_until(lambda: self.screenshot().pixel(8, 8) != self.screenshot().pixel(24, 8), 20, 0.2,
                   "the wallpaper to show")

    def set_dpi(self, dpi):
        """Makes Wine report `dpi` to every program (LogPixels under HKCU\\Control Panel\\Desktop;
        96 when absent) as the system and window DPI. The wine server reads it when it starts, so
        this ends every tree and restarts the server and the probe."""
        if dpi == self.dpi:
            return
        for tree in list(self.trees):
            tree.kill()
        if dpi == 96:
            self.probe.reg_delete_value(r"Control Panel\Desktop", "LogPixels")
        else:
            self.probe.reg_set_dword(r"Control Panel\Desktop", "LogPixels", dpi)
        self.probe.close()
        self.probe = None
        subprocess.run([self._wineserver(), "-k"], env=self.env, check=False, timeout=30,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        subprocess.run([self._wineserver(), "-w"], env=self.env, check=False, timeout=60)
        subprocess.run([self._wineserver(), "-p"], env=self.env, check=False, timeout=60)
        self._start_probe()
        self.dpi = dpi
        got = self.probe.metrics()["dpi"]
        if got != dpi:
            raise RuntimeError(f"Wine reports {got} DPI after LogPixels was set to {dpi}")

    def stop(self):
        """Ends the trees, the probe, the wine server and the X processes; safe after a partial
        start and a second time. One step failing does not keep the others from running."""
        for tree in list(self.trees):
            try:
                tree.kill()
            except Exception:
                pass
        self.trees.clear()
        if self.probe:
            self.probe.close()
            self.probe = None
        if "WINEPREFIX" in self.env:
            try:
                subprocess.run([self._wineserver(), "-k"], env=self.env, check=False, timeout=30,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            except subprocess.TimeoutExpired:
                pass
        for p in reversed(self.procs):
            if p.poll() is None:
                p.terminate()
            try:
                p.wait(timeout=5)
            except subprocess.TimeoutExpired:
                p.kill()
                p.wait()
        self.procs.clear()

    def _wineserver(self):
        for path in ("/usr/lib/wine/wineserver64", "/usr/lib/wine/wineserver", "wineserver"):
            if shutil.which(path) or os.path.exists(path):
                return path
        return "wineserver"

    def _start_xvfb(self):
        return self._start_x_server(range(90, 140), lambda n: [
            "Xvfb", f":{n}", "-screen", "0", f"{self.width}x{self.height}x24", "+extension", "Composite",
            "-nolisten", "tcp", "-noreset"])

    def _start_xephyr(self, host):
        """Xephyr on the X display `host` (an Xvfb large enough to hold it), one screen per
        monitor; returns its display."""
        screens = [arg for w, h in self.screens for arg in ("-screen", f"{w}x{h}")]
        return self._start_x_server(range(140, 190), lambda n: [
            "Xephyr", f":{n}", *screens, "+xinerama", "-extension", "RANDR", "+extension", "Composite",
            "-nolisten", "tcp", "-noreset"], {**os.environ, "DISPLAY": host})

    def _start_x_server(self, numbers, command, env=None):
        """Starts command(n) on the first free display number n; returns the display."""
        for number in numbers:
            if os.path.exists(f"/tmp/.X{number}-lock") or os.path.exists(f"/tmp/.X11-unix/X{number}"):
                continue
            proc = subprocess.Popen(command(number), env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            try:
                wait_until(lambda: proc.poll() is not None or os.path.exists(f"/tmp/.X11-unix/X{number}"), 10)
            except Timeout:
                proc.kill()
                continue
            if proc.poll() is None:
                self.procs.append(proc)
                return f":{number}"
        raise RuntimeError(f"no free X display for {command(0)[0]}")

    def _prepare_prefix(self):
        """Makes the prefix at its first use. A prefix that a first start left half made (its
        registry written, the system's libraries not yet) is made again: kept, every program
        in it would fail to load."""
        prefix = self.env["WINEPREFIX"]
        made = lambda: all(os.path.exists(os.path.join(prefix, *p))  # noqa: E731
                           for p in (("system.reg",), ("drive_c", "windows", "system32", "kernel32.dll")))
        log = prefix.rstrip("/") + "-wineboot.log"
        for _ in range(2):
            if made():
                return
            subprocess.run([self._wineserver(), "-k"], env=self.env, check=False, timeout=60,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            shutil.rmtree(prefix, ignore_errors=True)
            with open(log, "w") as out:
                subprocess.run([wine_loader(), "wineboot", "-i"], env=self.env, check=False,
                               stdout=out, stderr=subprocess.STDOUT, timeout=300)
            subprocess.run([self._wineserver(), "-w"], env=self.env, check=False, timeout=120)
        if not made():
            raise RuntimeError(f"wineboot could not make the prefix {prefix} (see {log})")

    def _install_browser_recorder(self):
        script = os.path.join(self.workdir, "browser-recorder.sh")
        with open(script, "w") as f:
            f.write(f"#!/bin/sh\nprintf '%s\\n' \"$1\" >> '{self.browser_log}'\n")
        os.chmod(script, 0o755)
        self.probe.reg_set_sz(r"Software\Wine\WineBrowser", "Browsers", script)
        open(self.browser_log, "w").close()

    def browser_calls(self):
        with open(self.browser_log) as f:
            return [line.strip() for line in f if line.strip()]

    # Trees -----------------------------------------------------------------
    def start_tree(self, name, *args, exe_path=None, cwd=None):
        tree = Tree(self, name, list(args), exe_path or os.path.join(bin_dir(), PROFILES[name].exe), cwd)
        self.trees.append(tree)
        return tree

    def reset_settings(self, name):
        p = PROFILES[name]
        self.probe.reg_access(p.settings_key, "full")
        self.probe.reg_delete_key(p.settings_key)
        self.probe.reg_delete_value(RUN_KEY, p.run_value)

    def stop_all_trees(self):
        for tree in list(self.trees):
            tree.close()

    # X input ---------------------------------------------------------------
    def xdotool(self, *args):
        subprocess.run(["xdotool", *[str(a) for a in args]], env=self.env, check=True, timeout=30)

    def move(self, x, y):
        self.xdotool("mousemove", x, y)

    def right_click(self, x, y):
        self.xdotool("mousemove", x, y, "click", 3)

    def left_click(self, x, y):
        self.xdotool("mousemove", x, y, "click", 1)

    def key(self, *names):
        for name in names:
            self.xdotool("key", name)

    def drag(self, x0, y0, x1, y1, steps=8):
        self.xdotool("mousemove", x0, y0, "mousedown", 1)
        for i in range(1, steps + 1):
            self.xdotool("mousemove", x0 + (x1 - x0) * i // steps, y0 + (y1 - y0) * i // steps)
        self.xdotool("mouseup", 1)

    def park_mouse(self):
        """Moves the pointer to a corner where no test puts a tree."""
        self.move(1279, 0)

    # Screenshots -------------------------------------------------------------
    def screenshot(self, name=None):
        path = os.path.join(self.workdir, (name or "last") + ".png")
        subprocess.run(["import", "-display", self.display, "-window", "root", path], env=self.env, check=True,
                       timeout=60)
        return Shot.load(path, self.width, self.height)


class Tree:
    """One tree process under Wine."""

    def __init__(self, desktop, name, args, exe_path, cwd):
        self.desktop = desktop
        self.name = name
        self.profile = PROFILES[name]
        self.exe_path = exe_path
        self.proc = subprocess.Popen([wine_loader(), exe_path, *args], env=desktop.env, cwd=cwd,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                     start_new_session=True)
        self.pid = None  # the Windows process id, known once the window shows

    @property
    def exe(self):
        return os.path.basename(self.exe_path)

    def windows(self):
        all_windows = self.desktop.probe.windows(self.exe)
        if self.pid is not None:
            return [w for w in all_windows if w["pid"] == self.pid]
        return all_windows

    def main_window(self, timeout=20):
        """The tree's visible popup window, once it is visible."""
        def find():
            for w in self.windows():
                if w["visible"] and (w["style"] & WS_POPUP) and w["class"] != "#32770" and w["rect"][2] > w["rect"][0]:
                    return w
            return None
        w = wait_until(find, timeout, what=f"{self.name}'s window")
        self.pid = w["pid"]
        return w

    def window(self, hwnd):
        for w in self.desktop.probe.windows(self.exe):
            if w["hwnd"] == hwnd:
                return w
        return None

    def message_boxes(self):
        return [w for w in self.windows() if w["class"] == "#32770" and w["visible"]]

    def wait_message_box(self, timeout=15):
        return wait_until(lambda: (self.message_boxes() or [None])[0], timeout, what=f"an error box of {self.name}")

    def box_text(self, box):
        return [t["text"] for t in box.get("texts", []) if t["class"].lower() == "static" and t["text"]]

    def dismiss_box(self, box):
        self.desktop.probe.post(box["hwnd"], WM_CLOSE)
        wait_until(lambda: not any(b["hwnd"] == box["hwnd"] for b in self.message_boxes()), 10,
                   what="the error box to close")

    def close(self, timeout=20):
        """Asks the tree to close (WM_CLOSE) and waits for the process to end; returns its exit status."""
        if self.proc.poll() is None:
            try:
                for w in self.windows():
                    if w["visible"] and w["class"] != "#32770":
                        self.desktop.probe.post(w["hwnd"], WM_CLOSE)
            except Exception:
                pass
        return self.wait_exit(timeout)

    def wait_exit(self, timeout=20):
        try:
            rc = self.proc.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            self.kill()
            raise Timeout(f"{self.name} did not end within {timeout} s")
        if self in self.desktop.trees:
            self.desktop.trees.remove(self)
        return rc

    def kill(self):
        if self.proc.poll() is None:
            try:
                os.killpg(self.proc.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            self.proc.wait(timeout=10)
        # The Windows side of a killed process may linger in the wine server.
        if self.pid is not None:
            try:
                wait_until(lambda: self.pid not in self.desktop.probe.pids(self.exe), 10, what="the process to go")
            except (Timeout, RuntimeError):  # RuntimeError: the probe is gone too
                pass
        if self in self.desktop.trees:
            self.desktop.trees.remove(self)


_desktop = None
_desktop_failure = None


def desktop():
    """The run's shared desktop. A start that failed is not tried again for every test class:
    each later call fails at once with the first failure."""
    global _desktop, _desktop_failure
    if _desktop is None:
        if _desktop_failure is not None:
            raise RuntimeError(f"the test desktop could not be started: {_desktop_failure}")
        try:
            _desktop = Desktop().start()  # stops what it started when it fails
        except Exception as e:
            _desktop_failure = f"{type(e).__name__}: {e}"
            raise
    return _desktop


def stop_desktop():
    global _desktop
    desk, _desktop = _desktop, None
    if desk is not None:
        desk.stop()


class TreeTestCase(unittest.TestCase):
    """Base class: a desktop for the run, and every tree a test started is gone after it."""

    @classmethod
    def setUpClass(cls):
        cls.desk = desktop()
        cls.probe = cls.desk.probe

    def tearDown(self):
        for tree in list(self.desk.trees):
            try:
                for box in tree.message_boxes():
                    tree.dismiss_box(box)
            except Exception:
                pass
            try:
                tree.close(timeout=10)
            except Exception:
                tree.kill()
        self.desk.park_mouse()

    def start_fresh(self, name, *args, **kw):
        """Starts a tree with an empty settings key and no Run value; returns (tree, its window)."""
        self.desk.reset_settings(name)
        tree = self.desk.start_tree(name, *args, **kw)
        return tree, tree.main_window()

    @staticmethod
    def size_of(window):
        l, t, r, b = window["rect"]
        return (r - l, b - t)


class GifPlayback:
    """The playback counters of the animated view inside a tree window, read from the view itself
    through its registered message: the steps that showed a next frame since start, the frame on
    screen and the number of frames."""

    STEPS, FRAME, FRAMES = 0, 1, 2

    def __init__(self, probe, window_hwnd):
        self.probe = probe
        self.message = probe.call("message-id", "PlatGifViewPlayback")["id"]
        self.view = probe.call("child", window_hwnd, "TGifView")["hwnd"]
        self.frames = self._ask(self.FRAMES)

    def _ask(self, what):
        answer = self.probe.send(self.view, self.message, what)
        if not answer["ok"]:
            raise RuntimeError(f"the animated view {self.view} did not answer")
        return answer["result"]

    def read(self):
        """(steps, frame) of one moment: read again while a step comes between the readings."""
        for _ in range(50):
            steps = self._ask(self.STEPS)
            frame = self._ask(self.FRAME)
            if self._ask(self.STEPS) == steps:
                return steps, frame
        raise RuntimeError("the animated view stepped during every reading")
