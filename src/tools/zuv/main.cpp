// zuv: the viewer. Reads the issue from zuv-05.txt in the current directory
// and shows it in a window, or in the terminal where there is no display.
// Its command line is the DOS program's, passed on whole, except --help or
// --version as the first argument; the settings of the machine and the front
// ends come from the environment (see the README).
// Exit status: 0 after the closing sequence, the DOS error number after an
// article-file error, 255 after Ctrl-Break or when the window is closed,
// 125 when a setting is wrong or no front end can be used; 128 + the
// signal's number when a signal other than SIGINT, SIGTERM or SIGHUP ended it.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "driver/program.h"
#include "pc/machine.h"
#include "tools/command_line.h"
#include "tools/settings.h"
#include "tools/zuv/choose.h"

namespace {

constexpr int kStatusCannotStart = 125;

constexpr std::string_view kHelp =
    "usage: zuv [ARG...]\n"
    "Shows the issue in zuv-05.txt of the current directory: in a window, or in the\n"
    "terminal where there is no display. ARG... is the DOS program's command line,\n"
    "passed on as it is (/# included); only --help or --version as the first argument\n"
    "is zuv's own. Settings come from the environment: ZUV_SPEED, ZUV_FRONTEND and\n"
    "the others the README lists.\n"
    "Exit status: 0 after the closing sequence, the DOS error number after an\n"
    "article-file error, 255 after Ctrl-Break or when the window is closed, 125 when\n"
    "a setting is wrong or no front end can be used.\n";

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string_view(argv[1]) == "--help") {
    std::fwrite(kHelp.data(), 1, kHelp.size(), stdout);
    return 0;
  }
  if (argc > 1 && std::string_view(argv[1]) == "--version") {
    tools::printVersion("zuv");
    return 0;
  }
  // The program's standard output may be a pipe its reader has closed: the
  // write then fails and the run ends as the program does, not by SIGPIPE.
  // (The terminal front end sets its own handler: there SIGPIPE only comes
  // from outside, and ends the run as a signal.)
  std::signal(SIGPIPE, SIG_IGN);
  const std::vector<std::string> args(argv + 1, argv + argc);
  std::string error;
  const auto speed = tools::speedModelSetting(&error);
  const auto fm_emulator = speed ? tools::fmEmulatorSetting(&error) : std::nullopt;
  const auto settings =
      fm_emulator ? tools::zuv::readFrontEndSettings([](const char* name) { return std::getenv(name); }, &error)
                  : std::nullopt;
  if (!settings) {
    std::cerr << "zuv: " << error << "\n";
    return kStatusCannotStart;
  }
  int status = 0;
  bool silent = false;
  {
    const auto chosen = tools::zuv::chooseFrontEnd(*settings, &error);
    if (!chosen) {
      std::cerr << "zuv: " << error << "\n";
      return kStatusCannotStart;
    }
    pc::MachineConfig config;
    config.speed = *speed;
    // Without a sound device, the FM chip's sound is not synthesised at all.
    pc::FrontEnd& front_end = tools::zuv::machineSide(*chosen);
    silent = !front_end.wantsAudio();
    config.sound = !silent;
    config.fm_emulator = *fm_emulator;
    {
      pc::Machine machine(config, front_end);
      status = driver::runProgram(machine, args);
      machine.programEnded(status);
    }
    status = tools::zuv::processStatus(*chosen, status);
  }
  // Said once the terminal is itself again, where the reader will see it.
  if (silent) std::cerr << "zuv: no sound device; the music is silent\n";
  return status;
}
