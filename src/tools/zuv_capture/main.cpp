// zuv-capture SCRIPT [-- ARG...]: runs the viewer in the current directory on
// a headless machine, on emulated time, as fast as the host allows, with
// ARG... as its command line. Standard output and exit status are the
// viewer's; 124 when the script's `until` time stopped the run, 125 for a
// bad script or command line or an output that could not be written.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "driver/program.h"
#include "frontends/headless/capture_script.h"
#include "frontends/headless/headless.h"
#include "pc/machine.h"
#include "tools/settings.h"

namespace {

constexpr int kStatusTimedOut = 124;
constexpr int kStatusUsage = 125;

int usage(const std::string& message) {
  std::cerr << "zuv-capture: " << message << "\n"
            << "usage: zuv-capture SCRIPT [-- ARG...]\n";
  return kStatusUsage;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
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
  config.sound = script.wav_file.has_value();
  config.fm_emulator = *fm_emulator;
  frontends::HeadlessFrontEnd front_end(std::move(script), true);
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
