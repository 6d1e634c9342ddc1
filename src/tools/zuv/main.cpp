// zuv: the viewer. Reads the issue from zuv-05.txt in the current directory
// and shows it in a window, or in the terminal where there is no display.
// Its command line is the DOS program's, passed on whole, except a first
// argument that is -h or starts with --: --help, --version, -- (what follows
// is the program's, whatever it looks like), or an unknown option, refused.
// The settings of the machine and the front ends come from the environment
// (see the README); ZUV_COMMAND=zuv-05, set by the launcher, makes the
// messages name the launcher. ZUV_WATCH=1 runs the reading again on the
// article whenever it changes, at the same place, and says for a few seconds
// what a save moved of where sections start; ZUV_RECORD=FILE keeps the
// reading as a capture script.
// Exit status: 0 after the closing sequence, the DOS error number after an
// article-file error, 255 after Ctrl-Break or when the window is closed,
// 125 for a wrong command line, a wrong setting or no front end to use;
// 128 + the signal's number when a signal other than SIGINT, SIGTERM or
// SIGHUP ended it.
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "article/article.h"
#include "driver/program.h"
#include "frontends/places/reading_runs.h"
#include "output/message_text.h"
#include "output/output_file.h"
#include "tools/command_line.h"
#include "tools/settings.h"
#include "tools/zuv/choose.h"
#include "tools/zuv/section_notes.h"

namespace {

constexpr int kStatusCannotStart = 125;
// The DOS error number the program ends with when zuv-05.txt is not there.
constexpr int kStatusFileNotFound = 2;

enum class Command { zuv, launcher };

constexpr tools::ToolText kZuv{"zuv",
                               "usage: zuv [ARG...]\n"
                               "Shows the issue in zuv-05.txt of the current directory: in a window, or in the\n"
                               "terminal where there is no display. ARG... is the DOS program's command line,\n"
                               "passed on as it is (/# included); only a first argument that is -h or starts\n"
                               "with -- is zuv's own: --help, --version, or -- before a command line that\n"
                               "starts with --. Settings come from the environment: ZUV_SPEED, ZUV_FRONTEND\n"
                               "and the others the README lists.\n"
                               "Exit status: 0 after the closing sequence, the DOS error number after an\n"
                               "article-file error, 255 after Ctrl-Break or when the window is closed, 125 for\n"
                               "a wrong command line or setting, or when no front end can be used.\n",
                               kStatusCannotStart};

constexpr tools::ToolText kLauncher{"zuv-05",
                                    "usage: zuv-05 [ARG...]\n"
                                    "Shows the installed issue #5 of ZUV: in a window, or in the terminal where\n"
                                    "there is no display. ARG... is the DOS program's command line, passed on as\n"
                                    "it is (/# included); only a first argument that is -h or starts with -- is\n"
                                    "zuv-05's own: --help, --version, or -- before a command line that starts\n"
                                    "with --. Settings come from the environment: ZUV_SPEED, ZUV_FRONTEND and the\n"
                                    "others the README lists.\n"
                                    "Exit status: 0 after the closing sequence, the DOS error number after an\n"
                                    "article-file error, 255 after Ctrl-Break or when the window is closed, 125 for\n"
                                    "a wrong command line or setting, or when no front end can be used.\n",
                                    kStatusCannotStart};

// Where an installed zuv finds the installed issue, from its own folder.
std::filesystem::path installedIssueFolder() {
  std::error_code error;
  const auto program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return {};
  return (program.parent_path() / ZUV_BIN_TO_ISSUE).lexically_normal();
}

// Said when the program found no article where zuv was started.
void pointToTheInstalledIssue() {
  std::error_code error;
  if (std::filesystem::exists(article::kArticleFileName, error)) return;
  const std::filesystem::path issue = installedIssueFolder();
  if (!issue.empty() && std::filesystem::exists(issue / "zuv-05.txt", error)) {
    std::cerr << "zuv: there is no zuv-05.txt in the current directory; the installed issue is in "
              << output::escaped(issue.string()) << ", and zuv-05 reads it from there\n";
  } else {
    std::cerr << "zuv: there is no zuv-05.txt in the current directory, where zuv reads the issue from\n";
  }
}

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

}  // namespace

namespace {

// The viewer's run from its command line to its exit status; throws
// SettingError, NoFrontEnd and OutputError (of the ZUV_RECORD file), which
// main turns into their message. `tool` is the command the messages name.
int runViewer(std::vector<std::string> args, const tools::ToolText*& tool) {
  // Every ZUV_* setting the viewer reads, one row each.
  tools::MachineSettings machine;
  tools::zuv::FrontEndSettings front_end_settings;
  Command command = Command::zuv;
  bool watch = false;
  std::string record_path;
  std::vector<tools::SettingRow> rows = {
      tools::choice<Command>("ZUV_COMMAND", command, {{"zuv", Command::zuv}, {"zuv-05", Command::launcher}}),
      tools::speedRow(machine),
      tools::fmEmulatorRow(machine),
      tools::choice<bool>("ZUV_WATCH", watch, {{"0", false}, {"1", true}}),
      {"ZUV_RECORD", "a file's path",
       [&record_path](std::string_view value) {
         record_path = value;
         return true;
       }},
  };
  for (tools::SettingRow& row : tools::zuv::frontEndSettingRows(front_end_settings)) rows.push_back(std::move(row));
  // The command's name first, for the help and every message; the other
  // settings after the help and the version, which a wrong one does not
  // keep from the reader.
  tools::readSettings(std::span(rows).first(1), tools::processEnvironment());
  tool = command == Command::launcher ? &kLauncher : &kZuv;
  if (!args.empty() && (args[0] == "-h" || args[0].starts_with("--"))) {
    if (args[0] == "-h" || args[0] == "--help") {
      std::fwrite(tool->help.data(), 1, tool->help.size(), stdout);
      return 0;
    }
    if (args[0] == "--version") {
      tools::printVersion(tool->name);
      return 0;
    }
    if (args[0] != "--") return tools::usageError(*tool, "unknown option " + output::quoted(args[0]));
    args.erase(args.begin());
  }
  tools::readSettings(rows, tools::processEnvironment());
  // The program's standard output may be a pipe its reader has closed: the
  // write then fails and the run ends as the program does, not by SIGPIPE.
  // (The terminal front end sets its own handler: there SIGPIPE only comes
  // from outside, and ends the run as a signal.)
  std::signal(SIGPIPE, SIG_IGN);
  // The reading's file is opened before the reading, so that a path that
  // cannot be written is said before the reader has read anything.
  std::optional<output::OutputFile> record;
  if (!record_path.empty()) record.emplace(record_path);
  int status = 0;
  bool silent = false;
  std::string script;
  {
    const tools::zuv::InteractiveFrontEnd chosen = tools::zuv::chooseFrontEnd(front_end_settings);
    pc::MachineConfig config;
    config.speed = machine.speed;
    // Without a sound device, the FM chip's sound is not synthesised at all.
    pc::FrontEnd& front_end = tools::zuv::machineSide(chosen);
    silent = !front_end.needs().audio;
    config.sound = !silent;
    config.fm_emulator = machine.fm_emulator;
    // Each run reads the article afresh; a watched article that changes
    // ends the run, and the next one runs the reading so far again on the
    // new text up to where it stood, then goes on.
    int reading_section = 1;
    const auto run = [&config, &args, &reading_section](pc::FrontEnd& reading) {
      return driver::runProgram(config, reading, args, reading_section);
    };
    frontends::places::ReadingOwner owner;
    if (watch) {
      owner.before_run = [&chosen, &reading_section, notes = tools::zuv::SectionNotes()](
                             frontends::places::PlaceOptions& options) mutable {
        options.restart_wanted = [version = articleVersion()] { return articleVersion() != version; };
        if (std::string note = notes.afterSave(reading_section); !note.empty())
          tools::zuv::showNote(chosen, std::move(note));
      };
    }
    const frontends::places::ReadingEnd reading = frontends::places::runReading(front_end, run, {}, owner);
    status = tools::zuv::processStatus(chosen, reading.status);
    script = reading.script();
  }
  // Said once the terminal is itself again, where the reader will see it.
  if (status == kStatusFileNotFound && command == Command::zuv) pointToTheInstalledIssue();
  if (silent) std::cerr << tool->name << ": no sound device; the music is silent\n";
  if (record) {
    record->write(script);
    record->commit();
  }
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  const tools::ToolText* tool = &kZuv;
  try {
    return runViewer({argv + 1, argv + argc}, tool);
  } catch (const tools::SettingError& error) {
    std::cerr << tool->name << ": " << error.what() << "\n";
  } catch (const tools::zuv::NoFrontEnd& error) {
    std::cerr << tool->name << ": " << error.what() << "\n";
  } catch (const output::OutputError& error) {
    std::cerr << tool->name << ": ZUV_RECORD: " << error.what() << "\n";
  }
  return kStatusCannotStart;
}
