#!/usr/bin/python3
"""What a reader pays for the interactive viewer: the whole `zuv` process,
with its sound going to a device, on the bundled issue's real screens.

Runs the viewer in a pseudo-terminal (the terminal front end, 24-bit and 256
colours) and in a window on Xvfb (no GPU), in the monitor's 4:3 shape and
with square pixels, each at 1x and 2x, drives it with keys as a reader
would, and reports per front end:

  - key -> first output: a key written to the terminal until the first byte
    the viewer writes back; a key sent through XTest until the first damage
    of the viewer's window (its next present);
  - terminal bytes per one-line scroll in section 3 (Down and Up in turn),
    and per section switch (3 to 4: two text fades, the slide, the page);
  - host CPU of the whole process (every thread) as a percentage of one
    core, idle in section 3, with the raster bar on in section 4, and while
    keys arrive 20 times a second;
  - peak memory (VmHWM) and, for the window, start -> first frame.

The sound goes to SDL's disk audio driver writing to /dev/null, which takes
samples at the device's own pace, so the FM synthesis runs as it does for a
reader with a sound card.

  bench/reader_cost.py [--zuv PATH] [--seconds 20] [--rounds 3] [--markdown]

Needs Xvfb and python3-xlib (scripts/bench installs them).
"""

import argparse
import fcntl
import os
import pty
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

DOWN, UP, RIGHT, ESC = b"\x1b[B", b"\x1b[A", b"\x1b[C", b"\x1b"

# The viewer's emulated durations (README): start to section 1 faded in is
# 4.2 s, a section switch 1.2 s. The waits below leave room on a busy host.
START_S = 6.0
SWITCH_S = 2.0


def cpu_seconds(pid):
    """CPU time of every live thread of `pid`, to the nanosecond: the run
    time in each thread's schedstat (its utime and stime count clock ticks,
    a hundredth of a second)."""
    total_ns = 0
    for task in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{task}/schedstat") as schedstat:
                total_ns += int(schedstat.read().split()[0])
        except OSError:
            pass  # the thread ended meanwhile
    return total_ns / 1e9


def peak_memory_mib(pid):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("VmHWM:"):
                return int(line.split()[1]) / 1024
    return float("nan")


def cpu_percent(pid, seconds, action=None):
    """CPU of `pid` over `seconds` of wall time, as percent of one core;
    `action(t)` is called as often as it asks (it returns its next delay)."""
    cpu0, wall0 = cpu_seconds(pid), time.monotonic()
    end = wall0 + seconds
    while time.monotonic() < end:
        delay = action() if action else 0.1
        time.sleep(max(0.0, min(delay, end - time.monotonic())))
    return 100.0 * (cpu_seconds(pid) - cpu0) / (time.monotonic() - wall0)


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
        return DOWN if self.count % 2 else UP


class TerminalRun:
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
        os.write(self.master, key)
        return sent

    def bytes_since(self, start, end=None):
        with self.lock:
            return sum(n for t, n in self.chunks if t >= start and (end is None or t < end))

    def first_output_after(self, start):
        with self.lock:
            for t, _ in self.chunks:
                if t >= start:
                    return t
        return None

    def end(self):
        self.send(ESC)
        _, status = os.waitpid(self.pid, 0)
        os.close(self.master)
        return os.waitstatus_to_exitcode(status)


class WindowRun:
    def __init__(self, zuv, screen, aspect):
        from Xlib import X, display
        from Xlib.ext import damage, xtest

        self.X, self.xtest, self.damage = X, xtest, damage
        # The server picks a display number no other server on the machine
        # holds, and says which.
        number_read, number_write = os.pipe()
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(number_write), "-screen", "0", f"{screen}x24", "-nolisten", "tcp"],
            pass_fds=(number_write,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(number_write)
        with os.fdopen(number_read) as number:
            self.display_name = ":" + number.readline().strip()
        self.display = None
        for _ in range(100):
            try:
                self.display = display.Display(self.display_name)
                break
            except Exception:
                time.sleep(0.05)
        if self.display is None:
            raise RuntimeError("Xvfb did not start")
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
        env["DISPLAY"] = self.display_name
        env["ZUV_ASPECT"] = aspect
        self.started = time.monotonic()
        self.process = subprocess.Popen([zuv], cwd=os.path.join(ROOT, "issue"), env=env,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.pid = self.process.pid
        self.window = None
        self.first_frame_s = None
        self._wait_first_frame()

    def _wait_first_frame(self):
        """The first drawing while a window is mapped: SDL maps and drops a
        probing window of its own before it opens the viewer's."""
        X = self.X
        mapped = set()
        deadline = time.monotonic() + 10
        while self.first_frame_s is None and time.monotonic() < deadline:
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
                    self.first_frame_s = time.monotonic() - self.started
        if self.first_frame_s is None:
            raise RuntimeError("the viewer showed no window")

    @staticmethod
    def _is_damage(event):
        return type(event).__name__ == "DamageNotify"

    def drain(self):
        while self.display.pending_events():
            event = self.display.next_event()
            if self._is_damage(event):
                self.display.damage_subtract(event.damage, 0, 0)

    def _keycode(self, key):
        from Xlib import XK
        name = {DOWN: "Down", UP: "Up", RIGHT: "Right", ESC: "Escape", b" ": "space"}.get(key)
        keysym = XK.string_to_keysym(name) if name else XK.string_to_keysym(key.decode())
        return self.display.keysym_to_keycode(keysym)

    def send(self, key):
        X = self.X
        self.window.set_input_focus(X.RevertToParent, X.CurrentTime)
        code = self._keycode(key)
        sent = time.monotonic()
        self.xtest.fake_input(self.display, X.KeyPress, code)
        self.xtest.fake_input(self.display, X.KeyRelease, code)
        self.display.sync()
        return sent

    def wait_present(self, timeout):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            while self.display.pending_events():
                event = self.display.next_event()
                if self._is_damage(event):
                    self.display.damage_subtract(event.damage, 0, 0)
                    return time.monotonic()
            select.select([self.display.fileno()], [], [], 0.005)
        return None

    def end(self):
        self.send(ESC)
        time.sleep(10)  # the exit sequence, then the end screen held
        self.send(b" ")
        try:
            status = self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            status = self.process.wait()
        self.display.close()
        self.xvfb.terminate()
        self.xvfb.wait()
        return status


def type_word(run, word):
    for letter in word:
        run.send(letter.encode())
        time.sleep(0.15)


def measure(run, seconds, window):
    """One reading session; the run is in section 1 after START_S."""
    figures = {}
    time.sleep(START_S)
    for _ in range(2):
        run.send(RIGHT)
        time.sleep(SWITCH_S)
    # Latency and bytes: 50 one-line scrolls in section 3, 0.3 s apart.
    keys, latencies_ms, scroll_bytes = Keys(), [], []
    for _ in range(50):
        if window:
            run.drain()
        sent = run.send(keys.next())
        if window:
            shown = run.wait_present(0.3)
        else:
            time.sleep(0.3)
            shown = run.first_output_after(sent)
            scroll_bytes.append(run.bytes_since(sent, sent + 0.3))
        if shown is not None:
            latencies_ms.append(1000 * (shown - sent))
        time.sleep(max(0.0, sent + 0.3 - time.monotonic()))
    figures["latency_median_ms"] = statistics.median(latencies_ms) if latencies_ms else float("nan")
    figures["latency_p95_ms"] = percentile(latencies_ms, 0.95) if latencies_ms else float("nan")
    figures["presented_keys"] = len(latencies_ms)
    if scroll_bytes:
        figures["bytes_per_scroll"] = statistics.mean(scroll_bytes)
    figures["idle_cpu"] = cpu_percent(run.pid, seconds, (lambda: (run.drain(), 0.1)[1]) if window else None)

    def key_action():
        run.send(keys.next())
        if window:
            run.drain()
        return 0.05
    figures["keys_cpu"] = cpu_percent(run.pid, seconds, key_action)
    switched = run.send(RIGHT)
    time.sleep(SWITCH_S)
    if not window:
        figures["bytes_per_switch"] = run.bytes_since(switched)
    type_word(run, "quilt")
    time.sleep(1.0)
    figures["raster_cpu"] = cpu_percent(run.pid, seconds, (lambda: (run.drain(), 0.1)[1]) if window else None)
    figures["peak_mib"] = peak_memory_mib(run.pid)
    figures["status"] = run.end()
    return figures


def median_of(rounds, key):
    values = [r[key] for r in rounds if key in r]
    return statistics.median(values) if values else float("nan")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--zuv", default=os.path.join(ROOT, "build/bench/src/tools/zuv/zuv"))
    parser.add_argument("--seconds", type=float, default=20.0, help="length of each CPU measurement")
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--markdown", action="store_true", help="print the table as Markdown")
    args = parser.parse_args()
    args.zuv = os.path.abspath(args.zuv)
    if not os.access(args.zuv, os.X_OK):
        sys.exit(f"reader_cost: no viewer at {args.zuv} (build it: see the README's measured figures)")

    # The window opens at the largest whole multiple that fits the screen:
    # 1x on Xvfb's default 1280x1024 screen, 2x on a 1920x1080 one, in
    # either shape (720x540 and 1440x1080 at 4:3, 720x400 and 1440x800 at 1:1).
    windows = {f"window {aspect} {scale}x (Xvfb {screen})": (screen, aspect)
               for aspect in ("4:3", "1:1") for scale, screen in ((1, "1280x1024"), (2, "1920x1080"))}
    results = {"terminal 24-bit": [], "terminal 256": []}
    results.update({name: [] for name in windows})
    for round_number in range(args.rounds):
        print(f"round {round_number + 1} of {args.rounds}", file=sys.stderr)
        results["terminal 24-bit"].append(measure(TerminalRun(args.zuv, "24bit"), args.seconds, False))
        results["terminal 256"].append(measure(TerminalRun(args.zuv, "256"), args.seconds, False))
        for name, (screen, aspect) in windows.items():
            window = WindowRun(args.zuv, screen, aspect)
            first_frame_s = window.first_frame_s
            figures = measure(window, args.seconds, True)
            figures["first_frame_ms"] = 1000 * first_frame_s if first_frame_s is not None else float("nan")
            results[name].append(figures)
        print(f"round {round_number + 1}: {dict((name, rounds[-1]) for name, rounds in results.items())}",
              file=sys.stderr)

    rows = [
        ("key → first output, median (ms)", "latency_median_ms", "{:.1f}"),
        ("key → first output, p95 (ms)", "latency_p95_ms", "{:.1f}"),
        ("bytes per one-line scroll", "bytes_per_scroll", "{:.0f}"),
        ("bytes per section switch", "bytes_per_switch", "{:.0f}"),
        ("CPU idle (% of a core)", "idle_cpu", "{:.2f}"),
        ("CPU raster bar on (%)", "raster_cpu", "{:.2f}"),
        ("CPU 20 keys a second (%)", "keys_cpu", "{:.2f}"),
        ("peak memory (MiB)", "peak_mib", "{:.1f}"),
        ("start → first frame (ms)", "first_frame_ms", "{:.1f}"),
        ("exit status", "status", "{:.0f}"),
    ]
    names = list(results)
    if args.markdown:
        print("| measure | " + " | ".join(names) + " |")
        print("|---|" + "---|" * len(names))
    else:
        print(f"{'measure':36}" + "".join(f"{n:>32}" for n in names))
    for label, key, form in rows:
        cells = []
        for name in names:
            value = median_of(results[name], key)
            cells.append("–" if value != value else form.format(value))
        if args.markdown:
            print(f"| {label} | " + " | ".join(cells) + " |")
        else:
            print(f"{label:36}" + "".join(f"{c:>32}" for c in cells))


if __name__ == "__main__":
    signal.signal(signal.SIGINT, signal.SIG_DFL)
    main()
