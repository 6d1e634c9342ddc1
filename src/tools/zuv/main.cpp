// zuv: the viewer. Reads the issue from zuv-05.txt in the current directory
// and shows it in a window, or in the terminal where there is no display.
// Its command line is the DOS program's, passed on whole, except --help or
// --version as the first argument; the settings of the machine and the front
// ends come from the environment (see the README).
// Exit status: 0 after the closing sequence, the DOS error number after an
// article-file error, 255 after Ctrl-Break or when the window is closed,
// 125 when a setting is wrong or no front end can be used; 128 + the
// signal's number when a signal other than SIGINT, SIGTERM or SIGHUP ended it.
#include <sys/stat.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "article/article.h"
#include "driver/program.h"
#include "frontends/places/place_front_end.h"
#include "output/output_file.h"
#include "pc/machine.h"
#include "tools/command_line.h"
#include "tools/settings.h"
#include "tools/zuv/choose.h"

namespace {

constexpr int kStatusCannotStart = 125;

// What tells one version of the article file from the next: a save in
// place changes its time or size, a save by rename its inode.
struct ArticleVersion {
  bool exists = false;
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  timespec modified{};
  friend bool operator==(const ArticleVersion& a, const ArticleVersion& b) {
    return a.exists == b.exists && a.device == b.device && a.inode == b.inode && a.size == b.size &&
           a.modified.tv_sec == b.modified.tv_sec && a.modified.tv_nsec == b.modified.tv_nsec;
  }
};

ArticleVersion articleVersion() {
  struct stat status {};
  if (stat(article::kArticleFileName, &status) != 0) return {};
  return {true, status.st_dev, status.st_ino, status.st_size, status.st_mtim};
}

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
  const auto watch = fm_emulator ? tools::watchSetting(&error) : std::nullopt;
  const auto settings =
      watch ? tools::zuv::readFrontEndSettings([](const char* name) { return std::getenv(name); }, &error)
            : std::nullopt;
  if (!settings) {
    std::cerr << "zuv: " << error << "\n";
    return kStatusCannotStart;
  }
  // The reading's file is opened before the reading, so that a path that
  // cannot be written is said before the reader has read anything.
  std::optional<output::OutputFile> record;
  try {
    if (const std::string path = tools::recordSetting(); !path.empty()) record.emplace(path);
  } catch (const output::OutputError& failure) {
    std::cerr << "zuv: ZUV_RECORD: " << failure.what() << "\n";
    return kStatusCannotStart;
  }
  int status = 0;
  bool silent = false;
  bool record_failed = false;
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
    // Each run reads the article afresh; a watched article that changes
    // ends the run, and the next one runs the reading so far again on the
    // new text up to where it stood, then goes on.
    frontends::places::PlaceOptions place;
    for (;;) {
      const ArticleVersion version = articleVersion();
      if (*watch) place.restart_wanted = [version] { return articleVersion() != version; };
      frontends::places::PlaceFrontEnd reading(front_end, std::move(place));
      {
        pc::Machine machine(config, reading);
        status = driver::runProgram(machine, args);
        machine.programEnded(status);
      }
      if (!reading.restarting()) {
        if (record) {
          try {
            record->write(reading.script());
            record->commit();
          } catch (const output::OutputError& failure) {
            std::cerr << "zuv: ZUV_RECORD: " << failure.what() << "\n";
            record_failed = true;
          }
        }
        break;
      }
      place = {reading.reading(), reading.now(), {}, {}};
    }
    status = record_failed ? kStatusCannotStart : tools::zuv::processStatus(*chosen, status);
  }
  // Said once the terminal is itself again, where the reader will see it.
  if (silent) std::cerr << "zuv: no sound device; the music is silent\n";
  return status;
}
