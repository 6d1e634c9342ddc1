// zuv-bench-program [ISSUE_DIR]: runs the viewer on a headless machine over
// scripted scenarios and reports what a user feels, as host CPU time per
// second of emulated time: reading idle, with the raster bar on, during
// section slides; and the time from the program's start to its first frame,
// and the process's peak memory. Run in the directory (default: the
// current one).
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <variant>

#include "driver/program.h"
#include "frontends/headless/capture_script.h"
#include "frontends/headless/headless.h"
#include "frontends/places/reading_runs.h"
#include "pc/machine.h"
#include "pc/vga_timing.h"
#include "process_cpu.h"

namespace {

// Runs the viewer headless in `dir` on `script_text`, showing every frame
// to `observer`.
void runHeadless(const std::filesystem::path& dir, const std::string& script_text, bool sound,
                 std::function<void(const pc::Frame&)> observer) {
  auto script = frontends::headless::parseCaptureScript(script_text);
  frontends::headless::HeadlessFrontEnd front_end(std::move(script), false);
  front_end.setFrameObserver(std::move(observer));
  pc::MachineConfig config;
  config.current_directory = dir;
  config.sound = sound;
  frontends::places::runReading(front_end,
                                [&config](pc::FrontEnd& shown) { return driver::runProgram(config, shown, {}); });
}

double seconds(pc::EmulatedTime t) { return static_cast<double>(t.ns) * 1e-9; }

// Host CPU seconds per emulated second between emulated times `from` and
// `to` of a run of `script`, with the sound on.
double cpuBetween(const std::filesystem::path& dir, const std::string& script, double from, double to) {
  double start_cpu = 0, end_cpu = 0;
  runHeadless(dir, script, true, [&](const pc::Frame& frame) {
    const double t = seconds(frame.start);
    if (start_cpu == 0 && t >= from) start_cpu = processCpuSeconds();
    if (end_cpu == 0 && t >= to) end_cpu = processCpuSeconds();
  });
  return (end_cpu - start_cpu) / (to - from);
}

// Emulated seconds from program start to the end of the intro (the mode set
// that clears the title screen) and to section 1's text at full brightness.
struct StartUpTimes {
  double intro_end = 0;
  double first_page = 0;
};

StartUpTimes startUpTimes(const std::filesystem::path& dir) {
  constexpr std::size_t kTitleRowN = (19 * 80 + 3) * 2;  // row 20, column 4
  constexpr std::size_t kTextColour = 62;
  StartUpTimes times;
  bool title_shown = false;
  runHeadless(dir, "until 20\n", false, [&](const pc::Frame& frame) {
    const double end = seconds(pc::frameStartTime(frame.number + 1));
    const bool title = frame.text[kTitleRowN] == 'N';
    if (title) title_shown = true;
    if (title_shown && !title && times.intro_end == 0) times.intro_end = end;
    const pc::DacColour text = frame.dacAtEnd()[kTextColour];
    if (times.intro_end > 0 && times.first_page == 0 && text.red.value == 62 && text.blue.value == 62) {
      times.first_page = end;
    }
  });
  return times;
}

double secondsToFirstFrame(const std::filesystem::path& dir) {
  const auto wall_start = std::chrono::steady_clock::now();
  double first = 0;
  runHeadless(dir, "until 0.02\n", true, [&](const pc::Frame&) {
    if (first == 0) first = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_start).count();
  });
  return first;
}

}  // namespace

int main(int argc, char** argv) {
  const std::filesystem::path dir = argc > 1 ? argv[1] : ".";
  if (!std::filesystem::exists(dir / "zuv-05.txt")) {
    std::fprintf(stderr, "zuv-bench-program: no zuv-05.txt in %s\n", dir.c_str());
    return 2;
  }
  std::string slides;
  for (int i = 0; i < 7; ++i) slides += "at " + std::to_string(10 + i) + " key Right\n";
  for (int i = 0; i < 7; ++i) slides += "at " + std::to_string(17 + i) + " key Left\n";

  std::printf("%-48s %10s\n", "measure", "value");
  std::printf("%-48s %8.2f ms\n", "host CPU per emulated second, reading idle",
              1e3 * cpuBetween(dir, "until 41\n", 10, 40));
  std::printf("%-48s %8.2f ms\n", "host CPU per emulated second, raster bar on",
              1e3 * cpuBetween(dir, "at 9 type quilt\nuntil 41\n", 10, 40));
  std::printf("%-48s %8.2f ms\n", "host CPU per emulated second, section slides",
              1e3 * cpuBetween(dir, slides + "until 25\n", 10, 24));
  std::printf("%-48s %8.2f ms\n", "wall time from start to the first frame", 1e3 * secondsToFirstFrame(dir));
  const StartUpTimes times = startUpTimes(dir);
  std::printf("%-48s %8.2f s\n", "emulated time to the end of the intro", times.intro_end);
  std::printf("%-48s %8.2f s\n", "emulated time to section 1 faded in", times.first_page);
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("%-48s %8.1f MiB\n", "peak memory (resident)", static_cast<double>(usage.ru_maxrss) / 1024.0);
  return 0;
}
