"""End-to-end figures of the four trees under Wine on the virtual desktop, each next to the
floor programs of bench/win32 measured in the same run. One section per concern:

- start-up: time from the process start to its window being visible, against
  minimal_window.exe at the tree's size; the starts interleaved, median and spread;
- animation: per frame step, CPU time and system calls of the tree's Wine process against
  least_animation.exe given the tree's size, frame period, alpha (230, the first-run level)
  and outline (the tree's own mask), drawing each step at once through its DC; beside it the
  same floor drawing each step through a paint cycle. Every round starts each tree and its
  floors fresh, side by side, and measures them over the same window; the table gives the
  median over the rounds and the spread (lowest - highest). System calls are counted by the
  kernel (perf), which does not depend on the machine's speed or load;
- memory: VmRSS and VmHWM of each tree against the least animation program of its size,
  shown and activated as the tree is, at the end of each round; medians.
Fernlight stands still: its floor is a still picture of its size, shown and activated as it is.

usage: e2e_bench.py [--quick] [--starts N] [--rounds R] [--seconds S] [--only SECTION,...]
       e2e_bench.py --long [--changes N] [--minutes M] [--tree NAME]
                                          (the soak: level changes, then one tree's long run)
"""
import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
import harness  # noqa: E402
import proc_stats  # noqa: E402
from harness import PROFILES, WS_POPUP, wait_until  # noqa: E402

TICKS = os.sysconf("SC_CLK_TCK")
# Frame period of each animated tree, in milliseconds.
PERIODS = {"Glimmerlode": 100, "Quorrisk": 200, "Vudododoz": 70}
MINIMAL = "minimal_window.exe"
LEAST = "least_animation.exe"
STRUCTURE = "window_structure.exe"
# The trees show blended at 230 at their first-run level ("10%"); so do their floors.
FIRST_RUN_ALPHA = 230
STILL_PERIOD = 24 * 3600 * 1000  # a least animation that never steps: a still picture
PLAYBACK_MESSAGE = "PlatGifViewPlayback"
PERF_OK = False  # whether perf can count here; found at the start  # answered by the trees' view and by the least animation


class Program:
    """One Windows program under Wine. Its Linux processes are those of its own session."""

    def __init__(self, desk, exe, *args, folder=None):
        self.desk = desk
        self.exe = exe
        self.started = time.monotonic()
        path = os.path.join(folder or harness.bin_dir(), exe)
        self.proc = subprocess.Popen([harness.wine_loader(), path, *map(str, args)],
                                     env=desk.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                     start_new_session=True)
        self.pid = None  # Windows process id, once its window shows
        self.hwnd = None

    def linux_pids(self):
        pids = []
        for entry in os.listdir("/proc"):
            if not entry.isdigit():
                continue
            try:
                with open(f"/proc/{entry}/stat") as f:
                    fields = f.read().rsplit(")", 1)[1].split()
            except OSError:
                continue
            if int(fields[3]) == self.proc.pid:  # field 6 of stat: the session id
                pids.append(int(entry))
        return pids

    def cpu_ns(self):
        """CPU time of every live thread of the program, in nanoseconds."""
        return proc_stats.cpu_ns(self.linux_pids())

    def memory_kib(self):
        """(VmHWM, VmRSS) summed over the program's processes, in KiB."""
        peak = rss = 0
        for pid in self.linux_pids():
            try:
                with open(f"/proc/{pid}/status") as f:
                    for line in f:
                        if line.startswith("VmHWM:"):
                            peak += int(line.split()[1])
                        elif line.startswith("VmRSS:"):
                            rss += int(line.split()[1])
            except OSError:
                continue
        return peak, rss

    def visible_window(self, known_pids=()):
        for w in self.desk.probe.windows(self.exe):
            if (w["visible"] and (w["style"] & WS_POPUP) and w["class"] not in ("#32770", "#32768")
                    and w["rect"][2] > w["rect"][0] and w["pid"] not in known_pids
                    and (self.pid is None or w["pid"] == self.pid)):
                return w
        return None

    def wait_visible(self, known_pids=(), timeout=60):
        w = wait_until(lambda: self.visible_window(known_pids), timeout, 0.01, f"{self.exe}'s window")
        self.pid = w["pid"]
        self.hwnd = w["hwnd"]
        return w

    def close(self, timeout=20):
        if self.proc.poll() is None:
            for w in self.desk.probe.windows(self.exe):
                if self.pid is None or w["pid"] == self.pid:
                    if w["visible"] and w["class"] not in ("#32770", "#32768"):
                        self.desk.probe.post(w["hwnd"], harness.WM_CLOSE)
        try:
            return self.proc.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            self.kill()
            return None

    def kill(self):
        if self.proc.poll() is None:
            try:
                os.killpg(self.proc.pid, 9)
            except ProcessLookupError:
                pass
            self.proc.wait(timeout=10)


def tree_program(desk, name, *args):
    return Program(desk, PROFILES[name].exe, *args)


def floor_args(name):
    w, h = PROFILES[name].size
    return w, h


def mask_path(name):
    """The tree's mask picture as a Windows path (the root of the Linux file system is Z:)."""
    return "Z:" + os.path.join(harness.ROOT, "resources", name, "mask.bmp").replace("/", "\\")


def least_animation(desk, name, draw="dc"):
    """The floor of an animated tree: its size, period, first-run alpha and outline, shown and
    activated as the tree is, with a drop shadow as the tree's class asks."""
    w, h = floor_args(name)
    return Program(desk, LEAST, w, h, PERIODS[name], FIRST_RUN_ALPHA, "--mask", mask_path(name), "--draw", draw,
                   "--activate", "--shadow")


def median_spread(values, fmt="{:.2f}"):
    if not values:
        return "-", "-"
    return fmt.format(statistics.median(values)), f"{fmt.format(min(values))}-{fmt.format(max(values))}"


# --- start-up ------------------------------------------------------------------------------

class Start(Program):
    """One start of a program under `perf stat`, which counts the CPU time of every thread of
    the program's Wine process, ended ones included, up to the moment the program is ended."""

    def __init__(self, desk, exe, *args):
        self.counts = tempfile.NamedTemporaryFile(prefix="bench-start-", suffix=".txt", delete=False)
        self.counts.close()
        self.perf = PERF_OK
        if self.perf:
            self.desk, self.exe, self.pid, self.hwnd = desk, exe, None, None
            self.started = time.monotonic()
            self.proc = subprocess.Popen(["perf", "stat", "-o", self.counts.name, "-e", "task-clock", "--",
                                          harness.wine_loader(), os.path.join(harness.bin_dir(), exe),
                                          *map(str, args)],
                                         env=desk.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                         start_new_session=True)
        else:
            super().__init__(desk, exe, *args)

    def end(self):
        """Ends the program at once; returns the CPU seconds it used, or None."""
        try:
            if not self.perf:
                cpu = self.cpu_ns() / 1e9
                self.kill()
                return cpu
            for pid in self.linux_pids():
                if pid != self.proc.pid:
                    try:
                        os.kill(pid, 9)
                    except ProcessLookupError:
                        pass
            self.proc.wait(timeout=20)
            with open(self.counts.name) as f:
                for line in f:
                    fields = line.split()
                    if len(fields) >= 2 and fields[1] == "msec" and "task-clock" in line:
                        return float(fields[0].replace(",", "")) / 1000
            return None
        finally:
            self.kill()
            os.unlink(self.counts.name)


def start_seconds(desk, exe, *args):
    """(seconds, CPU seconds) from the process start until its window is visible. The CPU time
    used by then depends far less on the machine's load than the time that passed."""
    prog = Start(desk, exe, *args)
    try:
        prog.wait_visible()
        elapsed = time.monotonic() - prog.started
    except BaseException:
        prog.end()
        raise
    return elapsed, prog.end()


def structure_args(name):
    """The windows the tree is made of: the still tree's popup takes one per-pixel picture,
    an animated tree's popup has one alpha, a view, a drop shadow and the tree's outline."""
    if name not in PERIODS:
        return (*floor_args(name), "--per-pixel")
    return (*floor_args(name), "--alpha", FIRST_RUN_ALPHA, "--view", "--shadow", "--mask", mask_path(name))


def measure_startup(desk, starts):
    results = {}
    # One unmeasured start of each warms the file cache and the wine server.
    for name in PROFILES:
        start_seconds(desk, PROFILES[name].exe)
        start_seconds(desk, STRUCTURE, *structure_args(name))
        desk.reset_settings(name)
    start_seconds(desk, MINIMAL, 190, 225, "--activate")
    for name in PROFILES:
        tree, floor, structure = [], [], []
        for i in range(starts):
            # Interleaved, and each first in turn, so that a change in the machine's load
            # falls on all alike. The bare window is shown and activated as the tree is.
            runs = [(tree, (PROFILES[name].exe,)), (floor, (MINIMAL, *floor_args(name), "--activate")),
                    (structure, (STRUCTURE, *structure_args(name)))]
            for out, what in runs[i % 3:] + runs[:i % 3]:
                out.append(start_seconds(desk, *what))
            desk.reset_settings(name)  # each start is a first run, ended before it saves
        results[name] = (tree, floor, structure)
    return results


def start_figures(starts):
    """(median, lowest and highest seconds, median CPU seconds or nan) of a program's starts."""
    wall = [t for t, _ in starts]
    cpu = [c for _, c in starts if c is not None]
    return statistics.median(wall), min(wall), max(wall), statistics.median(cpu) if cpu else float("nan")


def ratio(a, b):
    return a / b if b else float("inf")


def print_startup(results, starts):
    print(f"\nStart-up to a visible window, {starts} starts each, interleaved with the bare window's "
          "(median, lowest-highest); the CPU time the process has used by then beside it. The bare window "
          "is shown and activated as the tree is")
    print(f"{'tree':<12} {'tree s':>6} {'spread':>11}  {'bare s':>6} {'spread':>11}  {'ratio':>6}  "
          f"{'goal <= 1.2x':<12}  {'tree CPU':>8} {'bare CPU':>8} {'ratio':>6}")
    for name, (tree, floor, _) in results.items():
        (t, tlo, thi, c), (b, blo, bhi, bc) = start_figures(tree), start_figures(floor)
        print(f"{name:<12} {t:6.3f} {tlo:5.3f}-{thi:5.3f}  {b:6.3f} {blo:5.3f}-{bhi:5.3f}  "
              f"{ratio(t, b):5.2f}x  {verdict(ratio(t, b) <= 1.2):<12}  {c * 1000:6.0f}ms {bc * 1000:6.0f}ms "
              f"{ratio(c, bc):5.2f}x")
    print("\nThe same starts against the windows a tree is made of, with nothing of the tree's own work "
          "(window_structure: owner window, layered popup, view, outline, topmost, shown)")
    print(f"{'tree':<12} {'struct s':>8} {'spread':>11}  {'struct/bare':>11}  {'tree/struct':>11}  "
          f"{'struct CPU':>10} {'/bare':>6} {'tree/struct':>11}")
    for name, runs in results.items():
        (t, _, _, c), (b, _, _, bc), (s, slo, shi, sc) = (start_figures(r) for r in runs)
        print(f"{name:<12} {s:8.3f} {slo:5.3f}-{shi:5.3f}  {ratio(s, b):10.2f}x  {ratio(t, s):10.2f}x  "
              f"{sc * 1000:8.0f}ms {ratio(sc, bc):5.2f}x {ratio(c, sc):10.2f}x")


# --- animation and memory ------------------------------------------------------------------

class SyscallCount:
    """The rate of system calls of a set of Linux processes, counted by the kernel. perf takes
    a moment to attach, so the rate is its count over the time it counted, which it reports
    itself; in the steady state of an animation that rate holds over any window."""

    def __init__(self, pids):
        self.file = tempfile.NamedTemporaryFile(prefix="bench-perf-", suffix=".txt", delete=False)
        self.file.close()
        self.proc = subprocess.Popen(["perf", "stat", "-o", self.file.name, "-e", "raw_syscalls:sys_enter",
                                      "-p", ",".join(map(str, pids))],
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def interrupt(self):
        self.proc.send_signal(2)  # perf prints its counts when interrupted

    def rate(self):
        """System calls per second, or None."""
        try:
            self.proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            return None
        count = elapsed = None
        try:
            with open(self.file.name) as f:
                for line in f:
                    fields = line.split()
                    if "raw_syscalls:sys_enter" in line:
                        # "<not counted>": the processes made no system call while perf looked.
                        count = int(fields[0].replace(",", "")) if fields[0].replace(",", "").isdigit() else 0
                    elif "seconds time elapsed" in line:
                        elapsed = float(fields[0])
        finally:
            os.unlink(self.file.name)
        return count / elapsed if count is not None and elapsed else None


def perf_available():
    try:
        return subprocess.run(["perf", "stat", "-e", "raw_syscalls:sys_enter", "true"], stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL, timeout=30).returncode == 0
    except (OSError, subprocess.TimeoutExpired):
        return False


def step_count(desk, prog, message, view=None):
    answer = desk.probe.send(view or prog.hwnd, message, 0)
    return answer["result"] if answer["ok"] else None


def measure_round(desk, seconds, count_syscalls, round_index):
    """Every tree and its floors, started fresh side by side, measured over the same window."""
    message = desk.probe.call("message-id", PLAYBACK_MESSAGE)["id"]
    progs = {}
    seen = set()
    try:
        for name in PROFILES:
            # Who starts first alternates from round to round.
            makers = [("tree", lambda: tree_program(desk, name))]
            if name in PERIODS:
                makers += [("floor", lambda: least_animation(desk, name)),
                           ("paint", lambda: least_animation(desk, name, "paint"))]
            else:
                # A still picture of the tree's size, shown and activated as the tree is.
                makers += [("floor", lambda: Program(desk, LEAST, *floor_args(name), STILL_PERIOD, "--activate"))]
            if round_index % 2:
                makers.reverse()
            progs[name] = {}
            for kind, make in makers:
                progs[name][kind] = make()
                # Floors share one program: each takes the window of a process not seen before.
                progs[name][kind].wait_visible(known_pids=seen)
                seen.add(progs[name][kind].pid)
        views = {}
        for name in PERIODS:
            views[name] = harness.GifPlayback(desk.probe, progs[name]["tree"].hwnd).view
        # Start-up work (decoding, the first paints) is not part of the figure.
        time.sleep(3)
        counters = {}
        if count_syscalls:
            for name, group in progs.items():
                for kind, p in group.items():
                    counters[(name, kind)] = SyscallCount(p.linux_pids())
            time.sleep(1)  # perf attaches
        def sample():
            """(CPU ns, frame steps, when) of every program, one after the other."""
            out = {}
            for name, group in progs.items():
                for kind, p in group.items():
                    steps = None
                    if name in PERIODS:
                        steps = step_count(desk, p, message, views[name] if kind == "tree" else None)
                    out[(name, kind)] = (p.cpu_ns(), steps, time.monotonic())
            return out

        before = sample()
        time.sleep(seconds)
        wall = seconds
        after = sample()
        for counter in counters.values():
            counter.interrupt()
        results = {}
        for name, group in progs.items():
            results[name] = {}
            for kind, p in group.items():
                (cpu0, steps0, t0), (cpu1, steps1, t1) = before[(name, kind)], after[(name, kind)]
                steps = (steps1 - steps0) * seconds / (t1 - t0) if steps1 is not None and steps0 is not None \
                    else None
                rate = counters[(name, kind)].rate() if count_syscalls else None
                results[name][kind] = {"cpu": (cpu1 - cpu0) / 1e9 * seconds / (t1 - t0), "steps": steps,
                                       "syscalls": rate * seconds if rate is not None else None,
                                       "mem": p.memory_kib(), "alive": p.proc.poll() is None}
        return results, wall
    finally:
        for group in progs.values():
            for prog in group.values():
                prog.close()


def measure_running(desk, rounds, seconds):
    count_syscalls = PERF_OK
    all_rounds = []
    for r in range(rounds):
        results, wall = measure_round(desk, seconds, count_syscalls, r)
        all_rounds.append(results)
        for name, group in results.items():
            for kind, m in group.items():
                if not m["alive"]:
                    print(f"warning: {name} {kind} ended during round {r + 1}")
        print(f"  round {r + 1} of {rounds}: {wall:.0f} s", file=sys.stderr, flush=True)
    return all_rounds


def per_step(m, key):
    return m[key] / m["steps"] if m.get(key) is not None and m.get("steps") else None


def print_animation(all_rounds, seconds):
    print(f"\nAnimation: per frame step, {len(all_rounds)} rounds of {seconds:.0f} s, tree and floors side by side "
          "(median, lowest-highest over the rounds)")
    print("floor: least animation at the tree's size, period, alpha 230 and outline, each step drawn at once "
          "through its DC; paint: the same floor drawing each step through a paint cycle")
    print(f"{'tree':<12} {'':<10} {'tree':>8} {'floor':>8} {'ratio':>6} {'spread':>11}  {'paint':>8} "
          f"{'goal <= 1.1x':<12}")
    for name in PERIODS:
        rows = [("CPU us/step", "cpu", 1e6, "{:.0f}"), ("syscalls/step", "syscalls", 1, "{:.1f}")]
        for label, key, scale, fmt in rows:
            tree, floor, paint, ratios = [], [], [], []
            for results in all_rounds:
                g = results[name]
                t, f, p = per_step(g["tree"], key), per_step(g["floor"], key), per_step(g["paint"], key)
                if t is None or f is None:
                    continue
                tree.append(t * scale)
                floor.append(f * scale)
                if p is not None:
                    paint.append(p * scale)
                ratios.append(t / f if f else float("inf"))
            if not ratios:
                print(f"{name:<12} {label:<14} (no figures)")
                continue
            r = statistics.median(ratios)
            print(f"{name:<12} {label:<14} {fmt.format(statistics.median(tree)):>8} "
                  f"{fmt.format(statistics.median(floor)):>8} {r:5.2f}x {min(ratios):4.2f}-{max(ratios):4.2f}x  "
                  f"{fmt.format(statistics.median(paint)) if paint else '-':>8} {verdict(r <= 1.1)}")
        shares = [results[name]["tree"]["cpu"] / seconds * 100 for results in all_rounds]
        fshares = [results[name]["floor"]["cpu"] / seconds * 100 for results in all_rounds]
        steps = [round(results[name]["tree"]["steps"] or 0) for results in all_rounds]
        print(f"{'':<12} {'CPU % of core':<14} {statistics.median(shares):7.2f}% {statistics.median(fshares):7.2f}%"
              f"  (tree steps per round: {', '.join(map(str, steps))}; {seconds * 1000 / PERIODS[name]:.0f} periods)")
    for name in PROFILES:
        if name in PERIODS:
            continue
        tree = [results[name]["tree"]["cpu"] for results in all_rounds]
        floor = [results[name]["floor"]["cpu"] for results in all_rounds]
        calls = [results[name]["tree"]["syscalls"] for results in all_rounds if results[name]["tree"]["syscalls"]
                 is not None]
        worst = max(t - f for t, f in zip(tree, floor))
        print(f"{name:<12} at rest: CPU {statistics.median(tree) * 1000:.0f} ms over {seconds:.0f} s "
              f"(still floor {statistics.median(floor) * 1000:.0f} ms), "
              f"{statistics.median(calls) / seconds if calls else float('nan'):.1f} system calls/s; "
              f"{verdict(worst <= 0.01)} (nothing measurable above the still floor: at most +10 ms)")


def print_memory(all_rounds):
    print("\nMemory of the Wine process (MiB; median over the rounds): each tree against the least animation "
          "program of its size, shown and activated as the tree is")
    print(f"{'tree':<12} {'VmRSS':>6} {'floor':>6} {'+':>6} {'spread':>12}   {'VmHWM':>6} {'floor':>6} {'+':>6}  "
          f"goal <= +2 MiB")
    for name in PROFILES:
        floor_kind = "floor"
        rss = [r[name]["tree"]["mem"][1] / 1024 for r in all_rounds]
        frss = [r[name][floor_kind]["mem"][1] / 1024 for r in all_rounds]
        hwm = [r[name]["tree"]["mem"][0] / 1024 for r in all_rounds]
        fhwm = [r[name][floor_kind]["mem"][0] / 1024 for r in all_rounds]
        diffs = [a - b for a, b in zip(rss, frss)]
        d = statistics.median(diffs)
        label = name if name in PERIODS else f"{name}*"
        print(f"{label:<12} {statistics.median(rss):6.1f} {statistics.median(frss):6.1f} {d:+6.1f} "
              f"{min(diffs):+5.1f}-{max(diffs):+5.1f}   {statistics.median(hwm):6.1f} {statistics.median(fhwm):6.1f} "
              f"{statistics.median(hwm) - statistics.median(fhwm):+6.1f}  {verdict(d <= 2)}")
    print("  * Fernlight stands still: its floor is the least animation program as a still picture of its size")


def verdict(ok):
    return "ok" if ok else "MISSED"


# --- the long run ----------------------------------------------------------------------------

WM_COMMAND = 0x0111
# The popup menu numbers its items from 100 in the order of the form description: the menu
# itself, About, Download and its four items, the separator, Transparent, then "0%" ... "90%".
FIRST_LEVEL_COMMAND = 109


def expected_alpha(level):
    return None if level == 0 else 255 - 25 * level


def level_changes(desk, name, changes, report):
    """Chooses Transparent levels with the menu's own command message; memory from /proc and
    the GDI objects our layer counts, at the start and the end."""
    desk.reset_settings(name)
    prog = tree_program(desk, name)
    window = prog.wait_visible()
    hwnd = window["hwnd"]
    count_message = desk.probe.call("message-id", "PlatLiveGdiObjects")["id"]
    # The animated tree's menu belongs to its view: the commands go there.
    view = harness.GifPlayback(desk.probe, hwnd).view

    def gdi_objects():
        answer = desk.probe.send(hwnd, count_message)
        return answer["result"] if answer["ok"] else None

    settle = time.monotonic() + 3
    while time.monotonic() < settle:
        time.sleep(0.2)
    start = (prog.memory_kib(), gdi_objects())
    matched = 0
    t0 = time.monotonic()
    for i in range(changes):
        level = (i + 1) % 10  # 1, 2, ... 9, 0, 1, ...: every choice differs from the last
        desk.probe.send(view, WM_COMMAND, FIRST_LEVEL_COMMAND + level, 0)
        w = prog.visible_window()
        if w is not None:
            layered = w["layered"]["ok"] and (w["exstyle"] & harness.WS_EX_LAYERED)
            matched += (w["layered"]["alpha"] if layered else None) == expected_alpha(level)
        if (i + 1) % 100 == 0:
            peak, rss = prog.memory_kib()
            report(f"  {name}: {i + 1:5d} changes, {time.monotonic() - t0:6.1f} s, "
                   f"VmRSS {rss / 1024:6.1f} MiB, VmHWM {peak / 1024:6.1f} MiB, GDI objects {gdi_objects()}")
    end = (prog.memory_kib(), gdi_objects())
    rc = prog.close()
    return start, end, matched, rc


def long_run(desk, name, minutes, report):
    """One animated tree running for `minutes`: memory, CPU and the view's own frame steps and
    frame index, sampled every 30 s (more often in a short run)."""
    prog = tree_program(desk, name, "add")
    window = prog.wait_visible()
    playback = harness.GifPlayback(desk.probe, window["hwnd"])
    every = min(30.0, max(5.0, minutes * 60 / 6))
    samples = []
    t0 = time.monotonic()
    next_sample = t0
    end = t0 + minutes * 60
    while True:
        now = time.monotonic()
        if now >= next_sample:
            steps, frame = playback.read()
            at = time.monotonic() - t0
            peak, rss = prog.memory_kib()
            samples.append((at, rss, peak, prog.cpu_ns() / 1e9, steps, frame))
            report(f"  {name}: {at:6.0f} s  VmRSS {rss / 1024:6.1f} MiB  VmHWM {peak / 1024:6.1f} MiB  "
                   f"CPU {samples[-1][3]:6.2f} s  frame steps {steps:6d}  frame {frame:3d}")
            next_sample += every
        if now >= end or prog.proc.poll() is not None:
            break
        time.sleep(min(1.0, max(0.0, min(next_sample, end) - now)))
    rc = prog.close()
    return samples, playback.frames, rc


def print_long_run(name, minutes, samples, frames, rc):
    period = PERIODS[name]
    (t0, r0, p0, c0, s0, _), (t1, r1, p1, c1, s1, _) = samples[0], samples[-1]
    counted = s1 - s0
    expected = (t1 - t0) * 1000 / period
    rss = [s[1] for s in samples]
    # Each step shows the next frame, so the frame index is the step count modulo the frames
    # at every sample, and the count does not fall behind the time that passed.
    in_order = [s for s in samples if s[5] != s[4] % frames]
    print(f"\n{name} for {minutes:g} min ({frames} frames, {period} ms each):")
    print(f"  frame steps over {t1 - t0:.1f} s: counted {counted}, elapsed / period {expected:.1f} "
          f"({counted / expected * 100 if expected else 0:.1f} %); "
          f"{(t1 - t0) * 1000 / counted - period if counted else 0:.2f} ms per step beyond the period "
          "(each delay starts when the step before has been painted)")
    print(f"  frame index = steps mod {frames} at {len(samples) - len(in_order)} of {len(samples)} samples"
          + ("" if not in_order else f"; not at {[(round(s[0]), s[4], s[5]) for s in in_order]}"))
    print(f"  VmRSS start {r0 / 1024:.1f}, max {max(rss) / 1024:.1f}, end {r1 / 1024:.1f} MiB "
          f"({(r1 - r0) / 1024:+.2f}); VmHWM {p0 / 1024:.1f} -> {p1 / 1024:.1f} MiB; "
          f"CPU {c1 - c0:.1f} s ({(c1 - c0) / (t1 - t0) * 100 if t1 > t0 else 0:.2f} % of one core); exit status {rc}")


def run_long(desk, changes, minutes, name):
    def report(line):
        print(line, flush=True)

    # One after the other: the probe serves one caller at a time, and the changes take seconds.
    if changes:
        ((p0, r0), g0), ((p1, r1), g1), matched, rc = level_changes(desk, "Vudododoz", changes, report)
        print(f"\n{changes} level changes on Vudododoz: VmRSS {r0 / 1024:.1f} -> {r1 / 1024:.1f} MiB "
              f"({(r1 - r0) / 1024:+.2f}), VmHWM {p0 / 1024:.1f} -> {p1 / 1024:.1f} MiB, GDI objects {g0} -> {g1}; "
              f"window alpha matched the level after {matched} of {changes}; exit status {rc}\n", flush=True)
    samples, frames, rc = long_run(desk, name, minutes, report)
    print_long_run(name, minutes, samples, frames, rc)
    desk.reset_settings("Vudododoz")
    desk.reset_settings(name)


SECTIONS = ("startup", "animation")  # the animation rounds give the memory figures too


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--quick", action="store_true", help="2 starts and 2 rounds of 10 s")
    parser.add_argument("--starts", type=int)
    parser.add_argument("--rounds", type=int)
    parser.add_argument("--seconds", type=float)
    parser.add_argument("--only", default=",".join(SECTIONS), help="sections to run: " + ", ".join(SECTIONS))
    parser.add_argument("--long", action="store_true", help="the long run instead of the figures")
    parser.add_argument("--changes", type=int, default=1000)
    parser.add_argument("--minutes", type=float, default=10, help="how long the long run lasts")
    parser.add_argument("--tree", default="Glimmerlode", choices=sorted(PERIODS), help="the tree of the long run")
    args = parser.parse_args()
    starts = args.starts or (2 if args.quick else 6)
    rounds = args.rounds or (2 if args.quick else 5)
    seconds = args.seconds or (10 if args.quick else 30)
    sections = [s for s in args.only.split(",") if s]
    for s in sections:
        if s not in SECTIONS:
            sys.exit(f"unknown section {s}: choose from {', '.join(SECTIONS)}")

    global PERF_OK
    PERF_OK = perf_available()
    if not PERF_OK:
        print("(perf cannot count here: no system-call or start-up CPU figures)", flush=True)
    for exe in [MINIMAL, LEAST, STRUCTURE] + [p.exe for p in PROFILES.values()]:
        if not os.path.exists(os.path.join(harness.bin_dir(), exe)):
            sys.exit(f"{exe} is not built in {harness.bin_dir()}")
    desk = harness.Desktop(os.path.join(harness.ROOT, "build", "bench-e2e")).start()
    try:
        print(f"Under {os.path.basename(harness.wine_loader())}, programs from {harness.bin_dir()}", flush=True)
        if args.long:
            run_long(desk, args.changes, args.minutes, args.tree)
            return
        for name in PROFILES:
            desk.reset_settings(name)
        if "startup" in sections:
            print_startup(measure_startup(desk, starts), starts)
        if "animation" in sections:
            all_rounds = measure_running(desk, rounds, seconds)
            print_animation(all_rounds, seconds)
            print_memory(all_rounds)
        for name in PROFILES:
            desk.reset_settings(name)
    finally:
        desk.stop()


if __name__ == "__main__":
    main()
