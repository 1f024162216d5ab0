"""End-to-end harness of the native Linux trees: a virtual X desktop with a real window manager,
the X11 probe, tree processes, real X input, window state and screenshots.

Everything waits for a condition with a deadline; nothing sleeps a fixed time and hopes.
One desktop serves a whole run (see run.py); tests reach it through `desktop()`.
"""
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest
from contextlib import contextmanager
from dataclasses import dataclass

sys.path.insert(1, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from waiting import Timeout, wait_until  # noqa: E402,F401  (the tests import them from here)

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
HERE = os.path.dirname(os.path.abspath(__file__))


@dataclass(frozen=True)
class Profile:
    name: str            # Fernlight ...: the WM_CLASS class and the resources folder
    about_tag: str
    download_tag: str
    stored_height: int   # the height the first-run placement works with (animated trees)
    animated: bool

    @property
    def program(self):
        """The executable's name, also the WM_CLASS name and the settings folder."""
        return self.name.lower()


PROFILES = {
    "Fernlight": Profile("Fernlight", "png", "png", 0, False),
    "Glimmerlode": Profile("Glimmerlode", "glimlode", "glimlode", 219, True),
    "Quorrisk": Profile("Quorrisk", "quorr1", "quorr2", 210, True),
    "Vudododoz": Profile("Vudododoz", "ambr1", "ambr2", 223, True),
}
ANIMATED = tuple(n for n, p in PROFILES.items() if p.animated)
LINK_BASE = "https://www.orvella.example"


def link(tag):
    return f"{LINK_BASE}/tockwise.html?q={tag}"


def bin_dir():
    return os.environ.get("TREE_LINUX_BIN_DIR", os.path.join(ROOT, "build", "linux", "bin"))


def probe_path():
    return os.environ.get("TREE_X11PROBE", os.path.join(bin_dir(), "x11probe"))


def program_path(name):
    return os.path.join(bin_dir(), PROFILES[name].program)


def missing_programs():
    """The programs (and the probe) that are not built: the tests skip rather than fail on them."""
    paths = [probe_path()] + [program_path(n) for n in PROFILES]
    return [p for p in paths if not os.access(p, os.X_OK)]


# Pictures ------------------------------------------------------------------------------------

def resource(name, file):
    return os.path.join(ROOT, "resources", name, file)


def picture_file(name, scale=100):
    base = "tree.gif" if PROFILES[name].animated else "tree.png"
    return resource(name, base if scale == 100 else base.replace(".", f"-{scale}."))


def frame_delays(name):
    """The GIF's frame delays in seconds, as the trees clamp them (50 ms at least)."""
    out = subprocess.run(["identify", "-format", "%T ", picture_file(name)], check=True,
                         stdout=subprocess.PIPE, text=True).stdout.split()
    return [max(int(t), 5) / 100 for t in out]


# An animated tree answers SIGUSR1 with one stderr line: its steps, the frame on screen, why
# nobody can see it now, and how its last step reached the screen.
REPORT = re.compile(r"^(\w+): steps (\d+) frame (\d+) unseen (\S+) drawn (\w+)$")


@dataclass(frozen=True)
class Report:
    steps: int
    frame: int
    unseen: frozenset
    drawn: str


def reports(tree):
    found = []
    for line in tree.own_lines():
        m = REPORT.match(line)
        if m:
            reasons = m.group(4)
            found.append(Report(int(m.group(2)), int(m.group(3)),
                                frozenset() if reasons == "none" else frozenset(reasons.split(",")), m.group(5)))
    return found


def report(tree):
    """What the tree says of itself now."""
    count = len(reports(tree))
    tree.signal(signal.SIGUSR1)
    return wait_until(lambda: reports(tree)[count] if len(reports(tree)) > count else None, 5, interval=0.005,
                      what=f"{tree.name}'s report")


def mask_file(name, scale=100):
    return resource(name, "mask.bmp" if scale == 100 else f"mask-{scale}.bmp")


def picture_size(name, scale=100):
    """The window size a tree takes at a scale: the PNG's size, or the GIF's logical screen."""
    with open(picture_file(name, scale), "rb") as f:
        head = f.read(24)
    if PROFILES[name].animated:
        return int.from_bytes(head[6:8], "little"), int.from_bytes(head[8:10], "little")
    return int.from_bytes(head[16:20], "big"), int.from_bytes(head[20:24], "big")


_rgba_cache = {}


def rgba_frames(path):
    """(width, height, [frame bytes R, G, B, A]) of a picture, composed by ImageMagick (a GIF's
    frames coalesced), independently of the programs' own decoders."""
    if path not in _rgba_cache:
        size = subprocess.run(["identify", "-format", "%W %H\n", path], check=True, stdout=subprocess.PIPE,
                              text=True, timeout=60).stdout.split()
        width, height = int(size[0]), int(size[1])
        args = ["convert", path, "-coalesce"] if path.endswith(".gif") else ["convert", path]
        raw = subprocess.run([*args, "-depth", "8", "rgba:-"], check=True, stdout=subprocess.PIPE,
                             timeout=120).stdout
        n = width * height * 4
        _rgba_cache[path] = (width, height, [raw[i:i + n] for i in range(0, len(raw), n)])
    return _rgba_cache[path]


class Mask:
    """A tree's mask: inside[y][x] is True for every pixel that is not pure white."""

    def __init__(self, name, scale=100):
        width, height, frames = rgba_frames(mask_file(name, scale))
        frame = frames[0]
        self.width, self.height = width, height
        self.inside = [[frame[(y * width + x) * 4:(y * width + x) * 4 + 3] != b"\xff\xff\xff" for x in range(width)]
                       for y in range(height)]
        self.count = sum(map(sum, self.inside))

    def a_pixel(self, inside, near=None):
        """A pixel inside (deep in the longest run of a row near `near`, a local (x, y)) or outside."""
        if inside:
            best = None
            for y in range(self.height):
                x = 0
                while x < self.width:
                    if self.inside[y][x]:
                        x0 = x
                        while x < self.width and self.inside[y][x]:
                            x += 1
                        cy = near[1] if near else self.height // 2
                        score = (x - x0) - 2 * abs(y - cy)
                        if best is None or score > best[0]:
                            best = (score, (x0 + x) // 2, y)
                    else:
                        x += 1
            return best[1], best[2]
        for y in range(self.height // 2, self.height):
            for x in range(self.width):
                if not self.inside[y][x]:
                    return x, y
        raise AssertionError("the mask has no outside pixel")


class AlphaShape:
    """Fernlight's picture seen as a shape: the pixels whose alpha passes a threshold."""

    def __init__(self, name="Fernlight", scale=100, least_alpha=1):
        width, height, frames = rgba_frames(picture_file(name, scale))
        self.width, self.height = width, height
        alpha = frames[0][3::4]
        self.inside = [[alpha[y * width + x] >= least_alpha for x in range(width)] for y in range(height)]
        self.count = sum(map(sum, self.inside))

    a_pixel = Mask.a_pixel


def shape_of(name, composited, scale=100):
    """The pixels a tree's bounding and input shapes must hold."""
    if PROFILES[name].animated:
        return Mask(name, scale)
    return AlphaShape(name, scale, 1 if composited else 128)


def wall_colour(x, y):
    """The probe's wallpaper at a root point: 16-pixel blocks whose channels change independently."""
    bx, by = x // 16, y // 16
    return (40 + (bx * 37 + by * 11) % 180, 40 + (by * 53 + bx * 7) % 180, 40 + ((bx + by) * 29) % 180)


class Shot:
    """A screenshot of the whole virtual screen with pixel reads. `path` is a PNG of it, written
    when first asked for (a failing test names it)."""

    def __init__(self, path, width, height, data, saved=True):
        self._path, self.width, self.height, self.data = path, width, height, data
        self._saved = saved

    @property
    def path(self):
        if not self._saved:
            subprocess.run(["convert", "-size", f"{self.width}x{self.height}", "-depth", "8", "rgb:-", self._path],
                           input=self.data, check=True, timeout=60)
            self._saved = True
        return self._path

    def pixel(self, x, y):
        i = (y * self.width + x) * 3
        return tuple(self.data[i:i + 3])

    def wall_share(self, rect):
        """The share of the pixels in rect (left, top, right, bottom) that show the bare wallpaper."""
        l, t, r, b = rect
        same = sum(self.pixel(x, y) == wall_colour(x, y) for y in range(t, b) for x in range(l, r))
        return same / max(1, (r - l) * (b - t))


def blend_errors(shot, left, top, frame, width, height, inside, opacity, premultiply, tolerance):
    """Compares a tree's rectangle on screen with a picture drawn over the wallpaper.

    frame: R, G, B, A bytes. Inside the shape each pixel shows the picture at `opacity` (0..255):
    premultiplied (the picture's own alpha blends it, as with a compositor) or straight (drawn
    opaque, as without one). Outside it, the bare wallpaper. Returns (pixels off by more than
    `tolerance` in a channel, the largest difference)."""
    bad, worst = 0, 0
    k = opacity / 255.0
    for y in range(height):
        sy = top + y
        if not 0 <= sy < shot.height:
            continue
        row_in = inside[y]
        for x in range(width):
            sx = left + x
            if not 0 <= sx < shot.width:
                continue
            wall = wall_colour(sx, sy)
            if row_in[x]:
                i = (y * width + x) * 4
                r, g, b, a = frame[i:i + 4]
                if premultiply:
                    cover = a * k / 255.0
                    want = [c * a / 255.0 * k + w * (1 - cover) for c, w in zip((r, g, b), wall)]
                else:
                    want = [c * k + w * (1 - k) for c, w in zip((r, g, b), wall)]
            else:
                want = wall
            i = (sy * shot.width + sx) * 3
            got = shot.data[i:i + 3]
            d = max(abs(got[0] - want[0]), abs(got[1] - want[1]), abs(got[2] - want[2]))
            if d > worst:
                worst = d
            if d > tolerance:
                bad += 1
    return bad, worst


# Settings and the autostart entry ----------------------------------------------------------

def parse_key_file(text):
    """A key file (settings.ini, a .desktop entry) as {group: {key: raw value}}, in file order."""
    groups, group = {}, None
    for line in text.splitlines():
        line = line.strip()
        if not line or line.startswith("#"):
            continue
        if line.startswith("[") and line.endswith("]"):
            group = groups.setdefault(line[1:-1], {})
        elif "=" in line and group is not None:
            key, value = line.split("=", 1)
            group[key.strip()] = value.strip()
    return groups


def unescape_string(value):
    """A desktop entry's string value without its escapes (\\s \\n \\t \\r \\\\)."""
    out, i = [], 0
    while i < len(value):
        c = value[i]
        if c == "\\" and i + 1 < len(value):
            out.append({"s": " ", "n": "\n", "t": "\t", "r": "\r", "\\": "\\"}.get(value[i + 1], "\\" + value[i + 1]))
            i += 2
        else:
            out.append(c)
            i += 1
    return "".join(out)


def split_exec(value):
    """The argument vector of a desktop entry's Exec key, by its quoting rules: the string
    escapes first, then double-quoted arguments in which \\ escapes " ` $ and \\."""
    text, args, i = unescape_string(value), [], 0
    while i < len(text):
        if text[i] == " ":
            i += 1
            continue
        arg = []
        if text[i] == '"':
            i += 1
            while i < len(text) and text[i] != '"':
                if text[i] == "\\" and i + 1 < len(text) and text[i + 1] in '"`$\\':
                    i += 1
                arg.append(text[i])
                i += 1
            if i >= len(text):
                raise ValueError(f"unterminated quote in Exec={value}")
            i += 1
        else:
            while i < len(text) and text[i] != " ":
                if text[i] in '"`$\\\'><~|&;*?#()':
                    raise ValueError(f"reserved character {text[i]!r} outside quotes in Exec={value}")
                arg.append(text[i])
                i += 1
        args.append("".join(arg).replace("%%", "%"))
    return args


# The desktop ---------------------------------------------------------------------------------

OPENBOX_RC = """<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <resistance><strength>0</strength><screen_edge_strength>0</screen_edge_strength></resistance>
  <focus><focusNew>yes</focusNew><followMouse>no</followMouse></focus>
  <placement><policy>Smart</policy></placement>
  <desktops><number>2</number><firstdesk>1</firstdesk></desktops>
  <margins><top>0</top><bottom>{bottom}</bottom><left>0</left><right>{right}</right></margins>
  <keyboard></keyboard>
  <mouse><dragThreshold>1</dragThreshold></mouse>
</openbox_config>
"""
# A desktop with margins has a work area smaller than the screen, so that placement by the work
# area and by the monitor can be told apart. The shared desktop has none: openbox keeps a tenth
# of every window inside the work area, which would move trees that lie where the programs
# allow them to lie (up to 30 pixels from the monitor's edge).
WORKAREA_MARGINS = (16, 40)  # right, bottom


class Desktop:
    """Xvfb with Composite, openbox, optionally xcompmgr, the probe's wallpaper and click recorder,
    a private home with a link recorder as the default https handler, and a session bus."""

    def __init__(self, workdir=None, compositor=True, width=1280, height=1024, margins=(0, 0)):
        self.workdir = os.path.abspath(workdir or os.path.join(ROOT, "build", "linux-e2e"))
        self.margins = margins
        self.width, self.height = width, height
        self.want_compositor = compositor
        self.procs = {}
        self.display = None
        self.trees = []
        self.env = None
        self.home = None
        self.xsettingsd = None
        self.xsettings_conf = None

    # Start and stop ---------------------------------------------------------------------
    def start(self):
        """Starts everything; on any failure (or Ctrl-C) stops what it had started, then raises."""
        try:
            os.makedirs(self.workdir, exist_ok=True)
            self.home = tempfile.mkdtemp(prefix="home-", dir=self.workdir)
            self.display = self._start_xvfb()
            self.env = self._environment()
            self._start("dbus", ["dbus-daemon", "--session", "--nofork", "--nopidfile",
                                 f"--address=unix:path={self.env['XDG_RUNTIME_DIR']}/bus"])
            wait_until(lambda: os.path.exists(os.path.join(self.env["XDG_RUNTIME_DIR"], "bus")), 10,
                       what="the session bus")
            rc = os.path.join(self.home, "openbox-rc.xml")
            with open(rc, "w") as f:
                f.write(OPENBOX_RC.format(right=self.margins[0], bottom=self.margins[1]))
            self._start("openbox", ["openbox", "--config-file", rc])
            wait_until(lambda: self.owner("WM_S0") and self.root_property("_NET_WORKAREA"), 15,
                       what="openbox")
            self.click_log = os.path.join(self.home, "clicks.log")
            open(self.click_log, "w").close()
            self._clicks_read = 0
            self._start("probe", [probe_path(), "desktop", self.click_log], stdout=subprocess.PIPE)
            line = self.procs["probe"].stdout.readline()
            if "ready" not in line:
                raise RuntimeError(f"the probe's desktop did not start: {line!r}")
            wait_until(lambda: any(c["class"] == "X11probe" and c["mapped"] for c in self.clients()), 10,
                       what="the probe's desktop window")
            if self.want_compositor:
                self.start_compositor()
            self._install_link_recorder()
        except BaseException:
            self.stop()
            raise
        return self

    def stop(self):
        """Ends the trees and the desktop's processes; safe after a partial start and twice."""
        self.kill_trees()
        self.stop_xsettingsd()
        for name in ("compositor", "probe", "openbox", "dbus", "xvfb"):
            self._end(name)
        if self.home and os.path.isdir(self.home):
            unmount_all_under(self.home)
            shutil.rmtree(self.home, ignore_errors=True)

    def _end(self, name):
        proc = self.procs.pop(name, None)
        if proc is None:
            return
        if proc.poll() is None:
            proc.terminate()
        try:
            proc.wait(timeout=5)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()

    def _start(self, name, command, stdout=subprocess.DEVNULL):
        self.procs[name] = subprocess.Popen(command, env=self.env, stdout=stdout, stderr=subprocess.DEVNULL,
                                            text=True)
        return self.procs[name]

    def _start_xvfb(self):
        for number in range(200, 260):
            if os.path.exists(f"/tmp/.X{number}-lock") or os.path.exists(f"/tmp/.X11-unix/X{number}"):
                continue
            proc = subprocess.Popen(["Xvfb", f":{number}", "-screen", "0", f"{self.width}x{self.height}x24",
                                     "+extension", "Composite", "-nolisten", "tcp", "-noreset"],
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            try:
                wait_until(lambda: proc.poll() is not None or os.path.exists(f"/tmp/.X11-unix/X{number}"), 10)
            except Timeout:
                proc.kill()
                proc.wait()
                continue
            if proc.poll() is None:
                self.procs["xvfb"] = proc
                return f":{number}"
        raise RuntimeError("no free X display for Xvfb")

    def _environment(self):
        """The programs' environment: this display, a private home and XDG folders, no scale
        override from the caller's session."""
        env = {k: v for k, v in os.environ.items()
               if not k.startswith(("XDG_", "GDK_", "GTK_", "WAYLAND", "DBUS_", "XAUTHORITY", "DESKTOP_"))}
        folders = {"HOME": "home", "XDG_CONFIG_HOME": "config", "XDG_DATA_HOME": "data",
                   "XDG_RUNTIME_DIR": "runtime", "XDG_CACHE_HOME": "cache"}
        for var, sub in folders.items():
            env[var] = os.path.join(self.home, sub)
            os.makedirs(env[var], mode=0o700, exist_ok=True)
        env.update({
            "DISPLAY": self.display,
            "DBUS_SESSION_BUS_ADDRESS": f"unix:path={env['XDG_RUNTIME_DIR']}/bus",
            "NO_AT_BRIDGE": "1",  # no accessibility bus to start for every program
            "LANG": "C.UTF-8",
        })
        env.pop("LC_ALL", None)
        return env

    # Compositor -------------------------------------------------------------------------
    def composited(self):
        return bool(self.owner("_NET_WM_CM_S0"))

    def start_compositor(self):
        if "compositor" not in self.procs:
            self._start("compositor", ["xcompmgr"])
        wait_until(self.composited, 10, what="xcompmgr to own _NET_WM_CM_S0")

    def stop_compositor(self):
        self._end("compositor")
        wait_until(lambda: not self.composited(), 10, what="the compositor to go")

    def set_compositor(self, on):
        (self.start_compositor if on else self.stop_compositor)()

    # XSETTINGS ----------------------------------------------------------------------------
    def set_dpi(self, dpi, window_scale=None, unscaled_dpi=None):
        """Announces Xft/DPI through an XSETTINGS manager (xsettingsd); None stops the manager.
        window_scale and unscaled_dpi announce GDK's scale of the screen and the font DPI before
        that scale, as a desktop at twice the density does."""
        if dpi is None:
            self.stop_xsettingsd()
            return
        self.xsettings_conf = os.path.join(self.home, "xsettingsd.conf")
        with open(self.xsettings_conf, "w") as f:
            f.write(f"Xft/DPI {dpi * 1024}\n")
            if window_scale is not None:
                f.write(f"Gdk/WindowScalingFactor {window_scale}\n")
            if unscaled_dpi is not None:
                f.write(f"Gdk/UnscaledDPI {unscaled_dpi * 1024}\n")
        if self.xsettingsd is None or self.xsettingsd.poll() is not None:
            self.xsettingsd = subprocess.Popen(["xsettingsd", "-c", self.xsettings_conf], env=self.env,
                                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            wait_until(lambda: self.owner("_XSETTINGS_S0"), 10, what="xsettingsd")
        else:
            self.xsettingsd.send_signal(signal.SIGHUP)

    def stop_xsettingsd(self):
        if self.xsettingsd is not None:
            if self.xsettingsd.poll() is None:
                self.xsettingsd.terminate()
            self.xsettingsd.wait(timeout=10)
            self.xsettingsd = None

    # The probe and X tools --------------------------------------------------------------
    def probe(self, *args):
        done = subprocess.run([probe_path(), *map(str, args)], env=self.env, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, text=True, timeout=30)
        if done.returncode != 0:
            raise RuntimeError(f"x11probe {' '.join(map(str, args))}: {done.stderr or done.stdout}")
        return json.loads(done.stdout)

    def owner(self, selection):
        return self.probe("owner", selection)["owner"]

    def clients(self):
        return self.probe("clients")

    def popups(self, kind="_NET_WM_WINDOW_TYPE_POPUP_MENU"):
        return [p for p in self.probe("popups") if kind is None or p["type"] == kind]

    def shape(self, window, rects=False):
        return self.probe("shape", window, *(["--rects"] if rects else []))

    def xprop(self, window, *names):
        """Properties of a window (or the root for window=None) as {name: text after '='}."""
        target = ["-root"] if window is None else ["-id", str(window)]
        done = subprocess.run(["xprop", *target, *names], env=self.env, stdout=subprocess.PIPE,
                              stderr=subprocess.DEVNULL, text=True, timeout=30)
        props = {}
        for line in done.stdout.splitlines():
            m = re.match(r"^([A-Za-z_0-9]+)\([A-Za-z_0-9]+\)\s*(?:=|:)\s*(.*)$", line)
            if m:
                props[m.group(1)] = m.group(2).strip()
        return props

    def root_property(self, name):
        return self.xprop(None, name).get(name)

    def workarea(self):
        """(left, top, right, bottom) of the work area of the current desktop."""
        values = [int(v) for v in self.root_property("_NET_WORKAREA").split(",")]
        x, y, w, h = values[:4]
        return x, y, x + w, y + h

    def window_state(self, window):
        """What the window manager shows of a client: its states, desktop, opacity, class."""
        props = self.xprop(window, "_NET_WM_STATE", "_NET_WM_DESKTOP", "_NET_WM_WINDOW_OPACITY", "WM_CLASS")
        return {
            "state": {s.strip() for s in props.get("_NET_WM_STATE", "").split(",") if s.strip()},
            "desktop": int(props["_NET_WM_DESKTOP"]) if "_NET_WM_DESKTOP" in props else None,
            "opacity": int(props["_NET_WM_WINDOW_OPACITY"]) if "_NET_WM_WINDOW_OPACITY" in props else None,
            "class": re.findall(r'"([^"]*)"', props.get("WM_CLASS", "")),
        }

    def active_window(self):
        m = re.search(r"0x[0-9a-f]+", self.root_property("_NET_ACTIVE_WINDOW") or "")
        return int(m.group(0), 16) if m else 0

    # X input ----------------------------------------------------------------------------
    def xdotool(self, *args):
        subprocess.run(["xdotool", *map(str, args)], env=self.env, check=True, timeout=30)

    def move(self, x, y):
        self.xdotool("mousemove", x, y)

    def click(self, x, y, button=1):
        self.xdotool("mousemove", x, y, "click", button)

    def right_click(self, x, y):
        self.click(x, y, 3)

    def key(self, *names):
        for name in names:
            self.xdotool("key", name)

    def drag(self, x0, y0, x1, y1, button=1, steps=8):
        self.xdotool("mousemove", x0, y0, "mousedown", button)
        for i in range(1, steps + 1):
            self.xdotool("mousemove", x0 + (x1 - x0) * i // steps, y0 + (y1 - y0) * i // steps)
        self.xdotool("mouseup", button)

    def park_mouse(self):
        """Moves the pointer to a corner where no test puts a tree."""
        self.move(self.width - 1, 0)

    def clicks(self):
        """The clicks that reached the probe's desktop window since the last call:
        [(event, button, x, y)]."""
        with open(self.click_log) as f:
            lines = f.read().splitlines()
        new, self._clicks_read = lines[self._clicks_read:], len(lines)
        return [(e, int(b), int(x), int(y)) for e, b, x, y in (line.split() for line in new)]

    # Screenshots -------------------------------------------------------------------------
    def screenshot(self, name="last", save=False):
        """The root window's pixels (import -window root); saved as name.png when `save` or when
        the shot's path is asked for."""
        path = os.path.join(self.workdir, name + ".png")
        raw = subprocess.run(["import", "-window", "root", "-depth", "8", "rgb:-"], env=self.env, check=True,
                             stdout=subprocess.PIPE, timeout=60).stdout
        if len(raw) != self.width * self.height * 3:
            raise ValueError(f"screenshot: {len(raw)} bytes of pixels, not {self.width} x {self.height} x 3")
        shot = Shot(path, self.width, self.height, raw, saved=False)
        if save:
            shot.path
        return shot

    # Links ------------------------------------------------------------------------------
    def _install_link_recorder(self):
        """A desktop entry that appends its URL argument to a file, made the default handler of
        https, checked with gio open before any test relies on it."""
        self.link_log = os.path.join(self.home, "links.log")
        script = os.path.join(self.home, "record-link")
        with open(script, "w") as f:
            f.write(f"#!/bin/sh\nprintf '%s\\n' \"$1\" >> '{self.link_log}'\n")
        os.chmod(script, 0o755)
        apps = os.path.join(self.env["XDG_DATA_HOME"], "applications")
        os.makedirs(apps, exist_ok=True)
        with open(os.path.join(apps, "link-recorder.desktop"), "w") as f:
            f.write("[Desktop Entry]\nType=Application\nName=Link recorder\n"
                    f"Exec={script} %u\nMimeType=x-scheme-handler/https;\nNoDisplay=true\n")
        with open(os.path.join(self.env["XDG_CONFIG_HOME"], "mimeapps.list"), "w") as f:
            f.write("[Default Applications]\nx-scheme-handler/https=link-recorder.desktop\n")
        open(self.link_log, "w").close()
        subprocess.run(["gio", "open", "https://example.test/x"], env=self.env, check=True, timeout=30,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_until(lambda: self.links() == ["https://example.test/x"], 10, what="gio open to reach the recorder")
        open(self.link_log, "w").close()

    def links(self):
        with open(self.link_log) as f:
            return [line.strip() for line in f if line.strip()]

    # Settings ---------------------------------------------------------------------------
    @property
    def config_home(self):
        return self.env["XDG_CONFIG_HOME"]

    def settings_path(self, name):
        return os.path.join(self.config_home, PROFILES[name].program, "settings.ini")

    def autostart_path(self, name):
        return os.path.join(self.config_home, "autostart", PROFILES[name].program + ".desktop")

    def reset(self, name):
        """No settings and no autostart entry for the tree: its next start is a first run."""
        shutil.rmtree(os.path.dirname(self.settings_path(name)), ignore_errors=True)
        if os.path.lexists(self.autostart_path(name)):
            os.remove(self.autostart_path(name))

    def write_settings(self, name, text=None, **values):
        """Writes settings.ini: the given text, or a [Tree] group of the given values."""
        path = self.settings_path(name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        if text is None:
            text = "[Tree]\n" + "".join(f"{k}={str(v).lower() if isinstance(v, bool) else v}\n"
                                        for k, v in values.items())
        with open(path, "w" if isinstance(text, str) else "wb") as f:
            f.write(text)

    def settings(self, name):
        """The [Tree] group of settings.ini, or None when there is no file."""
        try:
            with open(self.settings_path(name), encoding="utf-8") as f:
                return parse_key_file(f.read()).get("Tree", {})
        except FileNotFoundError:
            return None

    def autostart(self, name):
        """The [Desktop Entry] group of the autostart entry, or None when there is none."""
        try:
            with open(self.autostart_path(name), encoding="utf-8") as f:
                return parse_key_file(f.read()).get("Desktop Entry", {})
        except FileNotFoundError:
            return None

    # Trees ------------------------------------------------------------------------------
    def start_tree(self, name, *args, path=None, env=None):
        tree = Tree(self, name, list(args), path or program_path(name), env)
        self.trees.append(tree)
        return tree

    def tree_windows(self, name):
        """The mapped client windows of a program on this desktop."""
        return [c for c in self.clients() if c["class"] == name and c["mapped"]]

    def kill_trees(self):
        """Ends every tree of this desktop, those the trees started themselves included."""
        for tree in list(self.trees):
            tree.kill()
        if self.display:
            for pid in our_processes(self.display):
                try:
                    os.kill(pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass


def processes_on(display, names):
    """The processes named in `names` (their comm) that run on the X display `display`."""
    found = []
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open(f"/proc/{pid}/comm") as f:
                if f.read().strip() not in names:
                    continue
            with open(f"/proc/{pid}/environ", "rb") as f:
                if f"DISPLAY={display}".encode() in f.read().split(b"\0"):
                    found.append(int(pid))
        except OSError:
            pass
    return found


def our_processes(display):
    """The tree processes that run on `display` (found through /proc: trees started by a tree)."""
    return processes_on(display, {p.program for p in PROFILES.values()})


def unmount_all_under(folder):
    """Unmounts whatever a test mounted below folder (deepest first)."""
    with open("/proc/self/mounts") as f:
        points = [line.split()[1].replace("\\040", " ") for line in f]
    for point in sorted((p for p in points if p.startswith(folder.rstrip("/") + "/")), key=len, reverse=True):
        subprocess.run(["umount", "-l", point], check=False, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


@contextmanager
def read_only(folder):
    """Makes a folder read-only for everyone, root included (a read-only bind mount over it),
    so that every write below it fails as on a read-only disk."""
    subprocess.run(["mount", "--bind", folder, folder], check=True, timeout=30)
    try:
        subprocess.run(["mount", "-o", "remount,bind,ro", folder], check=True, timeout=30)
        yield folder
    finally:
        subprocess.run(["umount", folder], check=True, timeout=30)


class Tree:
    """One tree process, its stdout and stderr captured to files."""

    _count = 0

    def __init__(self, desktop, name, args, path, env):
        Tree._count += 1
        self.desktop, self.name, self.path = desktop, name, path
        self.profile = PROFILES[name]
        base = os.path.join(desktop.home, f"{self.profile.program}-{Tree._count}")
        self.stdout_path, self.stderr_path = base + ".out", base + ".err"
        with open(self.stdout_path, "w") as out, open(self.stderr_path, "w") as err:
            self.proc = subprocess.Popen([path, *args], env={**desktop.env, **(env or {})}, stdout=out, stderr=err,
                                         stdin=subprocess.DEVNULL, start_new_session=True)
        self.pid = self.proc.pid
        self._id = None

    @property
    def id(self):
        """The client window's id now: a tree may make a new window (another visual) when the
        compositor comes or goes."""
        c = self.client()
        if c is not None:
            self._id = c["id"]
        return self._id

    def client(self):
        """The tree's client window as the probe lists it, or None."""
        for c in self.desktop.clients():
            if c["pid"] == self.pid and c["class"] == self.name and c["mapped"]:
                return c
        return None

    def window(self, timeout=20):
        """The mapped client window (waits for it); remembers its id."""
        def find():
            if self.proc.poll() is not None:
                raise AssertionError(f"{self.name} ended with status {self.proc.returncode} before it showed "
                                     f"a window; stderr: {self.stderr()!r}")
            return self.client()
        c = wait_until(find, timeout, what=f"{self.name}'s window")
        self._id = c["id"]
        return c

    def rect(self):
        """(left, top, width, height) of the client window in root pixels."""
        c = self.client()
        if c is None:
            raise AssertionError(f"{self.name} has no mapped window")
        return c["x"], c["y"], c["width"], c["height"]

    def state(self):
        return self.desktop.window_state(self.window()["id"])

    def dialogs(self):
        """Other mapped client windows of this process (an error dialog)."""
        return [c for c in self.desktop.clients()
                if c["pid"] == self.pid and c["mapped"] and not (c["class"] == self.name and c["id"] == self._id)]

    def stderr(self):
        with open(self.stderr_path, encoding="utf-8", errors="replace") as f:
            return f.read()

    def own_lines(self):
        """The stderr lines the program wrote itself (they start with its name)."""
        return [l for l in self.stderr().splitlines() if l.startswith(self.profile.program + ":")]

    def close_by_wm(self):
        """Asks the window manager to close the window, as a user's close would."""
        self.desktop.probe("close", self.window()["id"])

    def signal(self, signum):
        self.proc.send_signal(signum)

    def wait_exit(self, timeout=20):
        try:
            return self.proc.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            raise Timeout(f"{self.name} did not end within {timeout} s") from None
        finally:
            if self.proc.poll() is not None and self in self.desktop.trees:
                self.desktop.trees.remove(self)

    def running(self):
        return self.proc.poll() is None

    def kill(self):
        if self.proc.poll() is None:
            try:
                os.killpg(self.proc.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        self.proc.wait(timeout=10)
        if self in self.desktop.trees:
            self.desktop.trees.remove(self)


# The popup menu ---------------------------------------------------------------------------

# Items of the popup menu that keys reach: the separators and the insensitive heading are
# skipped, so these are positions among the choosable items after Home.
ABOUT, DOWNLOAD, TRANSPARENT, ON_TOP, START_UP, ADD_TREE, EXIT = range(7)


class Menu:
    """Driving a tree's popup menu with real clicks and keys."""

    def __init__(self, desktop):
        self.desktop = desktop

    def menus(self):
        return self.desktop.popups()

    def open(self, x, y):
        """Right-clicks at (x, y) and waits for the menu; the pointer then leaves the menu so that
        only keys choose, and Home selects its first item. Returns the menu window."""
        before = {m["id"] for m in self.menus()}
        self.desktop.right_click(x, y)
        menu = wait_until(lambda: [m for m in self.menus() if m["id"] not in before] or None, 10,
                          what="the popup menu")[0]
        self.leave(menu)
        self.desktop.key("Home")
        return menu

    def leave(self, menu):
        l, t = menu["x"], menu["y"]
        r, b = l + menu["width"], t + menu["height"]
        for x, y in ((l - 20, t - 20), (r + 20, t - 20), (l - 20, b + 20), (r + 20, b + 20)):
            if 0 <= x < self.desktop.width and 0 <= y < self.desktop.height:
                self.desktop.move(x, y)
                return
        raise AssertionError(f"no place outside the menu {menu}")

    def submenu(self, item, keys=()):
        """From an open menu with its first item selected: down to `item`, Right into its submenu,
        then the given keys. Returns the submenu window."""
        count = len(self.menus())
        self.desktop.key(*(["Down"] * item), "Right")
        wait_until(lambda: len(self.menus()) > count, 10, what="the submenu")
        self.desktop.key(*keys)
        return max(self.menus(), key=lambda m: m["x"])

    def choose(self, x, y, item, sub=None):
        """Right-click at (x, y), then item (and within its submenu the item `sub`, counted among
        the choosable ones), Return; waits for the menu to close."""
        self.open(x, y)
        if sub is None:
            self.desktop.key(*(["Down"] * item))
        else:
            self.submenu(item, ["Down"] * sub)
        self.desktop.key("Return")
        self.wait_closed()

    def wait_closed(self, timeout=10):
        wait_until(lambda: not self.menus(), timeout, what="the menu to close")

    def close(self):
        """Closes any open menu with Escape."""
        for _ in range(3):
            if not self.menus():
                return
            self.desktop.key("Escape")
            try:
                wait_until(lambda: not self.menus(), 2, what="the menu to close")
            except Timeout:
                pass


# The shared desktop and the base class -----------------------------------------------------

_desktops = {}
_desktop_failures = {}


def desktop(margins=False):
    """The run's shared desktop (margins: the one whose work area is smaller than the screen).
    A start that failed is not tried again for every test class: each later call fails at once
    with the first failure."""
    if margins not in _desktops:
        if margins in _desktop_failures:
            raise RuntimeError(f"the test desktop could not be started: {_desktop_failures[margins]}")
        try:
            workdir = os.path.join(ROOT, "build", "linux-e2e", "margins" if margins else "")
            _desktops[margins] = Desktop(workdir, margins=WORKAREA_MARGINS if margins else (0, 0)).start()
        except Exception as e:
            _desktop_failures[margins] = f"{type(e).__name__}: {e}"
            raise
    return _desktops[margins]


def stop_desktop():
    while _desktops:
        _desktops.popitem()[1].stop()


class TreeTestCase(unittest.TestCase):
    """Base class: the run's desktop with or without the compositor (`compositor`), and every
    tree a test started is gone after it."""

    compositor = True
    margins = False  # True: on the desktop whose work area is smaller than the screen

    @classmethod
    def setUpClass(cls):
        missing = missing_programs()
        if missing:
            raise unittest.SkipTest("not built: " + ", ".join(missing))
        cls.desk = desktop(cls.margins)
        cls.desk.set_compositor(cls.compositor)
        cls.menu = Menu(cls.desk)

    def setUp(self):
        if self.desk.composited() != self.compositor:
            self.desk.set_compositor(self.compositor)

    def tearDown(self):
        self.menu.close()
        self.desk.kill_trees()
        self.desk.park_mouse()

    def start(self, name, *args, fresh=False, path=None, env=None, **values):
        """Starts a tree with the given [Tree] values in settings.ini (fresh: none at all, a
        first run) and no autostart entry; returns (tree, its client window)."""
        self.desk.reset(name)
        if not fresh:
            self.desk.write_settings(name, **values)
        tree = self.desk.start_tree(name, *args, path=path, env=env)
        return tree, tree.window()

    def start_all(self, values):
        """Starts several trees at once, {name: {key: value}} in settings.ini each; returns
        {name: tree} once every window shows."""
        trees = {}
        for name, stored in values.items():
            self.desk.reset(name)
            self.desk.write_settings(name, **stored)
            trees[name] = self.desk.start_tree(name)
        for tree in trees.values():
            tree.window()
        return trees

    def point_on(self, tree, composited=None, near=None):
        """A root point on a solid pixel of the tree's shape."""
        composited = self.compositor if composited is None else composited
        x, y, _, _ = tree.rect()
        px, py = shape_of(tree.name, composited).a_pixel(True, near)
        return x + px, y + py

    def wait_settings(self, name, what, **want):
        """Waits until settings.ini holds the given values (compared as text)."""
        want = {k: str(v).lower() if isinstance(v, bool) else str(v) for k, v in want.items()}

        def holds():
            s = self.desk.settings(name) or {}
            return all(s.get(k) == v for k, v in want.items()) and s
        return wait_until(holds, 10, what=f"{what}: settings.ini with {want}")


# What a tree must look like on screen -----------------------------------------------------

TOLERANCE = 3  # rounding of the blend, per channel


def expected_look(name, level, composited):
    """(opacity 0..255, premultiplied?) of a tree's pixels at a level: Fernlight blends its
    premultiplied picture at 255 - 22 x level with a compositor; the animated trees show the
    whole window at 255 - 25 x level; without a compositor every tree draws opaque."""
    if not composited:
        return 255, False
    if PROFILES[name].animated:
        return 255 - 25 * level, False
    return 255 - 22 * level, True


def look_errors(shot, name, left, top, level, composited, scale=100):
    """(pixels off, largest difference, frame) of the tree's rectangle at (left, top) against
    the best matching frame of its picture drawn over the wallpaper."""
    width, height, frames = rgba_frames(picture_file(name, scale))
    inside = shape_of(name, composited, scale).inside
    opacity, premultiply = expected_look(name, level, composited)
    if len(frames) > 1:
        # An animated tree shows one frame of many: find the likely ones on a sample of pixels.
        sample = [(x, y) for y in range(0, height, 5) for x in range(0, width, 5)
                  if inside[y][x] and left + x < shot.width and top + y < shot.height]
        k = opacity / 255.0

        def distance(frame):
            d = 0
            for x, y in sample:
                i = (y * width + x) * 4
                wall = wall_colour(left + x, top + y)
                got = shot.pixel(left + x, top + y)
                d += sum(abs(g - (c * k + w * (1 - k))) for g, c, w in zip(got, frame[i:i + 3], wall))
            return d
        order = sorted(range(len(frames)), key=lambda n: distance(frames[n]))[:2]
    else:
        order = [0]
    results = []
    for n in order:
        bad, worst = blend_errors(shot, left, top, frames[n], width, height, inside, opacity, premultiply,
                                  TOLERANCE)
        results.append((bad, worst, n))
    return min(results)
