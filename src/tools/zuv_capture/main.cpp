// zuv-capture [VIDEO OPTION...] SCRIPT [-- ARG...]: runs the viewer in the current directory on
// a headless machine, on emulated time, as fast as the host allows, with
// ARG... as its command line. Standard output and exit status are the
// viewer's; 124 when the script's `until` time stopped the run, 125 for a
// bad script or command line or an output that could not be written.
// The video options (--fps N, --scale N, --aspect 4:3) shape the script's
// video recordings.
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "driver/program.h"
#include "frontends/headless/capture_script.h"
#include "frontends/headless/headless.h"
#include "frontends/headless/video_recorder.h"
#include "pc/machine.h"
#include "tools/settings.h"

namespace {

constexpr int kStatusTimedOut = 124;
constexpr int kStatusUsage = 125;

int usage(const std::string& message) {
  std::cerr << "zuv-capture: " << message << "\n"
            << "usage: zuv-capture [--fps N] [--scale N] [--aspect 4:3] SCRIPT [-- ARG...]\n";
  return kStatusUsage;
}

// Takes the video options (--fps, --scale, --aspect) from the front of
// `args`, as `--NAME VALUE` or `--NAME=VALUE`.
std::optional<std::string> takeVideoOptions(std::vector<std::string>& args, frontends::VideoOptions& options) {
  std::size_t used = 0;
  while (used < args.size()) {
    std::string name = args[used].starts_with("--") ? args[used].substr(2) : std::string();
    std::string value;
    const std::size_t equals = name.find('=');
    if (equals != std::string::npos) {
      value = name.substr(equals + 1);
      name.resize(equals);
    }
    if (name != "fps" && name != "scale" && name != "aspect") break;
    if (equals != std::string::npos) {
      used += 1;
    } else {
      if (used + 1 >= args.size()) return "--" + name + " needs a value";
      value = args[used + 1];
      used += 2;
    }
    if (auto error = frontends::setVideoOption(name, value, options)) return error;
  }
  args.erase(args.begin(), args.begin() + static_cast<std::ptrdiff_t>(used));
  return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  frontends::VideoOptions video_options;
  video_options.show_progress = ::isatty(STDERR_FILENO) != 0;
  if (auto error = takeVideoOptions(args, video_options)) return usage(*error);
  if (args.empty()) return usage("no script given");
  const std::string script_path = args[0];
  std::vector<std::string> program_args;
  if (args.size() > 1) {
    if (args[1] != "--") return usage("unexpected argument '" + args[1] + "' (program arguments follow --)");
    program_args.assign(args.begin() + 2, args.end());
  }

  std::ifstream file(script_path, std::ios::binary);
  if (!file) return usage("cannot read script " + script_path);
  std::stringstream text;
  text << file.rdbuf();
  auto parsed = frontends::parseCaptureScript(text.str());
  if (const auto* error = std::get_if<frontends::ScriptError>(&parsed)) {
    std::cerr << script_path << ":" << error->line << ": " << error->message << "\n";
    return kStatusUsage;
  }
  frontends::CaptureScript& script = std::get<frontends::CaptureScript>(parsed);
  const std::string until_seconds = std::to_string(script.until.ns / pc::kNsPerSecond);

  std::string setting_error;
  const auto speed = tools::speedModelSetting(&setting_error);
  if (!speed) return usage(setting_error);
  const auto fm_emulator = tools::fmEmulatorSetting(&setting_error);
  if (!fm_emulator) return usage(setting_error);

  pc::MachineConfig config;
  config.speed = *speed;
  config.sound = script.wav_file.has_value() || !script.videos.empty();
  config.fm_emulator = *fm_emulator;
  // Every video file is opened before the run, so a bad name fails at once.
  std::unique_ptr<frontends::VideoRecorder> recorder;
  if (!script.videos.empty()) {
    try {
      recorder = std::make_unique<frontends::VideoRecorder>(script.videos, video_options);
    } catch (const std::exception& error) {
      std::cerr << "zuv-capture: " << error.what() << "\n";
      return kStatusUsage;
    }
  }
  frontends::HeadlessFrontEnd front_end(std::move(script), true);
  if (recorder) front_end.recordVideo(std::move(recorder));
  pc::Machine machine(config, front_end);
  const int status = driver::runProgram(machine, program_args);
  machine.programEnded(status);

  for (const std::string& error : front_end.outputErrors()) std::cerr << "zuv-capture: " << error << "\n";
  if (front_end.timedOut()) {
    std::cerr << "zuv-capture: the program was still running at " << until_seconds
              << " s of emulated time; stopped\n";
    return kStatusTimedOut;
  }
  if (!front_end.outputErrors().empty()) return kStatusUsage;
  return status;
}
