// zuv-bench-video [ISSUE_DIR]: records a reading of the whole issue (the
// intro, every section, the raster bar, the exit: about 34 s of emulated
// time) in each video format and reports the recording speed as emulated
// seconds per host CPU second, beside the same run with no video. Run in the
// issue's directory (default: the current one).
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <variant>

#include "driver/program.h"
#include "frontends/headless/capture_script.h"
#include "frontends/headless/headless.h"
#include "frontends/headless/video_recorder.h"
#include "frontends/places/reading_runs.h"
#include "pc/machine.h"
#include "process_cpu.h"

namespace {

constexpr const char* kReading =
    "at 6 key Right\nat 8 key Right\nat 10 key PgDn\nat 11 key Right\nat 13 type quilt\n"
    "at 15 key Right\nat 17 key Right\nat 19 key Right\nat 21 type fable\nat 23 key Right\n"
    "at 26 key Esc\nuntil 60\n";

struct Measure {
  double emulated_s;
  double cpu_s;
};

// Runs the reading in `dir`, recording it whole to `video` when given.
Measure record(const std::filesystem::path& dir, const std::string& video) {
  std::string text = kReading;
  if (!video.empty()) text += "video " + video + "\n";
  auto script = frontends::headless::parseCaptureScript(text);
  const double start = processCpuSeconds();
  std::unique_ptr<frontends::headless::VideoRecorder> recorder;
  if (!script.videos.empty())
    recorder = std::make_unique<frontends::headless::VideoRecorder>(script.videos, frontends::headless::VideoOptions{});
  pc::MachineConfig config;
  config.current_directory = dir;
  config.sound = true;
  frontends::headless::HeadlessFrontEnd front_end(std::move(script), false);
  if (recorder) front_end.recordVideo(std::move(recorder));
  pc::EmulatedTime ended_at;
  frontends::places::runReading(front_end, [&](pc::FrontEnd& shown) {
    pc::Machine machine(config, shown);
    const int status = driver::runProgram(machine, {});
    ended_at = machine.now();
    return status;
  });
  for (const std::string& error : front_end.outputErrors())
    std::fprintf(stderr, "zuv-bench-video: %s\n", error.c_str());
  return {static_cast<double>(ended_at.ns) * 1e-9, processCpuSeconds() - start};
}

}  // namespace

int main(int argc, char** argv) {
  const std::filesystem::path dir = argc > 1 ? argv[1] : ".";
  if (!std::filesystem::exists(dir / "zuv-05.txt")) {
    std::fprintf(stderr, "zuv-bench-video: no zuv-05.txt in %s\n", dir.c_str());
    return 2;
  }
  const std::filesystem::path out = std::filesystem::temp_directory_path() / "zuv-bench-video";
  std::filesystem::create_directories(out);
  std::printf("%-26s %12s %12s %18s %10s\n", "recording", "emulated s", "host CPU s", "emulated s / CPU s", "file MiB");
  for (const char* name : {"", "reading.mkv", "reading.mp4", "reading.webm"}) {
    const std::string file = *name ? (out / name).string() : std::string();
    const Measure m = record(dir, file);
    const double mib = file.empty() ? 0 : static_cast<double>(std::filesystem::file_size(file)) / (1024.0 * 1024.0);
    std::printf("%-26s %12.2f %12.2f %18.1f %10.1f\n", *name ? name : "(no video, sound on)", m.emulated_s, m.cpu_s,
                m.emulated_s / m.cpu_s, mib);
  }
  std::filesystem::remove_all(out);
  return 0;
}
