#!/usr/bin/python3
"""What a reader pays for the interactive viewer: the whole `zuv` process,
with its sound going to a device, on the bundled issue's real screens, and
the web page in headless Chromium beside it.

Runs the viewer in a pseudo-terminal (the terminal front end, 24-bit and 256
colours), in a window on Xvfb (no GPU), in the monitor's 4:3 shape and with
square pixels, and as the web page (every process of the browser counted),
drives it with keys as a reader would, and reports per
front end:

  - key -> first output: a key written to the terminal until the first byte
    the viewer writes back; a key sent through XTest until the first damage
    of the viewer's window (its next present);
  - terminal bytes per one-line scroll in section 3 (Down and Up in turn),
    and per section switch (3 to 4: two text fades, the slide, the page);
  - host CPU of every process and thread of the front end, as a percentage
    of one core: idle in section 3, while keys arrive 20 times a second, and
    with the raster bar on in section 4; beside the page, a blank tab of
    the same browser that plays a tone as the page plays its music (an
    AudioWorklet fed blocks of the page's size at its rate), idle and
    taking the same keys (the browser's own cost of sound and keys), and
    the page's figures less the blank tab's;
  - wake-ups a second of every thread (its voluntary and involuntary
    context switches: each costs the host about as much as the work a
    wake-up does here), with the busiest threads by name, and for the
    window the failed recvmsg calls a second (strace), its X event pump
    asking the server's connection for events that are not there; bench/
    README.md says where each wake-up comes from;
  - the sound's lag behind the picture (zuv-bench-fm --ring) on simulated
    devices and on SDL's, and the page's own estimate of its lag;
  - peak memory (VmHWM) and start -> first frame (the window: from the
    process's start; the page: from the start key).

Beside every CPU figure stands the yardstick: `zuv-bench-fm`'s Nuked OPL3
making the viewer's tune back to back (warm), measured in the same round,
and the figure's ratio to it. Host CPU varies with the neighbours' load;
the ratio to a piece of work measured at the same hour on the same cores
does much less. Every process (these measurements' own included) runs on
the same few cores, and each round takes the front ends in a different
order, so that a change of the host's load falls on all of them alike.
Figures are medians over the rounds; a ratio is the median of each round's
figure over that round's yardstick.

The sound goes to SDL's disk audio driver writing to /dev/null, which takes
samples at the device's own pace, so the FM synthesis runs as it does for a
reader with a sound card; the page plays through Chromium's WebAudio.

  bench/reader_cost.py [--zuv PATH] [--fm-bench PATH] [--page PATH|none]
                       [--seconds 8] [--rounds 3] [--cores LIST|last3|all]
                       [--only WORDS] [--markdown]

Needs Xvfb and python3-xlib; the page needs node, chromium and the page
built by scripts/web (scripts/bench sees to all of them).
"""

import argparse
import fcntl
import os
import pty
import re
import select
import signal
import statistics
import struct
import subprocess
import sys
import termios
import threading
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# The viewer's emulated durations (README): start to section 1 faded in is
# 4.2 s, a section switch 1.2 s. The waits below leave room on a busy host.
START_S = 5.0
SWITCH_S = 2.0
# Keys for the latency: one-line scrolls in section 3, this far apart (a
# scroll is drawn within a frame or two).
LATENCY_KEYS, LATENCY_GAP_S = 50, 0.15
# How long strace counts the window's failed recvmsg calls, idle.
RECVMSG_S = 3
BLANK_TAB = "blank tab playing a tone (same browser)"


def descendants(root):
    """`root` and every process below it, from each process's parent in
    /proc/PID/stat."""
    children = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open(f"/proc/{entry}/stat") as stat:
                    parent = int(stat.read().rsplit(")", 1)[1].split()[1])
            except (OSError, IndexError, ValueError):
                continue  # ended meanwhile
            children.setdefault(parent, []).append(int(entry))
    found, todo = [], [root]
    while todo:
        pid = todo.pop()
        found.append(pid)
        todo.extend(children.get(pid, []))
    return found


def run_seconds(task):
    """A thread's CPU time so far, to the nanosecond: the run time in its
    schedstat (its utime and stime count clock ticks, a hundredth of a
    second)."""
    with open(f"{task}/schedstat") as schedstat:
        return int(schedstat.read().split()[0]) / 1e9


def context_switches(task):
    """The times a thread has been switched to so far, its voluntary and
    involuntary context switches (each a wake-up: the host ran something
    else and came back)."""
    switches = 0
    with open(f"{task}/status") as status:
        for line in status:
            if line.startswith(("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches")):
                switches += int(line.split()[1])
    return switches


def tree_measure(root, measure):
    """`measure` of each live thread of the tree under `root`, by (process
    id, thread id, thread name); `measure` is given the thread's /proc
    folder."""
    found = {}
    for pid in descendants(root):
        try:
            tasks = os.listdir(f"/proc/{pid}/task")
        except OSError:
            continue
        for task in tasks:
            folder = f"/proc/{pid}/task/{task}"
            try:
                with open(f"{folder}/comm") as comm:
                    name = comm.read().strip()
                found[(pid, task, name)] = measure(folder)
            except (OSError, ValueError):
                pass  # the thread ended meanwhile
    return found


def tree_cpu_seconds(root):
    """CPU time so far of each thread of the tree under `root`."""
    return tree_measure(root, run_seconds)


def tree_wakeups(root):
    """Wake-ups so far of each thread of the tree under `root`."""
    return tree_measure(root, context_switches)


class Usage:
    """What the run's every process used over a stretch of wall time, by
    thread name (threads of one name added up): CPU as percent of one core,
    and wake-ups a second."""

    def __init__(self, cpu_by_name, wakeups_by_name):
        self.cpu_by_name = cpu_by_name
        self.wakeups_by_name = wakeups_by_name

    def cpu(self):
        return sum(self.cpu_by_name.values())

    def wakeups(self):
        return sum(self.wakeups_by_name.values())

    @staticmethod
    def _top(by_name, form, count):
        ordered = sorted(by_name.items(), key=lambda item: -item[1])[:count]
        return " · ".join(f"{name} {form.format(rate)}" for name, rate in ordered)

    def busiest(self, count=3):
        """The `count` threads that woke most, as "name rate" joined."""
        return self._top(self.wakeups_by_name, "{:.0f}", count)

    def costliest(self, count=4):
        """The `count` threads that used most CPU, as "name percent" joined."""
        return self._top(self.cpu_by_name, "{:.2f}", count)


def usage(run, seconds, action=None):
    """CPU and wake-ups of the run's every process over `seconds` of wall
    time (a process or thread started meanwhile counts from zero);
    `action()` is called as often as it asks (it returns its next delay),
    and the run is serviced in between."""
    before, woken_before, wall0 = tree_cpu_seconds(run.pid), tree_wakeups(run.pid), time.monotonic()
    end = wall0 + seconds
    while time.monotonic() < end:
        delay = action() if action else 0.1
        run.service()
        time.sleep(max(0.0, min(delay, end - time.monotonic())))
    after, woken_after = tree_cpu_seconds(run.pid), tree_wakeups(run.pid)
    wall = time.monotonic() - wall0

    def by_name(now, then, scale):
        sums = {}
        for key, value in now.items():
            sums[key[2]] = sums.get(key[2], 0.0) + scale * (value - then.get(key, 0)) / wall
        return sums
    return Usage(by_name(after, before, 100.0), by_name(woken_after, woken_before, 1.0))


def failed_recvmsg_per_second(pid, seconds):
    """The failed recvmsg calls a second of every thread of `pid` (those that
    found nothing to read: an event pump asking the X server's connection),
    counted by strace -c over `seconds`."""
    trace = subprocess.run(["timeout", "-s", "INT", str(seconds), "strace", "-c", "-f", "-e", "trace=recvmsg",
                            "-p", str(pid)], capture_output=True, text=True)
    found = re.search(r"^\s*[0-9.]+\s+[0-9.]+\s+[0-9]+\s+[0-9]+\s+([0-9]+)\s+recvmsg", trace.stderr, re.MULTILINE)
    return int(found.group(1)) / seconds if found else 0.0


def peak_memory_mib(pid):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("VmHWM:"):
                return int(line.split()[1]) / 1024
    return float("nan")


def percentile(values, fraction):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(round(fraction * (len(ordered) - 1))))]


def base_environment(front_end):
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "COLORTERM")}
    env.update(ZUV_FRONTEND=front_end, SDL_AUDIODRIVER="disk", SDL_DISKAUDIOFILE="/dev/null")
    return env


class Keys:
    """Down and Up in turn, so every key scrolls one line."""

    def __init__(self):
        self.count = 0

    def next(self):
        self.count += 1
        return "Down" if self.count % 2 else "Up"


# Each run below is one front end showing the issue, driven by key names
# (Down, Up, Right, Esc, Space, a letter). `pid` heads the processes whose
# CPU counts; `service()` keeps the harness's side of it going while a
# figure is measured. Where the front end can tell, `shown_after(sent,
# timeout)` is the moment the key sent at `sent` first showed (None: not
# within `timeout`), and `output_bytes(start, end)` what it wrote between.


class TerminalRun:
    KEY_BYTES = {"Down": b"\x1b[B", "Up": b"\x1b[A", "Right": b"\x1b[C", "Esc": b"\x1b", "Space": b" "}

    def __init__(self, zuv, colours):
        env = base_environment("terminal")
        env["TERM"] = "xterm-256color"
        if colours == "24bit":
            env["COLORTERM"] = "truecolor"
        self.pid, self.master = pty.fork()
        if self.pid == 0:
            fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
            os.chdir(os.path.join(ROOT, "issue"))
            os.execve(zuv, [zuv], env)
        self.first_frame_ms = float("nan")
        self.chunks = []  # (monotonic time, bytes)
        self.lock = threading.Lock()
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        while True:
            try:
                ready, _, _ = select.select([self.master], [], [], 0.5)
                if not ready:
                    continue
                data = os.read(self.master, 65536)
            except OSError:
                return
            if not data:
                return
            with self.lock:
                self.chunks.append((time.monotonic(), len(data)))

    def send(self, key):
        sent = time.monotonic()
        os.write(self.master, self.KEY_BYTES.get(key) or key.encode())
        return sent

    def service(self):
        pass

    def output_bytes(self, start, end=None):
        with self.lock:
            return sum(n for t, n in self.chunks if t >= start and (end is None or t < end))

    def shown_after(self, sent, timeout):
        time.sleep(max(0.0, sent + timeout - time.monotonic()))
        with self.lock:
            return next((t for t, _ in self.chunks if t >= sent), None)

    def peak_mib(self):
        return peak_memory_mib(self.pid)

    def end(self):
        self.send("Esc")
        _, status = os.waitpid(self.pid, 0)
        os.close(self.master)
        return os.waitstatus_to_exitcode(status)


class WindowRun:
    """The window on a private Xvfb of the given screen size; the display
    number is the first free one (Xvfb -displayfd)."""

    KEY_SYMS = {"Down": "Down", "Up": "Up", "Right": "Right", "Esc": "Escape", "Space": "space"}

    def __init__(self, zuv, screen, extra_env=None):
        from Xlib import X, display
        from Xlib.ext import damage, xtest

        self.X, self.xtest, self.damage = X, xtest, damage
        number_read, number_write = os.pipe()
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(number_write), "-screen", "0", f"{screen}x24", "-nolisten", "tcp"],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, pass_fds=[number_write])
        os.close(number_write)
        with os.fdopen(number_read) as numbers:
            number = numbers.readline().strip()
        if not number:
            raise RuntimeError("Xvfb did not start")
        self.display_name = f":{number}"
        self.display = display.Display(self.display_name)
        # Windows come and go while SDL probes the display: a request about
        # one already gone is no fault of the viewer's.
        self.display.set_error_handler(lambda *_: None)
        self.display.damage_query_version()
        root = self.display.screen().root
        root.change_attributes(event_mask=X.SubstructureNotifyMask)
        # Damage on the root window reports every drawing into any window on
        # the screen: on this private server, only the viewer draws.
        root.damage_create(self.damage.DamageReportNonEmpty)
        self.display.sync()
        env = base_environment("window")
        env.update(extra_env or {})
        env["DISPLAY"] = self.display_name
        self.started = time.monotonic()
        self.process = subprocess.Popen([zuv], cwd=os.path.join(ROOT, "issue"), env=env,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.pid = self.process.pid
        self.window = None
        self.first_frame_ms = None
        self._wait_first_frame()

    def _wait_first_frame(self):
        """The first drawing while a window is mapped: SDL maps and drops a
        probing window of its own before it opens the viewer's."""
        X = self.X
        mapped = set()
        deadline = time.monotonic() + 10
        while self.first_frame_ms is None and time.monotonic() < deadline:
            if not self.display.pending_events():
                select.select([self.display.fileno()], [], [], 0.05)
                continue
            event = self.display.next_event()
            if event.type == X.MapNotify:
                mapped.add(event.window.id)
                self.window = event.window
            elif event.type in (X.UnmapNotify, X.DestroyNotify):
                mapped.discard(event.window.id)
            elif self._is_damage(event):
                self.display.damage_subtract(event.damage, 0, 0)
                if mapped:
                    self.first_frame_ms = 1000 * (time.monotonic() - self.started)
        if self.first_frame_ms is None:
            raise RuntimeError("the viewer showed no window")

    @staticmethod
    def _is_damage(event):
        return type(event).__name__ == "DamageNotify"

    def service(self):
        while self.display.pending_events():
            event = self.display.next_event()
            if self._is_damage(event):
                self.display.damage_subtract(event.damage, 0, 0)

    def _keycode(self, key):
        from Xlib import XK
        return self.display.keysym_to_keycode(XK.string_to_keysym(self.KEY_SYMS.get(key, key)))

    def send(self, key):
        X = self.X
        self.service()
        self.window.set_input_focus(X.RevertToParent, X.CurrentTime)
        code = self._keycode(key)
        sent = time.monotonic()
        self.xtest.fake_input(self.display, X.KeyPress, code)
        self.xtest.fake_input(self.display, X.KeyRelease, code)
        self.display.sync()
        return sent

    def shown_after(self, sent, timeout):
        deadline = sent + timeout
        while time.monotonic() < deadline:
            while self.display.pending_events():
                event = self.display.next_event()
                if self._is_damage(event):
                    self.display.damage_subtract(event.damage, 0, 0)
                    return time.monotonic()
            select.select([self.display.fileno()], [], [], 0.005)
        return None

    def peak_mib(self):
        return peak_memory_mib(self.pid)

    def end(self):
        self.send("Esc")
        time.sleep(8)  # the exit sequence (about 6.6 s), then the end screen held
        self.send("Space")
        try:
            status = self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            status = self.process.wait()
        self.display.close()
        self.xvfb.terminate()
        self.xvfb.wait()
        return status


class PageRun:
    """Headless Chromium driven by bench/web_page.js --driven; the CPU is the
    browser's, every process of it (the page's renderer, the compositor,
    the audio service and the rest)."""

    def __init__(self, page_path):
        self.driver = subprocess.Popen(
            ["node", os.path.join(ROOT, "bench/web_page.js"), "--driven", page_path],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, bufsize=1)
        self.pid = int(self._answer("browser"))
        self.first_frame_ms = float("nan")

    def _answer(self, word):
        line = self.driver.stdout.readline().split()
        if not line or line[0] != word:
            raise RuntimeError(f"web_page.js answered {line} where it should say {word}")
        return line[1] if len(line) > 1 else ""

    def _command(self, line, word):
        self.driver.stdin.write(line + "\n")
        return self._answer(word)

    def open(self):
        """The page loaded, started with a key; until then the tab is blank."""
        self.first_frame_ms = float(self._command("open", "shown"))

    def send(self, key):
        sent = time.monotonic()
        self._command(f"key {key}", "ok")
        return sent

    def play_tone(self):
        """The blank tab plays a tone as the page plays its music."""
        self._command("tone", "playing")

    def stop_tone(self):
        self._command("silence", "silent")

    def audio_latency_ms(self):
        """The page's own estimate of its sound's lag: its AudioContext's
        latencies and what its worklet holds."""
        return float(self._command("latency", "latency"))

    def service(self):
        pass

    def peak_mib(self):
        return float("nan")

    def end(self):
        status = self._command("end", "ended")
        self.driver.stdin.close()
        self.driver.wait(timeout=20)
        return int(status) if status.isdigit() else float("nan")


def type_word(run, word):
    for letter in word:
        run.send(letter)
        time.sleep(0.15)


def keys_action(run, keys):
    def action():
        run.send(keys.next())
        return 0.05
    return action


def take_usage(figures, what, measured):
    """`measured` (a Usage) into the figures as `what`_cpu, `what`_wakeups
    and `what`_busiest."""
    figures[f"{what}_cpu"] = measured.cpu()
    figures[f"{what}_wakeups"] = measured.wakeups()
    figures[f"{what}_busiest"] = measured.busiest()
    figures[f"{what}_costliest"] = measured.costliest()


def measure(run, seconds):
    """One reading session, from the viewer's start: its figures by name."""
    figures = {"first_frame_ms": run.first_frame_ms}
    time.sleep(START_S)
    for _ in range(2):
        run.send("Right")
        time.sleep(SWITCH_S)
    # Latency and bytes: one-line scrolls in section 3.
    keys, latencies_ms, scroll_bytes = Keys(), [], []
    measures_output = hasattr(run, "output_bytes")
    for _ in range(LATENCY_KEYS if hasattr(run, "shown_after") else 0):
        run.service()
        sent = run.send(keys.next())
        shown = run.shown_after(sent, LATENCY_GAP_S)
        if shown is not None:
            latencies_ms.append(1000 * (shown - sent))
        time.sleep(max(0.0, sent + LATENCY_GAP_S - time.monotonic()))
        if measures_output:
            scroll_bytes.append(run.output_bytes(sent, sent + LATENCY_GAP_S))
    if latencies_ms:
        figures["latency_median_ms"] = statistics.median(latencies_ms)
        figures["latency_p95_ms"] = percentile(latencies_ms, 0.95)
    if scroll_bytes:
        figures["bytes_per_scroll"] = statistics.mean(scroll_bytes)
    take_usage(figures, "idle", usage(run, seconds))
    if isinstance(run, WindowRun):
        figures["idle_recvmsg"] = failed_recvmsg_per_second(run.pid, RECVMSG_S)
    take_usage(figures, "keys", usage(run, seconds, keys_action(run, keys)))
    switched = run.send("Right")
    time.sleep(SWITCH_S)
    if measures_output:
        figures["bytes_per_switch"] = run.output_bytes(switched)
    type_word(run, "quilt")
    time.sleep(1.0)
    take_usage(figures, "raster", usage(run, seconds))
    figures["peak_mib"] = run.peak_mib()
    if isinstance(run, PageRun):
        figures["audio_latency_ms"] = run.audio_latency_ms()
    figures["status"] = run.end()
    return figures


def measure_page(page_path, seconds):
    """A blank tab playing a tone first, then the page, in one browser."""
    run = PageRun(page_path)
    time.sleep(1.0)  # the browser's start settled
    # What the browser pays for a page that only plays sound as the page
    # plays its music (an AudioWorklet fed a block at a time by messages, at
    # the page's rate and block size) and takes the same keys, sent the same
    # way: the page's own cost is what it pays beyond. A blank tab has no
    # raster bar: its idle stands beside the page's bar.
    run.play_tone()
    blank = {}
    take_usage(blank, "idle", usage(run, seconds))
    take_usage(blank, "keys", usage(run, seconds, keys_action(run, Keys())))
    for key in ("cpu", "wakeups", "busiest", "costliest"):
        blank[f"raster_{key}"] = blank[f"idle_{key}"]
    run.stop_tone()
    run.open()
    return {"page (headless Chromium)": measure(run, seconds), BLANK_TAB: blank}


def yardstick_percent(fm_bench):
    """Nuked OPL3 making the tune back to back: zuv-bench-fm's CPU per second
    of sound, as percent of one core."""
    output = subprocess.run([fm_bench], check=True, capture_output=True, text=True).stdout
    found = re.search(r"^nuked\s+([0-9.]+) ms", output, re.MULTILINE)
    if not found:
        raise RuntimeError(f"zuv-bench-fm gave no figure for nuked:\n{output}")
    return float(found.group(1)) / 10


def front_ends(args):
    """The measured front ends in their first round's order: each a name and
    a function measuring one session, which gives figures by column name.
    The window opens at the largest whole multiple that fits the screen: 1x
    on Xvfb's 1280x1024 screen, 2x on a 1920x1080 one, in either shape
    (720x540 and 1440x1080 at 4:3, 720x400 and 1440x800 at 1:1)."""
    def session(name, start):
        return name, lambda: {name: measure(start(), args.seconds)}
    def window(aspect, scale, screen):
        return session(f"window {scale}x {aspect} (Xvfb {screen})",
                       lambda: WindowRun(args.zuv, screen, {"ZUV_ASPECT": aspect}))
    runs = [
        session("terminal 24-bit", lambda: TerminalRun(args.zuv, "24bit")),
        session("terminal 256", lambda: TerminalRun(args.zuv, "256")),
        window("4:3", 1, "1280x1024"),
        window("4:3", 2, "1920x1080"),
        window("1:1", 1, "1280x1024"),
        window("1:1", 2, "1920x1080"),
    ]
    if args.page:
        runs.append(("page", lambda: measure_page(args.page, args.seconds)))
    return runs


CPU_ROWS = [("CPU, idle reading (% of one core)", "idle_cpu"),
            ("CPU, raster bar on", "raster_cpu"),
            ("CPU, 20 keys a second", "keys_cpu")]
OTHER_ROWS = [
    ("key → first output (terminal byte, window present), median (ms)", "latency_median_ms", "{:.1f}"),
    ("the same, 95th percentile (ms)", "latency_p95_ms", "{:.1f}"),
    ("terminal bytes per one-line scroll", "bytes_per_scroll", "{:,.0f}"),
    ("terminal bytes per section switch (two fades, the slide, the page)", "bytes_per_switch", "{:,.0f}"),
]
WAKEUP_ROWS = [
    ("wake-ups a second, idle (every thread)", "idle_wakeups", "{:.0f}"),
    ("wake-ups a second, raster bar on", "raster_wakeups", "{:.0f}"),
    ("wake-ups a second, 20 keys a second", "keys_wakeups", "{:.0f}"),
    ("failed recvmsg a second, idle (the window's X event pump)", "idle_recvmsg", "{:.0f}"),
]
# The busiest threads, in the last round: text, not a median.
BY_THREAD_ROWS = [("idle wake-ups a second by thread, the busiest three", "idle_busiest"),
                  ("idle CPU by thread, the costliest four (% of one core)", "idle_costliest"),
                  ("CPU with keys by thread, the costliest four", "keys_costliest")]
LATE_ROWS = [
    ("peak memory (MiB)", "peak_mib", "{:.1f}"),
    ("start → first frame (window: process start; page: start key) (ms)", "first_frame_ms", "{:.1f}"),
    ("the page's own estimate of its sound's lag (ms)", "audio_latency_ms", "{:.1f}"),
    ("exit status", "status", "{:.0f}"),
]

# The goals by row; CPU as ratios to the yardstick, the page's less the
# blank tab that plays a tone.
GOALS = {
    "latency_median_ms": "terminal ≤ 1 ms, window ≤ 8 ms",
    "latency_p95_ms": "window ≤ 16 ms",
    "bytes_per_scroll": "≤ 400",
    "idle_cpu": "terminal ≤ 1.25×, window 1× ≤ 1.3×, page less the blank tab ≤ 1.6×",
    "raster_cpu": "terminal ≤ 1.4×, window 1× ≤ 1.8×, page less the blank tab ≤ 2.2×",
    "keys_cpu": "terminal ≤ 1.4×, window 1× ≤ 2×, page less the blank tab ≤ 3×",
    "idle_wakeups": "terminal ≤ 90, window ≤ 160",
    "peak_mib": "window ≤ 25 MB",
    "first_frame_ms": "window ≤ 30 ms, page ≤ 300 ms",
}
CPU_LIMITS = {"idle_cpu": (1.25, 1.3, 1.6), "raster_cpu": (1.4, 1.8, 2.2),
              "keys_cpu": (1.4, 2.0, 3.0)}  # terminal, window 1x, the page less the blank tab
WAKEUP_LIMITS = {"terminal": 90, "window": 160}  # idle, every thread
LATENCY_LIMITS = {"terminal": (1.0, None), "window": (8.0, 16.0)}  # median, 95th percentile


def median(values):
    values = [v for v in values if v == v]
    return statistics.median(values) if values else float("nan")


class Results:
    """Each round's yardstick and each round's figures by column."""

    def __init__(self):
        self.yardsticks, self.rounds = [], []

    def add_round(self, yardstick, figures):
        self.yardsticks.append(yardstick)
        self.rounds.append(figures)

    def columns(self):
        names = []
        for figures in self.rounds:
            names += [name for name in figures if name not in names]
        return sorted(names, key=lambda n: (n.startswith("blank"), n.startswith("page"), n.startswith("window"), n))

    def figure(self, column, key):
        return median(r[column].get(key, float("nan")) for r in self.rounds if column in r)

    def last(self, column, key):
        return next((r[column][key] for r in reversed(self.rounds) if column in r and key in r[column]), "–")

    def ratio(self, column, key, less=None):
        """Median of each round's figure (less the same figure of the column
        `less` in that round) over that round's yardstick."""
        return median((r[column].get(key, float("nan")) - (r[less][key] if less else 0)) / y
                      for y, r in zip(self.yardsticks, self.rounds)
                      if column in r and (less is None or less in r))

    def goal_checks(self):
        """(what, figure, limit, unit) for every goal of the CPU, the
        wake-ups and the latency."""
        checks = []
        for key, (terminal, window, page) in CPU_LIMITS.items():
            for column in self.columns():
                if column.startswith("terminal"):
                    checks.append((f"{column}, {key}", self.ratio(column, key), terminal, "×"))
                elif column.startswith("window 1x"):
                    checks.append((f"{column}, {key}", self.ratio(column, key), window, "×"))
                elif column.startswith("page"):
                    checks.append((f"{column} less the {BLANK_TAB}, {key}",
                                   self.ratio(column, key, BLANK_TAB), page, "×"))
        for column in self.columns():
            kind = column.split()[0]
            if kind in WAKEUP_LIMITS:
                checks.append((f"{column}, idle wake-ups a second", self.figure(column, "idle_wakeups"),
                               WAKEUP_LIMITS[kind], ""))
            if kind in LATENCY_LIMITS:
                most_median, most_p95 = LATENCY_LIMITS[kind]
                checks.append((f"{column}, key latency median", self.figure(column, "latency_median_ms"),
                               most_median, " ms"))
                if most_p95:
                    checks.append((f"{column}, key latency 95th percentile",
                                   self.figure(column, "latency_p95_ms"), most_p95, " ms"))
        return checks


def sound_lag(fm_bench):
    """zuv-bench-fm --ring's table: the sound's lag behind the picture on
    simulated devices and on SDL's (as the viewer runs here: the disk
    driver, writing to /dev/null)."""
    env = dict(os.environ, SDL_AUDIODRIVER="disk", SDL_DISKAUDIOFILE="/dev/null")
    ring = subprocess.run([fm_bench, "--ring"], capture_output=True, text=True, env=env)
    return ring.stdout.rstrip("\n")


def print_table(results, args):
    names = results.columns()
    yardstick = median(results.yardsticks)
    rows = []

    def figure_rows(specs):
        for label, key, form in specs:
            rows.append((label, key, [form.format(v) if v == v else "–" for v in
                                      (results.figure(n, key) for n in names)]))

    figure_rows(OTHER_ROWS)
    for label, key in CPU_ROWS:
        cells = []
        for name in names:
            value, ratio = results.figure(name, key), results.ratio(name, key)
            cells.append("–" if value != value else f"{value:.2f} ({ratio:.2f}×)")
        rows.append((label, key, cells))
    if BLANK_TAB in names:
        page = next((n for n in names if n.startswith("page")), None)
        for label, key in CPU_ROWS:
            cells = []
            for name in names:
                ratio = results.ratio(name, key, BLANK_TAB) if name == page else float("nan")
                cells.append("–" if ratio != ratio else f"{ratio:.2f}×")
            rows.append((f"{label}, less the blank tab, × the yardstick", key, cells))
    figure_rows(WAKEUP_ROWS)
    for label, key in BY_THREAD_ROWS:
        rows.append((label, key, [results.last(n, key) for n in names]))
    figure_rows(LATE_ROWS)
    heading = (f"yardstick {yardstick:.2f} % (Nuked OPL3 back to back, zuv-bench-fm, "
               f"median of {len(results.yardsticks)})")
    if args.markdown:
        print(f"| measure · {heading} | " + " | ".join(names) + " | goal |")
        print("|---|" + "---|" * (len(names) + 1))
        for label, key, cells in rows:
            print(f"| {label} | " + " | ".join(cells) + f" | {GOALS.get(key, '')} |")
    else:
        print(f"{len(results.rounds)} rounds of {args.seconds:g} s; {heading}; "
              "CPU in % of one core (ratio to the yardstick)")
        width = max(len(text) for text in names + [c for _, _, cells in rows for c in cells]) + 2
        label_width = max(len(label) for label, _, _ in rows)
        print(f"{'measure':{label_width}}" + "".join(f"{n:>{width}}" for n in names))
        for label, _, cells in rows:
            print(f"{label:{label_width}}" + "".join(f"{c:>{width}}" for c in cells))
    print()
    for what, value, limit, unit in results.goal_checks():
        verdict = "met" if value <= limit else ("missed" if value == value else "not measured")
        print(f"goal {what}: {value:.2f}{unit} (≤ {limit:g}{unit}) {verdict}")
    if args.lag:
        print()
        print("The sound's lag behind the picture, ms (zuv-bench-fm --ring; goal: median ≤ 45 ms on the "
              "simulated exact device with each frame held, no silence inserted by a device 0.5 % off):")
        print(args.lag if not args.markdown else "\n".join("    " + line for line in args.lag.split("\n")))


def parse_cores(text):
    if text == "all":
        return None
    if text == "last3":
        return sorted(os.sched_getaffinity(0))[-3:]
    cores = set()
    for part in text.split(","):
        low, _, high = part.partition("-")
        cores.update(range(int(low), int(high or low) + 1))
    return sorted(cores)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--zuv", default=os.path.join(ROOT, "build/bench/src/tools/zuv/zuv"))
    parser.add_argument("--fm-bench", default=os.path.join(ROOT, "build/bench/bench/zuv-bench-fm"),
                        help="zuv-bench-fm, the yardstick")
    parser.add_argument("--page", default=os.path.join(ROOT, "build/web/zuv-05.html"),
                        help="the web page (scripts/web builds it); none: no page column")
    parser.add_argument("--seconds", type=float, default=8.0, help="length of each CPU measurement")
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--cores", default="last3",
                        help="cores every process runs on: a list as 0-2,5, last3 (the last three "
                        "this process may use) or all (not pinned)")
    parser.add_argument("--only", help="the front ends whose names hold one of these words (a comma list: "
                        "terminal,page), and the yardstick; the word sound adds the sound's lag, "
                        "measured otherwise only when --only is not given")
    parser.add_argument("--markdown", action="store_true", help="print the table as Markdown")
    args = parser.parse_args()
    for tool in ("zuv", "fm_bench"):
        setattr(args, tool, os.path.abspath(getattr(args, tool)))
        if not os.access(getattr(args, tool), os.X_OK):
            sys.exit(f"reader_cost: no {getattr(args, tool)} (scripts/bench builds it)")
    if args.page == "none":
        args.page = None
    elif not os.path.exists(args.page):
        print(f"reader_cost: no page at {args.page} (scripts/web builds it): no page column", file=sys.stderr)
        args.page = None
    else:
        args.page = os.path.abspath(args.page)
    cores = parse_cores(args.cores)
    if cores:
        os.sched_setaffinity(0, cores)  # every process started from here inherits it
    print(f"pinned to cores {','.join(map(str, cores))}" if cores else "not pinned", file=sys.stderr)

    started = time.monotonic()
    sessions = [("yardstick", None)] + [
        (name, session) for name, session in front_ends(args)
        if not args.only or any(word in name for word in args.only.split(","))]
    if len(sessions) == 1:
        sys.exit(f"reader_cost: no front end is named by {args.only}")
    results = Results()
    for round_number in range(args.rounds):
        # Each round starts one further along the list, so every front end
        # (and the yardstick) takes each place in turn.
        shift = round_number % len(sessions)
        order = sessions[shift:] + sessions[:shift]
        print(f"round {round_number + 1} of {args.rounds}: " + ", ".join(n for n, _ in order), file=sys.stderr)
        yardstick, figures = float("nan"), {}
        for name, session in order:
            session_started = time.monotonic()
            if session is None:
                yardstick = yardstick_percent(args.fm_bench)
            else:
                figures.update(session())
            print(f"  {name}: {time.monotonic() - session_started:.0f} s", file=sys.stderr)
        results.add_round(yardstick, figures)
    args.lag = sound_lag(args.fm_bench) if not args.only or "sound" in args.only.split(",") else ""
    print(f"measured in {time.monotonic() - started:.0f} s", file=sys.stderr)
    print_table(results, args)


if __name__ == "__main__":
    signal.signal(signal.SIGINT, signal.SIG_DFL)
    main()
