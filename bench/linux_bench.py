"""Figures of the native Linux trees, each against its GTK floor and against the Windows build
under Wine, all on one virtual X desktop (Xvfb, openbox, xcompmgr) in the same run.

Sections (all by default; --only NAME,...):
- gl: the bare GTK window three ways: GDK probing GL as the first GTK program of a display does,
  GDK_GL=disable in the environment, and GDK_GL=disable only while GTK starts (the trees' way):
  PSS, whether a libLLVM is mapped, start-up; and what a child process and GDK see afterwards.
- startup: from exec to the first frame on screen, seen by bench/linux/first_frame (an X client
  that waits for a window to be mapped, then reads the screen until the tree's picture shows);
  each tree, the bare GTK window of its size and the Windows build under Wine, starts
  interleaved; then PSS summed over every process the program needs (the native tree: its one
  process; under Wine: the tree, the wine server and Wine's helper processes).
- running: rounds in which each animated tree runs side by side with its floors and its Windows
  build: CPU per frame step (the scheduler's own count over every thread, for Wine over every
  process it needs), then, in separate rounds, system calls per frame step (strace -c -f), so
  that strace's own cost does not reach the CPU figures. Fernlight at rest beside the bare
  window and its Windows build.
- draws: the least animation program of Vudododoz's size drawing each step in each way it
  knows, one at a time, and the tree itself: the program's CPU and the X server's and the
  compositor's per frame step, and system calls per step.

Frame steps are counted on screen, the same way for every program: a few pixels of the picture,
chosen so that every two frames differ in at least one of them, are read every 100 ms; the
frame on screen is the one whose colours (blended over the wallpaper at the window's opacity)
lie nearest, and the steps are the advances of that frame. Nothing in the programs changes.

usage: linux_bench.py [--quick] [--rounds R] [--seconds S] [--starts N] [--only SECTION,...]
"""
import argparse
import importlib.util
import json
import os
import select
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(ROOT, "tests", "linux"))
import harness  # noqa: E402  the native trees' desktop
from proc_stats import cpu_ns  # noqa: E402


def _load(name, path):
    found = importlib.util.spec_from_file_location(name, path)
    module = importlib.util.module_from_spec(found)
    found.loader.exec_module(module)
    return module


screen = _load("tree_screen", os.path.join(ROOT, "tests", "e2e", "screen.py"))
wine_harness = _load("tree_wine_harness", os.path.join(ROOT, "tests", "e2e", "harness.py"))

PERIODS = {"Glimmerlode": 100, "Quorrisk": 200, "Vudododoz": 70}
ANIMATED = tuple(PERIODS)
TREES = ("Fernlight",) + ANIMATED
ANIMATED_ALPHA = 230  # the animated trees' first-run level, 10 %: the whole window at 230
FERNLIGHT_ALPHA = 233  # Fernlight's first-run level: its picture at 255 - 22
BARE_COLOUR = (24, 92, 48)
# The floor drawing the cheapest way found (see the draws section), which the trees draw too,
# and through GTK's paint cycle, for comparison.
BEST_DRAW = "shm"
PAINT_DRAW = "cairo"
DRAWS = ("cairo", "cairo-rect", "put", "shm", "pixmap", "shm-pixmap")
# Where each program of a group lies: the tree, the floor drawing the cheapest way, the floor
# drawing through GTK's paint cycle, the Windows build. Fernlight's group: the tree, its Windows build, the
# bare window.
SLOTS = ((40, 60), (440, 60), (40, 400), (440, 400))
SAMPLE_EVERY = 0.1  # seconds between two reads of the screen by the step counter


def median_spread(values, fmt):
    if not values:
        return "-", "-"
    return fmt.format(statistics.median(values)), f"{fmt.format(min(values))}-{fmt.format(max(values))}"


def verdict(ok):
    return "ok" if ok else "MISSED"


def ratio(a, b):
    return a / b if b else float("inf")


def linux_bin():
    return harness.bin_dir()


# scripts/common.sh says which Windows build runs here and under which loader: the shipped
# 32-bit one, or the 64-bit twin where this kernel starts no 32-bit processes.
def win_bin():
    return os.environ.get("TREE_WIN_BIN_DIR", os.path.join(ROOT, "build", "i686", "bin"))


def wine_loader():
    return os.environ.get("TREE_WINE", "/usr/lib/wine/wine")


def wineserver():
    for path in ("/usr/lib/wine/wineserver64", "/usr/lib/wine/wineserver", "wineserver"):
        if os.path.exists(path):
            return path
    return "wineserver"


# --- pictures --------------------------------------------------------------------------------

def blend(colour, wall, alpha):
    k = alpha / 255.0
    return tuple(round(c * k + w * (1 - k)) for c, w in zip(colour, wall))


class Picture:
    """What a tree shows: its frames (R, G, B, A bytes), the pixels inside its shape, a few
    pixels that tell every two frames apart, and a patch of pixels no frame changes."""

    def __init__(self, name):
        self.name = name
        self.animated = name in PERIODS
        self.width, self.height, self.frames = harness.rgba_frames(harness.picture_file(name))
        self.alpha = ANIMATED_ALPHA if self.animated else FERNLIGHT_ALPHA
        shape = harness.shape_of(name, True)
        w = self.width
        self.solid = [[shape.inside[y][x] and all(f[(y * w + x) * 4 + 3] == 255 for f in self.frames)
                       for x in range(w)] for y in range(self.height)]
        self.tell = self._telling_pixels() if self.animated else []
        self.still = self._still_patch()

    def colour(self, frame, x, y):
        i = (y * self.width + x) * 4
        return tuple(self.frames[frame][i:i + 3])

    def _telling_pixels(self):
        """Pixels, on as few rows as will do, such that every two frames differ clearly in at
        least one: rows are chosen greedily by the pairs of frames they tell apart, then the
        fewest pixels of those rows that tell the same pairs."""
        n = len(self.frames)
        seps = {}  # (x, y) -> per frame, a bit mask of the frames this pixel tells it from
        for y in range(self.height):
            for x in range(0, self.width):
                if not self.solid[y][x]:
                    continue
                classes = {}
                for f in range(n):
                    c = self.colour(f, x, y)
                    classes[c] = classes.get(c, 0) | (1 << f)
                if len(classes) < 2:
                    continue
                sep = [0] * n
                items = list(classes.items())
                for c, frames in items:
                    far = 0
                    for d, others in items:
                        if sum(abs(a - b) for a, b in zip(c, d)) >= 45:
                            far |= others
                    while frames:
                        low = frames & -frames
                        sep[low.bit_length() - 1] |= far
                        frames ^= low
                seps[(x, y)] = sep

        def greedy(candidates, covered, limit):
            chosen = []
            while len(chosen) < limit:
                best, gain = None, 0
                for key, sep in candidates.items():
                    g = sum(bin(s & ~c).count("1") for s, c in zip(sep, covered))
                    if g > gain:
                        best, gain = key, g
                if best is None:
                    break
                chosen.append(best)
                covered = [c | s for c, s in zip(covered, candidates[best])]
            return chosen, covered

        rows = {}
        for (x, y), sep in seps.items():
            rows[y] = [a | b for a, b in zip(rows.get(y, [0] * n), sep)]
        chosen_rows, covered = greedy(rows, [0] * n, 4)
        pixels, covered = greedy({k: v for k, v in seps.items() if k[1] in chosen_rows}, [0] * n, 40)
        self.untold = sum(bin(((1 << n) - 1) & ~c & ~(1 << i)).count("1") for i, c in enumerate(covered)) // 2
        return sorted(pixels, key=lambda p: (p[1], p[0]))

    def _still_patch(self, size=6):
        """The top-left corner of a size x size patch inside the shape that no frame changes."""
        n = len(self.frames)
        for y in range(self.height // 3, self.height - size):
            for x in range(self.width // 4, self.width - size):
                if all(self.solid[yy][xx] and all(self.colour(f, xx, yy) == self.colour(0, xx, yy) for f in range(n))
                       for yy in range(y, y + size) for xx in range(x, x + size)):
                    return x, y, size
        raise RuntimeError(f"{self.name}: no still patch inside the shape")

    def first_frame_points(self, left, top):
        """Root pixels and the colours they show once the picture is on screen at (left, top)."""
        x0, y0, size = self.still
        return [(left + x, top + y, *blend(self.colour(0, x, y), harness.wall_colour(left + x, top + y), self.alpha))
                for y in range(y0, y0 + size) for x in range(x0, x0 + size)]

    def write_frames(self, path):
        """The frames as the least animation program reads them: B, G, R, A."""
        with open(path, "wb") as f:
            for frame in self.frames:
                b = bytearray(frame)
                b[0::4], b[2::4] = frame[2::4], frame[0::4]
                f.write(b)


def bare_points(left, top, width, height):
    cx, cy = left + width // 2, top + height // 2
    return [(x, y, *BARE_COLOUR) for y in range(cy - 3, cy + 3) for x in range(cx - 3, cx + 3)]


# --- programs --------------------------------------------------------------------------------

def processes_with_env(entry):
    found = []
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open(f"/proc/{pid}/environ", "rb") as f:
                if entry in f.read().split(b"\0"):
                    found.append(int(pid))
        except OSError:
            pass
    return found


def session_of(pid):
    try:
        with open(f"/proc/{pid}/stat") as f:
            return int(f.read().rsplit(")", 1)[1].split()[3])
    except (OSError, ValueError, IndexError):
        return None


def memory_kib(pids):
    """(PSS, RSS) summed over the processes, in KiB."""
    pss = rss = 0
    for pid in pids:
        try:
            with open(f"/proc/{pid}/smaps_rollup") as f:
                for line in f:
                    if line.startswith("Pss:"):
                        pss += int(line.split()[1])
                    elif line.startswith("Rss:"):
                        rss += int(line.split()[1])
        except OSError:
            pass
    return pss, rss


# What a GL probe maps: the software GL driver, the LLVM it compiles with, and the GL
# libraries that load them.
GL_LIBRARIES = ("libLLVM", "/dri/", "libGL", "libglapi", "libz3", "libxcb-glx", "libdrm", "libgbm", "libsensors",
                "libelf", "libedit", "libxcb-dri", "libxshmfence", "libXxf86vm")


def mapped_pss(pids):
    """(KiB of PSS in libLLVM, KiB in every GL library), or (None, None) when libLLVM is not
    mapped at all."""
    llvm = gl = 0
    mapped = False
    for pid in pids:
        try:
            with open(f"/proc/{pid}/smaps") as f:
                name = ""
                for line in f:
                    fields = line.split()
                    if len(fields) >= 5 and "-" in fields[0] and ":" in fields[3]:
                        name = fields[5] if len(fields) > 5 else ""
                        mapped = mapped or "libLLVM" in name
                    elif fields and fields[0] == "Pss:":
                        kib = int(fields[1])
                        if "libLLVM" in name:
                            llvm += kib
                        if any(n in name for n in GL_LIBRARIES):
                            gl += kib
        except OSError:
            pass
    return (llvm, gl) if mapped else (None, None)


class Bench:
    """The desktop, the Wine prefix and the programs."""

    def __init__(self, workdir):
        self.workdir = workdir
        os.makedirs(workdir, exist_ok=True)
        self.desk = None
        self.keeper = None
        self.reader = None
        self.wine_env = None
        self.prefix = os.path.join(workdir, "wineprefix")
        self.pictures = {}

    def start(self):
        """Starts everything; on any failure stops what it had started, then raises."""
        try:
            self.desk = harness.Desktop(os.path.join(self.workdir, "desk")).start()
            self.desk.park_mouse()
            self.wine_env = {**self.desk.env, "WINEPREFIX": self.prefix, "WINEDEBUG": "-all",
                             "WINEDLLOVERRIDES": "mscoree,mshtml="}
            if not os.path.exists(os.path.join(self.prefix, "system.reg")):
                print("(making the Wine prefix once: about a minute)", file=sys.stderr, flush=True)
                subprocess.run([wine_loader(), "wineboot", "-i"], env=self.wine_env, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL, timeout=600)
                subprocess.run([wineserver(), "-w"], env=self.wine_env, timeout=300)
            subprocess.run([wineserver(), "-p"], env=self.wine_env, timeout=60)
            # A Wine program kept running for the whole run, as a desktop's other Wine programs
            # would: the wine server and its helpers stay up between the trees' starts. It also
            # writes the Windows trees' settings.
            self.keeper = wine_harness.Probe(self.wine_env, [wine_loader(), os.path.join(win_bin(), "probe.exe")])
            self.keeper.call("metrics")
            self.reader = screen.ScreenReader(self.desk.display)
        except BaseException:
            self.stop()
            raise
        return self

    def stop(self):
        """Safe after a partial start."""
        if self.keeper:
            self.keeper.close()
            self.keeper = None
        if self.reader:
            self.reader.close()
            self.reader = None
        if self.desk:
            if self.wine_env:
                subprocess.run([wineserver(), "-k"], env=self.wine_env, timeout=60, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
            self.desk.stop()
            self.desk = None

    def picture(self, name):
        if name not in self.pictures:
            self.pictures[name] = Picture(name)
            if self.pictures[name].animated:
                self.pictures[name].write_frames(self.frames_path(name))
        return self.pictures[name]

    def frames_path(self, name):
        return os.path.join(self.workdir, f"{name}.frames")

    def wine_pids(self):
        """The Wine processes of the prefix but the keeper: the wine server and its helpers."""
        return [p for p in processes_with_env(f"WINEPREFIX={self.prefix}".encode()) if p != self.keeper.proc.pid]

    def wait_quiet(self, quiet=0.2, longest=5.0):
        """Waits until the desktop's processes (X server, compositor, window manager and the
        wine server with its helpers) have used no CPU for `quiet` seconds, at most `longest`:
        a program ended just before (a Windows build's clean-up in the wine server, above all)
        does not run into the next start."""
        pids = [p.pid for k, p in self.desk.procs.items() if k in ("xvfb", "compositor", "openbox")]
        deadline = time.monotonic() + longest
        while time.monotonic() < deadline:
            watched = pids + self.wine_pids()
            before = cpu_ns(watched)
            time.sleep(quiet)
            if cpu_ns(watched) - before < 1e6:  # under a millisecond: nothing but ticks
                return

    def forget_gl_probe(self):
        """GDK keeps the visuals it chose by probing GL in a property of the root window, and a
        later GTK program reads them there instead of probing. Without it, the next GTK program
        starts as the first one of a session does."""
        subprocess.run(["xprop", "-root", "-remove", "GDK_VISUALS"], env=self.desk.env, check=True, timeout=30,
                       stderr=subprocess.DEVNULL)

    # The commands of each kind of program, placed at (left, top) ---------------------------
    def native(self, name, left, top):
        self.desk.reset(name)
        self.desk.write_settings(name, Left=left, Top=top, Level=1, OnTop=False)
        return [harness.program_path(name)], self.desk.env

    def windows(self, name, left, top):
        key = wine_harness.PROFILES[name].settings_key
        for value, number in (("Left", left), ("Top", top), ("TrVal", 1), ("OnTop", 0)):
            self.keeper.reg_set_dword(key, value, number)
        return [wine_loader(), os.path.join(win_bin(), wine_harness.PROFILES[name].exe)], self.wine_env

    def floor(self, name, left, top, draw):
        pic = self.picture(name)
        return [os.path.join(linux_bin(), "least_animation"), pic.width, pic.height, PERIODS[name], ANIMATED_ALPHA,
                "--left", left, "--top", top, "--mask", harness.mask_file(name),
                "--frames", self.frames_path(name), "--draw", draw], self.desk.env

    def bare(self, width, height, left, top, gl="off"):
        """gl: "off" (GDK_GL=disable while GTK starts), "env" (in the environment), "probe"."""
        argv = [os.path.join(linux_bin(), "bare_window"), width, height, "--left", left, "--top", top]
        env = dict(self.desk.env)
        if gl == "off":
            argv.append("--gl-off-at-init")
        elif gl == "env":
            env["GDK_GL"] = "disable"
        return argv, env


class Running:
    """A program started for the running rounds; its processes, CPU and picture on screen."""

    def __init__(self, bench, label, command, wine=False, watch=None):
        argv, env = command
        self.bench, self.label, self.wine = bench, label, wine
        self.proc = subprocess.Popen([str(a) for a in argv], env=env, stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL, start_new_session=True)
        self.watch = watch  # (picture, left, top) or None

    def pids(self):
        if self.wine:
            return sorted(set([self.proc.pid] + self.bench.wine_pids()))
        return [p for p in processes_in_session(self.proc.pid)] or [self.proc.pid]

    def cpu(self):
        return cpu_ns(self.pids())

    def alive(self):
        return self.proc.poll() is None

    def end(self):
        if self.proc.poll() is None:
            try:
                os.killpg(self.proc.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        self.proc.wait(timeout=30)


def processes_in_session(sid):
    return [int(p) for p in filter(str.isdigit, os.listdir("/proc")) if session_of(int(p)) == sid]


# --- counting frame steps on screen -----------------------------------------------------------

class Watch:
    """Which frame of a picture shows at (left, top), read from a few telling pixels."""

    def __init__(self, reader, pic, left, top):
        self.reader, self.pic = reader, pic
        self.rows = {}
        for x, y in pic.tell:
            self.rows.setdefault(y, []).append(x)
        self.expected = []
        for f in range(len(pic.frames)):
            values = []
            for y, xs in sorted(self.rows.items()):
                for x in xs:
                    values.extend(blend(pic.colour(f, x, y), harness.wall_colour(left + x, top + y), pic.alpha))
            self.expected.append(values)
        self.left, self.top = left, top
        self.last = None
        self.steps = 0
        self.misses = 0

    def frame(self):
        seen = []
        for y, xs in sorted(self.rows.items()):
            x0 = min(xs)
            raw = self.reader.grab(self.left + x0, self.top + y, max(xs) - x0 + 1, 1)
            for x in xs:
                i = (x - x0) * 4
                seen.extend((raw[i + 2], raw[i + 1], raw[i]))
        best, best_d = None, None
        for f, want in enumerate(self.expected):
            d = sum(abs(a - b) for a, b in zip(seen, want))
            if best_d is None or d < best_d:
                best, best_d = f, d
        return best if best_d <= 4 * len(seen) else None

    def sample(self):
        f = self.frame()
        if f is None:
            self.misses += 1
            return
        if self.last is not None:
            self.steps += (f - self.last) % len(self.pic.frames)
        self.last = f


class StepCounter:
    """Reads every watched picture every SAMPLE_EVERY seconds on a thread of its own."""

    def __init__(self, bench, programs):
        self.watches = {p.label: Watch(bench.reader, *p.watch) for p in programs if p.watch}
        self.lock = threading.Lock()
        self.stop_flag = False
        self.thread = threading.Thread(target=self._run, daemon=True)
        self.thread.start()

    def _run(self):
        next_time = time.monotonic()
        while not self.stop_flag:
            with self.lock:
                for w in self.watches.values():
                    w.sample()
            next_time += SAMPLE_EVERY
            time.sleep(max(0.0, next_time - time.monotonic()))

    def steps(self):
        with self.lock:
            return {label: w.steps for label, w in self.watches.items()}

    def misses(self):
        with self.lock:
            return {label: w.misses for label, w in self.watches.items()}

    def showing(self):
        with self.lock:
            return all(w.last is not None for w in self.watches.values())

    def stop(self):
        self.stop_flag = True
        self.thread.join(timeout=5)


# --- system calls ------------------------------------------------------------------------------

class Strace:
    """strace -c -f over a set of processes until stopped; the number of system calls."""

    def __init__(self, pids):
        self.file = tempfile.NamedTemporaryFile(prefix="bench-strace-", suffix=".txt", delete=False)
        self.file.close()
        args = ["strace", "-c", "-f", "-o", self.file.name]
        for pid in pids:
            args += ["-p", str(pid)]
        self.proc = subprocess.Popen(args, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def stop(self):
        self.proc.send_signal(signal.SIGINT)

    def calls(self):
        try:
            self.proc.wait(timeout=30)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            return None
        try:
            with open(self.file.name) as f:
                for line in f:
                    fields = line.split()
                    if fields and fields[-1] == "total":
                        return int(fields[3])
        finally:
            os.unlink(self.file.name)
        return 0  # strace prints no table for processes that made no system call


# --- the gl and startup sections ---------------------------------------------------------------

def first_frame(bench, command, points, settle=2.0):
    """Starts a program under first_frame; returns (figures, PSS KiB, RSS KiB, libLLVM mapped)
    and ends it. figures: first_frame's JSON answer."""
    argv, env = command
    with tempfile.NamedTemporaryFile("w", prefix="bench-points-", suffix=".txt", dir=bench.workdir,
                                     delete=False) as f:
        for p in points:
            f.write(" ".join(map(str, p)) + "\n")
    watcher = subprocess.Popen([os.path.join(linux_bin(), "first_frame"), "--timeout", "60", f.name, "--",
                                *map(str, argv)], env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                               text=True)
    try:
        ready, _, _ = select.select([watcher.stdout], [], [], 90)
        line = watcher.stdout.readline() if ready else ""
        answer = json.loads(line) if line.strip() else {"error": "first_frame said nothing"}
        if "error" in answer:
            return answer, None, None, None
        pid = answer["pid"]
        time.sleep(settle)  # the start's own work done: the program as it goes on running
        wine = argv[0] == wine_loader()
        pids = [pid] + bench.wine_pids() if wine else processes_in_session(pid) or [pid]
        pids = sorted(set(pids))
        pss, rss = memory_kib(pids)
        llvm = mapped_pss(pids)
        try:
            os.killpg(pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        return answer, pss, rss, llvm
    finally:
        try:
            watcher.wait(timeout=30)
        except subprocess.TimeoutExpired:
            watcher.kill()
            watcher.wait()
        os.unlink(f.name)


def gl_report(bench, gl):
    argv, env = bench.bare(190, 225, *SLOTS[0], gl=gl)
    bench.forget_gl_probe()
    done = subprocess.run([str(a) for a in argv] + ["--report"], env=env, stdout=subprocess.PIPE,
                          stderr=subprocess.DEVNULL, text=True, timeout=60)
    try:
        return json.loads(done.stdout.strip().splitlines()[-1])
    except (ValueError, IndexError):
        return {"error": done.stdout}


def run_starts(bench, kinds, starts):
    """kinds: {key: function() -> (command, points, is_gtk)}. Every kind starts once per round,
    each first in turn. Returns {key: [(figures, pss, rss, llvm)]}."""
    results = {k: [] for k in kinds}
    keys = list(kinds)
    for r in range(starts):
        order = keys[r % len(keys):] + keys[:r % len(keys)]
        for key in order:
            command, points, gtk = kinds[key]()
            if gtk:
                bench.forget_gl_probe()
            bench.wait_quiet()
            results[key].append(first_frame(bench, command, points))
        print(f"  starts: round {r + 1} of {starts}", file=sys.stderr, flush=True)
    return results


def start_figures(runs):
    ok = [r for r in runs if r[1] is not None]
    errors = [r[0].get("error") for r in runs if r[1] is None]
    if not ok:
        return None, errors
    ms = [r[0]["frame_ms"] for r in ok]
    cpu = [r[0]["cpu_ms"] for r in ok]
    pss = [r[1] / 1024 for r in ok]
    rss = [r[2] / 1024 for r in ok]
    llvm = [r[3] for r in ok if r[3][0] is not None]
    return {"ms": ms, "cpu": cpu, "pss": pss, "rss": rss, "llvm": len(llvm), "n": len(ok),
            "llvm_pss": [a / 1024 for a, _ in llvm], "gl_pss": [b / 1024 for _, b in llvm]}, errors


def section_gl(bench, starts):
    kinds = {}
    for gl in ("probe", "env", "off"):
        kinds[gl] = (lambda gl=gl: (bench.bare(190, 225, *SLOTS[0], gl=gl), bare_points(*SLOTS[0], 190, 225), True))
    results = run_starts(bench, kinds, starts)
    labels = {"probe": "GL probed (the first GTK program of the display)",
              "env": "GDK_GL=disable in the environment",
              "off": "GDK_GL=disable only while GTK starts"}
    print(f"\nThe bare GTK window, 190 x 225, three ways; {starts} starts each, interleaved; each start "
          "the first GTK program of the display (GDK_VISUALS removed from the root window). Median, lowest-highest")
    print(f"{'':<50} {'PSS MiB':>8} {'spread':>11} {'RSS MiB':>8} {'libLLVM':>8} {'start ms':>9} {'spread':>11}")
    for gl, runs in results.items():
        fig, errors = start_figures(runs)
        if fig is None:
            print(f"{labels[gl]:<50} (no figures: {errors[:1]})")
            continue
        pss, psp = median_spread(fig["pss"], "{:.1f}")
        ms, msp = median_spread(fig["ms"], "{:.0f}")
        print(f"{labels[gl]:<50} {pss:>8} {psp:>11} {statistics.median(fig['rss']):8.1f} "
              f"{fig['llvm']:>3} of {fig['n']:<2} {ms:>9} {msp:>11}")
        if fig["llvm_pss"]:
            print(f"{'':<50} of the PSS: libLLVM {statistics.median(fig['llvm_pss']):.1f} MiB, every GL library "
                  f"(Mesa's software driver, libLLVM, libGL...) {statistics.median(fig['gl_pss']):.1f} MiB")
    print("\nWhat GDK and a child process see once GTK has started (bare_window --report):")
    for gl in ("probe", "env", "off"):
        r = gl_report(bench, gl)
        print(f"  {labels[gl]:<50} GDK_GL now {r.get('gdk_gl')!r}, in a child {r.get('child_gdk_gl')!r}, "
              f"libLLVM mapped {r.get('llvm_mapped')}, a GL context: {r.get('gl')}")
    # The cached probe: a GTK program started after another has probed reads GDK_VISUALS.
    gl_report(bench, "probe")
    fig = start_figures([first_frame(bench, bench.bare(190, 225, *SLOTS[0], gl="probe"),
                                     bare_points(*SLOTS[0], 190, 225)) for _ in range(max(1, starts // 2))])[0]
    if fig:
        print(f"  GL probed once before by another GTK program (GDK_VISUALS on the root): PSS "
              f"{statistics.median(fig['pss']):.1f} MiB, libLLVM mapped in {fig['llvm']} of {fig['n']}")


def section_startup(bench, starts):
    kinds = {}
    for i, name in enumerate(TREES):
        pic = bench.picture(name)
        left, top = SLOTS[0]
        kinds[(name, "tree")] = (lambda name=name, pic=pic, left=left, top=top:
                                 (bench.native(name, left, top), pic.first_frame_points(left, top), True))
        kinds[(name, "bare")] = (lambda pic=pic, left=left, top=top:
                                 (bench.bare(pic.width, pic.height, left, top),
                                  bare_points(left, top, pic.width, pic.height), True))
        kinds[(name, "wine")] = (lambda name=name, pic=pic, left=left, top=top:
                                 (bench.windows(name, left, top), pic.first_frame_points(left, top), False))
    # One unmeasured start of each warms the file cache and the wine server.
    for key, make in kinds.items():
        command, points, gtk = make()
        first_frame(bench, command, points, settle=0.5)
    results = run_starts(bench, kinds, starts)
    figures = {k: start_figures(v) for k, v in results.items()}

    print(f"\nStart-up: exec to the first frame on screen, {starts} starts each, interleaved (median, lowest-highest). "
          "Every GTK start is the first GTK program of the display; under Wine the wine server and its helpers "
          "were already running. CPU: the program's process by then")
    print(f"{'tree':<12} {'tree ms':>7} {'spread':>9}  {'bare ms':>7} {'spread':>9} {'ratio':>6} {'<=1.2x':<7}  "
          f"{'Wine ms':>7} {'spread':>9} {'ratio':>6} {'<1x':<7}  {'CPU ms':>6} {'bare':>5} {'Wine':>5}")
    for name in TREES:
        t, b, w = (figures[(name, k)][0] for k in ("tree", "bare", "wine"))
        errors = [e for k in ("tree", "bare", "wine") for e in figures[(name, k)][1]]
        if not (t and b and w):
            print(f"{name:<12} (no figures: {errors[:2]})")
            continue
        tm, tsp = median_spread(t["ms"], "{:.0f}")
        bm, bsp = median_spread(b["ms"], "{:.0f}")
        wm, wsp = median_spread(w["ms"], "{:.0f}")
        rb = statistics.median(t["ms"]) / statistics.median(b["ms"])
        rw = statistics.median(t["ms"]) / statistics.median(w["ms"])
        print(f"{name:<12} {tm:>7} {tsp:>9}  {bm:>7} {bsp:>9} {rb:5.2f}x {verdict(rb <= 1.2):<7}  "
              f"{wm:>7} {wsp:>9} {rw:5.2f}x {verdict(rw < 1):<7}  {statistics.median(t['cpu']):6.0f} "
              f"{statistics.median(b['cpu']):5.0f} {statistics.median(w['cpu']):5.0f}")
        if errors:
            print(f"{'':<12} ({len(errors)} starts failed: {errors[:1]})")

    print("\nMemory 2 s after the first frame: PSS summed over every process the program needs (MiB; median, "
          "lowest-highest). Under Wine: the tree, the wine server and its helper processes")
    print(f"{'tree':<12} {'tree':>6} {'spread':>11}  {'bare':>6} {'tree-bare':>9} {'<=+2':<7}  {'Wine':>6} "
          f"{'spread':>11} {'tree/Wine':>9} {'<=1/3':<7}  {'RSS tree':>8} {'bare':>6} {'libLLVM':>8}")
    for name in TREES:
        t, b, w = (figures[(name, k)][0] for k in ("tree", "bare", "wine"))
        if not (t and b and w):
            continue
        tp, tsp = median_spread(t["pss"], "{:.1f}")
        wp, wsp = median_spread(w["pss"], "{:.1f}")
        d = statistics.median(t["pss"]) - statistics.median(b["pss"])
        rw = statistics.median(t["pss"]) / statistics.median(w["pss"])
        print(f"{name:<12} {tp:>6} {tsp:>11}  {statistics.median(b['pss']):6.1f} {d:+9.1f} {verdict(d <= 2):<7}  "
              f"{wp:>6} {wsp:>11} {rw:9.2f} {verdict(rw <= 1 / 3):<7}  {statistics.median(t['rss']):8.1f} "
              f"{statistics.median(b['rss']):6.1f} {t['llvm']:>3} of {t['n']}")


# --- the running and draws sections ------------------------------------------------------------

def group_programs(bench, name):
    """The programs of one tree's group, in their slots: (label, command, wine, watch)."""
    pic = bench.picture(name)
    if name not in PERIODS:
        return [("tree", bench.native(name, *SLOTS[0]), False, None),
                ("wine", bench.windows(name, *SLOTS[1]), True, None),
                ("bare", bench.bare(pic.width, pic.height, *SLOTS[2]), False, None)]
    return [("tree", bench.native(name, *SLOTS[0]), False, (pic, *SLOTS[0])),
            ("floor", bench.floor(name, *SLOTS[1], BEST_DRAW), False, (pic, *SLOTS[1])),
            ("cairo", bench.floor(name, *SLOTS[2], PAINT_DRAW), False, (pic, *SLOTS[2])),
            ("wine", bench.windows(name, *SLOTS[3]), True, (pic, *SLOTS[3]))]


def measure_group(bench, name, seconds, rotate, count_calls, extra_pids=None):
    """Starts one group, lets it settle, measures it over `seconds`; returns {label: figures}."""
    specs = group_programs(bench, name)
    specs = specs[rotate % len(specs):] + specs[:rotate % len(specs)]
    progs = []
    counter = None
    try:
        for label, command, wine, watch in specs:
            progs.append(Running(bench, label, command, wine, watch))
        counter = StepCounter(bench, progs)
        harness.wait_until(counter.showing, 30, 0.2, f"{name}'s group on screen")
        time.sleep(2)  # the start's own work is not part of the figures
        tracers = {p.label: Strace(p.pids()) for p in progs} if count_calls else {}
        if tracers:
            time.sleep(1)  # strace attaches
        extra0 = {k: cpu_ns([pid]) for k, pid in (extra_pids or {}).items()}
        main0 = {p.label: cpu_ns([p.proc.pid]) for p in progs}
        before = {p.label: (p.cpu(), time.monotonic()) for p in progs}
        steps0, misses0 = counter.steps(), counter.misses()
        time.sleep(seconds)
        steps1, misses1 = counter.steps(), counter.misses()
        after = {p.label: (p.cpu(), time.monotonic()) for p in progs}
        main1 = {p.label: cpu_ns([p.proc.pid]) for p in progs}
        extra1 = {k: cpu_ns([pid]) for k, pid in (extra_pids or {}).items()}
        for t in tracers.values():
            t.stop()
        results = {}
        for p in progs:
            (c0, t0), (c1, t1) = before[p.label], after[p.label]
            steps = steps1.get(p.label, 0) - steps0.get(p.label, 0) if p.watch else None
            results[p.label] = {"cpu": (c1 - c0) / 1e9, "wall": t1 - t0, "steps": steps,
                                "cpu_main": (main1[p.label] - main0[p.label]) / 1e9,
                                "calls": tracers[p.label].calls() if tracers else None, "alive": p.alive(),
                                "misses": misses1.get(p.label, 0) - misses0.get(p.label, 0)}
        for k in extra0:
            results[k] = {"cpu": (extra1[k] - extra0[k]) / 1e9}
        return results
    finally:
        if counter:
            counter.stop()
        for p in progs:
            p.end()


def per_step(m, key, scale=1.0):
    v = m.get(key)
    return v * scale / m["steps"] if v is not None and m.get("steps") else None


def section_running(bench, rounds, seconds, strace_rounds):
    cpu_rounds, call_rounds = [], []
    for r in range(rounds):
        cpu_rounds.append({name: measure_group(bench, name, seconds, r, False) for name in TREES})
        print(f"  CPU round {r + 1} of {rounds}", file=sys.stderr, flush=True)
    for r in range(strace_rounds):
        call_rounds.append({name: measure_group(bench, name, seconds, r + 1, True) for name in TREES})
        print(f"  strace round {r + 1} of {strace_rounds}", file=sys.stderr, flush=True)

    print(f"\nAnimation: per frame step; {rounds} rounds of {seconds:.0f} s for CPU, {strace_rounds} more with "
          "strace -c -f for system calls; each tree side by side with its floors and its Windows build, started "
          "in turn first (median, lowest-highest over the rounds)")
    print(f"floor: the least GTK animation at the tree's size, period, opacity and outline, each step's changed "
          f"rectangle put straight to the window through MIT-SHM ({BEST_DRAW}), as the trees do; cairo: the same through GTK's paint cycle, the whole "
          "window invalidated. Wine: every process the Windows build needs. Frame steps are "
          "counted on screen alike for all: the frame shown, told by a few of its pixels, read every 100 ms")
    print(f"{'tree':<12} {'':<14} {'tree':>7} {'floor':>7} {'ratio':>6} {'spread':>11} {'<=1.1x':<7} "
          f"{'cairo':>7} {'Wine':>7} {'tree/Wine':>9} {'spread':>11} {'<=0.5x':<7}")
    for name in ANIMATED:
        for label, key, rounds_, scale, fmt in (("CPU us/step", "cpu", cpu_rounds, 1e6, "{:.0f}"),
                                                 ("syscalls/step", "calls", call_rounds, 1, "{:.1f}")):
            cols = {k: [] for k in ("tree", "floor", "cairo", "wine")}
            rf, rw = [], []
            for res in rounds_:
                g = res[name]
                v = {k: per_step(g[k], key, scale) for k in cols}
                if v["tree"] is None or v["floor"] is None:
                    continue
                for k in cols:
                    if v[k] is not None:
                        cols[k].append(v[k])
                rf.append(ratio(v["tree"], v["floor"]))
                if v["wine"]:
                    rw.append(ratio(v["tree"], v["wine"]))
            if not rf:
                print(f"{name:<12} {label:<14} (no figures)")
                continue
            med = {k: fmt.format(statistics.median(v)) if v else "-" for k, v in cols.items()}
            f_ratio, w_ratio = statistics.median(rf), statistics.median(rw) if rw else float("nan")
            goal = key == "cpu"
            print(f"{name:<12} {label:<14} {med['tree']:>7} {med['floor']:>7} {f_ratio:5.2f}x "
                  f"{min(rf):4.2f}-{max(rf):4.2f}x {verdict(f_ratio <= 1.1) if goal else '':<7} {med['cairo']:>7} "
                  f"{med['wine']:>7} {w_ratio:8.2f}x "
                  f"{(f'{min(rw):4.2f}-{max(rw):4.2f}x') if rw else '-':>11} "
                  f"{verdict(w_ratio <= 0.5) if goal else '':<7}")
        steps = {k: [r[name][k]["steps"] for r in cpu_rounds] for k in ("tree", "floor", "wine")}
        misses = sum(r[name][k]["misses"] for r in cpu_rounds + call_rounds for k in ("tree", "floor", "cairo", "wine"))
        own = [per_step(r[name]["wine"], "cpu_main", 1e6) for r in cpu_rounds]
        own = [v for v in own if v is not None]
        print(f"{'':<12} steps/round   tree {steps['tree']}, floor {steps['floor']}, Wine {steps['wine']} "
              f"({seconds * 1000 / PERIODS[name]:.0f} periods; {misses} screen samples of the rounds unreadable); "
              f"Wine's tree process alone {statistics.median(own) if own else float('nan'):.0f} us/step")
    rest = [r["Fernlight"] for r in cpu_rounds]
    calls = [r["Fernlight"] for r in call_rounds]
    t = [g["tree"]["cpu"] * 1000 for g in rest]
    b = [g["bare"]["cpu"] * 1000 for g in rest]
    w = [g["wine"]["cpu"] * 1000 for g in rest]
    worst = max(x - y for x, y in zip(t, b))
    tc = [g["tree"]["calls"] / seconds for g in calls if g["tree"]["calls"] is not None]
    wc = [g["wine"]["calls"] / seconds for g in calls if g["wine"]["calls"] is not None]
    print(f"Fernlight at rest over {seconds:.0f} s: CPU {statistics.median(t):.1f} ms "
          f"({min(t):.1f}-{max(t):.1f}; bare window {statistics.median(b):.1f}, Wine {statistics.median(w):.1f} ms), "
          f"{statistics.median(tc) if tc else float('nan'):.2f} system calls/s (Wine "
          f"{statistics.median(wc) if wc else float('nan'):.1f}/s); {verdict(worst <= 10)} (at most +10 ms over the "
          "bare window)")
    for r in cpu_rounds + call_rounds:
        for name, g in r.items():
            for k, m in g.items():
                if not m.get("alive", True):
                    print(f"warning: {name} {k} ended during a round")


def section_draws(bench, rounds, seconds):
    """Each way of drawing alone on the desktop, so that the X server's and the compositor's
    CPU can be told per program."""
    name = "Vudododoz"
    pic = bench.picture(name)
    left, top = SLOTS[0]
    ways = list(DRAWS) + ["tree"]
    xserver = {"X server": bench.desk.procs["xvfb"].pid, "compositor": bench.desk.procs["compositor"].pid}
    figures = {w: [] for w in ways}

    def one(way, count_calls):
        command = bench.native(name, left, top) if way == "tree" else bench.floor(name, left, top, way)
        prog = Running(bench, way, command, watch=(pic, left, top))
        counter = StepCounter(bench, [prog])
        try:
            harness.wait_until(counter.showing, 30, 0.2, f"{way} on screen")
            time.sleep(2)
            tracer = Strace(prog.pids()) if count_calls else None
            if tracer:
                time.sleep(1)
            c0 = {k: cpu_ns([p]) for k, p in xserver.items()}
            p0, s0 = prog.cpu(), counter.steps()[way]
            time.sleep(seconds)
            p1, s1 = prog.cpu(), counter.steps()[way]
            c1 = {k: cpu_ns([p]) for k, p in xserver.items()}
            if tracer:
                tracer.stop()
            steps = s1 - s0
            out = {"steps": steps, "cpu": (p1 - p0) / 1e3 / max(1, steps),
                   "calls": tracer.calls() / max(1, steps) if tracer else None}
            for k in xserver:
                out[k] = (c1[k] - c0[k]) / 1e3 / max(1, steps)
            return out
        finally:
            counter.stop()
            prog.end()

    for r in range(rounds):
        for way in ways[r % len(ways):] + ways[:r % len(ways)]:
            figures[way].append(one(way, False))
        print(f"  draws round {r + 1} of {rounds}", file=sys.stderr, flush=True)
    calls = {way: one(way, True)["calls"] for way in ways}
    print(f"\nWays to draw a step: the least animation at Vudododoz's size, period, opacity and outline, alone on "
          f"the desktop, {rounds} rounds of {seconds:.0f} s each, in turn (median, lowest-highest), microseconds "
          "of CPU per frame step; system calls per step from one more run under strace")
    print(f"{'way':<12} {'program':>8} {'spread':>9} {'X server':>9} {'compositor':>10} {'all':>6} "
          f"{'syscalls':>8}  steps")
    descriptions = {"cairo": "GTK's paint cycle, the whole window",
                    "cairo-rect": "GTK's paint cycle, only the changed rectangle",
                    "put": "XPutImage of the changed rectangle to the window",
                    "shm": "the same through MIT-SHM",
                    "pixmap": "XPutImage into the background pixmap, XClearArea",
                    "shm-pixmap": "the same through MIT-SHM",
                    "tree": "vudododoz itself"}
    for way in ways:
        f = figures[way]
        prog, psp = median_spread([x["cpu"] for x in f], "{:.0f}")
        xs = statistics.median([x["X server"] for x in f])
        cm = statistics.median([x["compositor"] for x in f])
        total = statistics.median([x["cpu"] + x["X server"] + x["compositor"] for x in f])
        c = calls[way]
        print(f"{way:<12} {prog:>8} {psp:>9} {xs:9.0f} {cm:10.0f} {total:6.0f} "
              f"{(f'{c:.1f}' if c is not None else '-'):>8}  {[x['steps'] for x in f]}  {descriptions[way]}")


SECTIONS = ("gl", "startup", "running", "draws")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--quick", action="store_true", help="2 starts, 2 rounds of 8 s: rough figures")
    # Defaults: 15 starts, 5 rounds of 20 s (and as many with strace), the draws 3 rounds of 10 s.
    parser.add_argument("--starts", type=int)
    parser.add_argument("--rounds", type=int)
    parser.add_argument("--seconds", type=float)
    parser.add_argument("--only", default=",".join(SECTIONS), help="sections: " + ", ".join(SECTIONS))
    args = parser.parse_args()
    # A start takes a couple of seconds, and its time moves with the machine's load: more
    # starts than rounds give steadier medians.
    starts = args.starts or (2 if args.quick else 15)
    rounds = args.rounds or (2 if args.quick else 5)
    seconds = args.seconds or (8 if args.quick else 20)
    sections = [s for s in args.only.split(",") if s]
    for s in sections:
        if s not in SECTIONS:
            sys.exit(f"unknown section {s}: choose from {', '.join(SECTIONS)}")
    needed = [os.path.join(linux_bin(), p) for p in ("bare_window", "least_animation", "first_frame", "x11probe")]
    needed += [harness.program_path(n) for n in TREES]
    needed += [os.path.join(win_bin(), wine_harness.PROFILES[n].exe) for n in TREES] + [os.path.join(win_bin(),
                                                                                                   "probe.exe")]
    missing = [p for p in needed if not os.path.exists(p)]
    if missing:
        sys.exit("not built: " + ", ".join(missing))
    bench = Bench(os.path.join(ROOT, "build", "bench-linux")).start()
    try:
        print(f"Native trees from {linux_bin()}; Windows build from {win_bin()} under "
              f"{os.path.basename(wine_loader())}; load average at start {os.getloadavg()[0]:.2f}", flush=True)
        for name in TREES:
            pic = bench.picture(name)
            if pic.animated and pic.untold:
                print(f"warning: {name}: {pic.untold} pairs of frames look alike at the chosen pixels")
        if "gl" in sections:
            section_gl(bench, starts)
        if "startup" in sections:
            section_startup(bench, starts)
        if "running" in sections:
            section_running(bench, rounds, seconds, rounds)
        if "draws" in sections:
            section_draws(bench, max(2, rounds - 2), max(8.0, seconds / 2))
        print(f"(load average at the end {os.getloadavg()[0]:.2f}; the machine's other work shows in the spreads)")
    finally:
        bench.stop()


if __name__ == "__main__":
    main()
