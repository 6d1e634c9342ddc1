// zuv: the viewer. Reads the issue from zuv-05.txt in the current directory
// and shows it in a window, or in the terminal where there is no display.
// The viewer reads no command-line arguments of its own; the settings of the
// machine and the front ends come from the environment (see the README).
// Exit status: 0 after the closing sequence, the DOS error number after an
// article-file error, 255 after Ctrl-Break or when the window is closed,
// 125 when a setting is wrong or no front end can be used.
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "driver/program.h"
#include "frontends/choose.h"
#include "pc/machine.h"
#include "tools/settings.h"

namespace {

constexpr int kStatusCannotStart = 125;

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  std::string error;
  const auto speed = tools::speedModelSetting(&error);
  const auto settings = frontends::readFrontEndSettings([](const char* name) { return std::getenv(name); }, &error);
  if (!speed || !settings) {
    std::cerr << "zuv: " << error << "\n";
    return kStatusCannotStart;
  }
  int status = 0;
  bool silent = false;
  {
    std::unique_ptr<pc::FrontEnd> front_end = frontends::chooseFrontEnd(*settings, &error);
    if (!front_end) {
      std::cerr << "zuv: " << error << "\n";
      return kStatusCannotStart;
    }
    pc::MachineConfig config;
    config.speed = *speed;
    // Without a sound device, the FM chip's sound is not synthesised at all.
    silent = !front_end->wantsAudio();
    config.sound = !silent;
    pc::Machine machine(config, *front_end);
    status = driver::runProgram(machine, args);
    machine.programEnded(status);
  }
  // Said once the terminal is itself again, where the reader will see it.
  if (silent) std::cerr << "zuv: no sound device; the music is silent\n";
  return status;
}
