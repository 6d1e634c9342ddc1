// zuv-bench-program [ISSUE_DIR]: runs the viewer on a headless machine over
// scripted scenarios and reports what a user feels, as host CPU time per
// second of emulated time: reading idle, with the raster bar on, during
// section slides; and the time from the program's start to its first frame,
// and the process's peak memory. Run in the directory (default: the
// current one).
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>
#include <variant>

#include "driver/program.h"
#include "frontends/headless/capture_script.h"
#include "frontends/headless/headless.h"
#include "pc/machine.h"

namespace {

double cpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Host CPU seconds spent between emulated times `from` and `to` of a run of
// `script`.
double cpuBetween(const std::filesystem::path& dir, const std::string& script_text, double from, double to,
                  bool sound) {
  auto script = std::get<frontends::CaptureScript>(frontends::parseCaptureScript(script_text));
  frontends::HeadlessFrontEnd front_end(std::move(script), false);
  double start_cpu = 0, end_cpu = 0;
  front_end.setFrameObserver([&](const pc::Frame& frame) {
    const double t = static_cast<double>(frame.start.ns) * 1e-9;
    if (start_cpu == 0 && t >= from) start_cpu = cpuSeconds();
    if (end_cpu == 0 && t >= to) end_cpu = cpuSeconds();
  });
  pc::MachineConfig config;
  config.current_directory = dir;
  config.sound = sound;
  pc::Machine machine(config, front_end);
  driver::runProgram(machine, {});
  return (end_cpu - start_cpu) / (to - from);
}

// Emulated seconds from program start to the end of the intro (the mode set
// that clears the title screen) and to section 1's text at full brightness.
struct StartUpTimes {
  double intro_end = 0;
  double first_page = 0;
};

StartUpTimes startUpTimes(const std::filesystem::path& dir) {
  auto script = std::get<frontends::CaptureScript>(frontends::parseCaptureScript("until 20\n"));
  frontends::HeadlessFrontEnd front_end(std::move(script), false);
  StartUpTimes times;
  bool title_shown = false;
  front_end.setFrameObserver([&](const pc::Frame& frame) {
    const double end = static_cast<double>(frame.start.ns) * 1e-9 + 1.0 / 70.086;
    const bool title = frame.text[static_cast<std::size_t>((19 * 80 + 3) * 2)] == 'N';
    if (title) title_shown = true;
    if (title_shown && !title && times.intro_end == 0) times.intro_end = end;
    const pc::DacColour text = frame.dacAtEnd()[62];
    if (times.intro_end > 0 && times.first_page == 0 && text.red.value == 62 && text.blue.value == 62) {
      times.first_page = end;
    }
  });
  pc::MachineConfig config;
  config.current_directory = dir;
  pc::Machine machine(config, front_end);
  driver::runProgram(machine, {});
  return times;
}

double secondsToFirstFrame(const std::filesystem::path& dir) {
  const auto wall_start = std::chrono::steady_clock::now();
  auto script = std::get<frontends::CaptureScript>(frontends::parseCaptureScript("until 0.02\n"));
  frontends::HeadlessFrontEnd front_end(std::move(script), false);
  double first = 0;
  front_end.setFrameObserver([&](const pc::Frame&) {
    if (first == 0) {
      first = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_start).count();
    }
  });
  pc::MachineConfig config;
  config.current_directory = dir;
  config.sound = true;
  pc::Machine machine(config, front_end);
  driver::runProgram(machine, {});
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
              1e3 * cpuBetween(dir, "until 41\n", 10, 40, true));
  std::printf("%-48s %8.2f ms\n", "host CPU per emulated second, raster bar on",
              1e3 * cpuBetween(dir, "at 9 type quilt\nuntil 41\n", 10, 40, true));
  std::printf("%-48s %8.2f ms\n", "host CPU per emulated second, section slides",
              1e3 * cpuBetween(dir, slides + "until 25\n", 10, 24, true));
  std::printf("%-48s %8.2f ms\n", "wall time from start to the first frame", 1e3 * secondsToFirstFrame(dir));
  const StartUpTimes times = startUpTimes(dir);
  std::printf("%-48s %8.2f s\n", "emulated time to the end of the intro", times.intro_end);
  std::printf("%-48s %8.2f s\n", "emulated time to section 1 faded in", times.first_page);
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("%-48s %8.1f MiB\n", "peak memory (resident)", static_cast<double>(usage.ru_maxrss) / 1024.0);
  return 0;
}
