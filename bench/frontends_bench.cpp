// What the interactive front ends cost a reader: host CPU per second of idle
// reading (the machine polling the keyboard, nothing changing on screen),
// and the terminal bytes written per scroll step and per fade step.
//
//   zuv-bench-frontends [--benchmark_filter=...]
#include <benchmark/benchmark.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <ctime>
#include <string>
#include <thread>

#include "frontends/terminal/screen_painter.h"
#include "frontends/terminal/terminal_front_end.h"
#include "frontends/window/window_front_end.h"
#include "pc/machine.h"
#include "pc/vga_timing.h"
#include "test_frames.h"

namespace {

using frontends::testing::blankFrame;
using frontends::testing::putText;

std::int64_t threadCpuNs() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * pc::kNsPerSecond + ts.tv_nsec;
}

// A reading screen: a header picture of mixed colours over rows 1-8 and
// article text in colour 14 below.
pc::Frame readingScreen(int first_line) {
  pc::Frame frame = blankFrame();
  for (int row = 0; row < 8; ++row) {
    for (int column = 0; column < 80; ++column) {
      const std::uint8_t glyph = static_cast<std::uint8_t>(0xB0 + (row * 3 + column) % 4);
      putText(frame, row, column, std::string(1, static_cast<char>(glyph)),
              static_cast<std::uint8_t>(1 + (row + column / 10) % 15));
    }
  }
  for (int row = 8; row < 25; ++row) {
    const int line = first_line + row - 8;
    std::string text = "Line " + std::to_string(line) + ": the quick brown fox jumps over the lazy dog";
    text.resize(static_cast<std::size_t>(40 + line * 7 % 39), ' ');
    putText(frame, row, 0, text, 0x0E);
  }
  return frame;
}

void terminalBytesPerScrollStep(benchmark::State& state) {
  frontends::terminal::ScreenPainter painter(frontends::terminal::ColourMode::trueColour);
  std::string bytes;
  painter.paint(readingScreen(1), bytes);
  std::int64_t total = 0, steps = 0;
  int line = 1;
  for (auto _ : state) {
    bytes.clear();
    painter.paint(readingScreen(++line), bytes);
    total += static_cast<std::int64_t>(bytes.size());
    ++steps;
  }
  state.counters["bytes_per_step"] = static_cast<double>(total) / static_cast<double>(steps);
}
BENCHMARK(terminalBytesPerScrollStep);

// The text fades in: register 62 steps from black to its colour, one step
// per vertical retrace.
void terminalBytesPerFadeStep(benchmark::State& state) {
  frontends::terminal::ScreenPainter painter(frontends::terminal::ColourMode::trueColour);
  pc::Frame frame = readingScreen(1);
  std::string bytes;
  painter.paint(frame, bytes);
  std::int64_t total = 0, steps = 0;
  int level = 0;
  for (auto _ : state) {
    level = (level + 1) % 64;
    frame.dac_at_start[62] = frontends::testing::dacColour(level, level, level / 3);
    bytes.clear();
    painter.paint(frame, bytes);
    total += static_cast<std::int64_t>(bytes.size());
    ++steps;
  }
  state.counters["bytes_per_step"] = static_cast<double>(total) / static_cast<double>(steps);
}
BENCHMARK(terminalBytesPerFadeStep);

// Idle reading on a machine at real time: the program polls the keyboard
// for two seconds of emulated time while the screen stays as it is.
void idleReading(benchmark::State& state, pc::FrontEnd& front_end) {
  for (auto _ : state) {
    pc::Machine machine(pc::MachineConfig{}, front_end);
    const std::string text = "idle reading";
    for (std::size_t i = 0; i < text.size(); ++i) {
      const std::uint8_t cell[2] = {static_cast<std::uint8_t>(text[i]), 0x0E};
      machine.writeVideo(static_cast<int>(i * 2), cell);
    }
    const pc::EmulatedTime end = machine.now() + 2 * pc::kNsPerSecond;
    const std::int64_t cpu_start = threadCpuNs();
    while (machine.now() < end) machine.keyAvailable();
    const double cpu_ms = static_cast<double>(threadCpuNs() - cpu_start) / 1e6;
    state.counters["cpu_ms_per_s"] = cpu_ms / 2.0;
  }
}

void terminalIdleReading(benchmark::State& state) {
  int master = -1, slave = -1;
  winsize size{25, 80, 0, 0};
  if (openpty(&master, &slave, nullptr, nullptr, &size) != 0) {
    state.SkipWithError("no pseudo-terminal");
    return;
  }
  // The terminal emulator's side: take what is written, as a terminal would.
  std::atomic<bool> done = false;
  std::thread reader([&] {
    char buffer[4096];
    while (!done) {
      pollfd fd{master, POLLIN, 0};
      if (poll(&fd, 1, 20) > 0 && read(master, buffer, sizeof buffer) <= 0) break;
    }
  });
  std::string error;
  auto front_end = frontends::terminal::TerminalFrontEnd::open(slave, slave, {}, &error);
  if (front_end) {
    idleReading(state, *front_end);
  } else {
    state.SkipWithError(error.c_str());
  }
  front_end.reset();
  done = true;
  reader.join();
  close(slave);
  close(master);
}
BENCHMARK(terminalIdleReading)->Iterations(1)->Unit(benchmark::kMillisecond);

// Under SDL's offscreen driver unless a display is set.
void windowIdleReading(benchmark::State& state) {
  if (std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
  }
  std::string error;
  auto front_end = frontends::window::WindowFrontEnd::open({}, &error);
  if (!front_end) {
    state.SkipWithError(error.c_str());
    return;
  }
  idleReading(state, *front_end);
}
BENCHMARK(windowIdleReading)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
