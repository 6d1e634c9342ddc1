// zuv: the viewer. Reads the issue from zuv-05.txt in the current directory
// and shows it in a window, or in the terminal where there is no display.
// Its command line is the DOS program's, passed on whole, except a first
// argument that is -h or starts with --: --help, --version, --place PLACE
// (the reading starts there: tools/place_text.h), --bookmarks (the reader's
// bookmarks of the article here as links: bookmarks.h), -- (what follows is the
// program's, whatever it looks like), or an unknown option, refused.
// The settings of the machine and the front ends come from the environment
// (see the README); ZUV_COMMAND=zuv-05, set by the launcher, makes the
// messages name the launcher. ZUV_WATCH=1 runs the reading again on the
// article whenever it changes, at the same place, says for a few seconds
// what a save moved of where sections start, and waits for the article
// while it is gone; ZUV_RECORD=FILE keeps the reading as a capture script.
// Exit status: 0 after the closing sequence, the DOS error number after an
// article-file error, 255 after Ctrl-Break or when the window is closed,
// 125 for a wrong command line, a wrong setting or no front end to use;
// 128 + the signal's number when a signal other than SIGINT, SIGTERM or
// SIGHUP ended it.
#include <langinfo.h>
#include <unistd.h>

#include <clocale>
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
#include "frontends/calm_view.h"
#include "frontends/headless/capture_script.h"
#include "frontends/places/reading_runs.h"
#include "output/message_text.h"
#include "output/output_file.h"
#include "tools/command_line.h"
#include "tools/input_file.h"
#include "tools/place_text.h"
#include "tools/reading_watch.h"
#include "tools/settings.h"
#include "tools/zuv/bookmarks.h"
#include "tools/zuv/choose.h"
#include "tools/zuv/kept_reading.h"
#include "tools/zuv/line_answers.h"
#include "tools/zuv/reading_record.h"
#include "tools/zuv/section_notes.h"
#include "tools/zuv/viewer_settings.h"
#include "tools/zuv/watched_article.h"

namespace {

constexpr int kStatusCannotStart = 125;
// The DOS error number the program ends with when zuv-05.txt is not there.
constexpr int kStatusFileNotFound = 2;

// Where an installed zuv finds the installed issue, from its own folder.
std::filesystem::path installedIssueFolder() {
  std::error_code error;
  const auto program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return {};
  return (program.parent_path() / ZUV_BIN_TO_ISSUE).lexically_normal();
}

// Said when the program found no article where zuv was started.
std::string pointToTheInstalledIssue() {
  std::error_code error;
  if (std::filesystem::exists(article::kArticleFileName, error)) return "";
  const std::filesystem::path issue = installedIssueFolder();
  if (!issue.empty() && std::filesystem::exists(issue / "zuv-05.txt", error)) {
    return "zuv: there is no zuv-05.txt in the current directory; the installed issue is in " +
           output::escaped(issue.string()) + ", and zuv-05 reads it from there\n";
  }
  return "zuv: there is no zuv-05.txt in the current directory, where zuv reads the issue from\n";
}

// Asks on the terminal zuv was started from whether to carry on where the
// last reading stopped: yes on Enter or y. Without a terminal to ask on
// (started from a desktop, or in a pipe) the reading starts afresh.
bool carryOnAsked(std::string_view name) {
  if (isatty(STDIN_FILENO) == 0 || isatty(STDERR_FILENO) == 0) return false;
  std::cerr << name << ": carry on where you stopped reading zuv-05.txt? [Y/n] " << std::flush;
  std::string answer;
  if (!std::getline(std::cin, answer)) return false;
  return answer.empty() || answer == "y" || answer == "Y" || answer == "yes";
}

// Far larger than any article the viewer can show all of (1,048 lines of at
// most 255 characters).
constexpr std::size_t kMostToldBytes = 4 * 1024 * 1024;

// The article as the reading's news tells it; none where it cannot be read
// (the program itself then ends with its runtime error).
std::vector<std::uint8_t> articleToTell() {
  try {
    return tools::readInputFile(article::kArticleFileName, kMostToldBytes, "the reading is told from up to 4 MB");
  } catch (const tools::InputError&) {
    return {};
  }
}

// zuv --bookmarks: the bookmarks of the article here, a line each, its name
// and its link (bookmarks.h).
int printBookmarks(std::string_view name) {
  const std::string fingerprint = tools::articleFileFingerprint(article::kArticleFileName);
  if (fingerprint.empty()) {
    std::cerr << name << ": --bookmarks: there is no zuv-05.txt to read in the current directory\n";
    return kStatusCannotStart;
  }
  const std::filesystem::path folder = tools::zuv::keptReadingFolder(tools::processEnvironment());
  const std::string links = tools::zuv::bookmarksAsLinks(fingerprint, tools::zuv::keptBookmarks(folder, fingerprint));
  std::fwrite(links.data(), 1, links.size(), stdout);
  return 0;
}

// The viewer's run from its command line to its exit status, with
// `settings` read through `rows` (viewerSettingRows); throws SettingError,
// NoFrontEnd and OutputError (of the ZUV_RECORD file), which main turns into
// their message, naming the command `settings` holds by then.
int runViewer(std::vector<std::string> args, tools::zuv::ViewerSettings& settings,
              std::span<const tools::SettingRow> rows) {
  // The command's name first (the first row), for the help and every
  // message; the other settings after the help and the version, which a
  // wrong one does not keep from the reader.
  tools::readSettings(rows.first(1), tools::processEnvironment());
  const std::string help = tools::zuv::viewerHelp(*settings.command, rows);
  const tools::ToolText tool{settings.command->name, help, kStatusCannotStart};
  settings.front_end.terminal.program_name = std::string(tool.name);
  std::optional<std::string> place;  // --place's
  if (!args.empty() && (args[0] == "-h" || args[0].starts_with("--"))) {
    if (args[0] == "-h" || args[0] == "--help") {
      std::fwrite(tool.help.data(), 1, tool.help.size(), stdout);
      return 0;
    }
    if (args[0] == "--version") {
      tools::printVersion(tool.name);
      return 0;
    }
    if (args[0] == "--bookmarks") return printBookmarks(tool.name);
    if (args[0] == "--place" || args[0].starts_with("--place=")) {
      if (args[0] == "--place" && args.size() < 2) return tools::usageError(tool, "--place takes a place");
      place = args[0] == "--place" ? args[1] : args[0].substr(std::string_view("--place=").size());
      args.erase(args.begin(), args.begin() + (args[0] == "--place" ? 2 : 1));
      if (!args.empty() && args[0] == "--") args.erase(args.begin());
    } else if (args[0] != "--") {
      return tools::usageError(tool, "unknown option " + output::quoted(args[0]));
    } else {
      args.erase(args.begin());
    }
  }
  tools::readSettings(rows, tools::processEnvironment());
  // The reading kept from the last start on this article, carried on where
  // the settings say so (a place given is where the reader asked to go).
  // The bookmarks are kept there too, whatever ZUV_RESUME says.
  const std::filesystem::path state_folder = tools::zuv::keptReadingFolder(tools::processEnvironment());
  const std::filesystem::path kept_folder =
      settings.resume == tools::zuv::Resume::no ? std::filesystem::path() : state_folder;
  const std::string fingerprint = tools::articleFileFingerprint(article::kArticleFileName);
  bool carrying_on = false;
  if (!place && !kept_folder.empty() && !fingerprint.empty()) {
    std::optional<std::string> kept_place = tools::zuv::keptPlace(kept_folder, fingerprint);
    if (kept_place && (settings.resume == tools::zuv::Resume::yes || carryOnAsked(tool.name))) {
      place = std::move(kept_place);
      carrying_on = true;
    }
  }
  // The place is checked against the article before anything is shown.
  frontends::places::PlaceOptions first;
  if (place) {
    try {
      tools::PlaceKeys keys = tools::keysToPlaceIn(*place, article::kArticleFileName);
      first.replay = std::move(keys.keys);
      first.replay_until = keys.reached;
    } catch (const tools::PlaceError& error) {
      // A kept reading this zuv cannot run (a later one's format) gives way
      // to a fresh start.
      if (!carrying_on) return tools::usageError(tool, std::string("--place: ") + error.what());
    }
  }
  // The program's standard output may be a pipe its reader has closed: the
  // write then fails and the run ends as the program does, not by SIGPIPE.
  // (The terminal front end sets its own handler: there SIGPIPE only comes
  // from outside, and ends the run as a signal.)
  std::signal(SIGPIPE, SIG_IGN);
  // The reading's file is opened, and its head written, before the reading,
  // so that a path that cannot be written (or that is the article) is said
  // before the reader has read anything.
  std::optional<tools::zuv::ReadingRecord> record;
  if (!settings.record_path.empty()) {
    const std::string inputs[] = {article::kArticleFileName};
    output::refuseOutputOntoInputs(settings.record_path, inputs);
    record.emplace(settings.record_path, settings.motion);
  }
  // The reading kept for next time, as it grows.
  tools::zuv::KeptReadingWriter kept_reading(kept_folder, fingerprint);
  int status = 0;
  bool silent_window = false;
  // What is said after the run, once the terminal is itself again.
  std::string after;
  std::vector<frontends::headless::KeyEvent> kept;  // to carry on from next time
  {
    // What the viewer shows, told in words for the text front end.
    tools::ReadingWatch watch(articleToTell);
    const tools::zuv::InteractiveFrontEnd chosen = tools::zuv::chooseFrontEnd(settings.front_end, watch);
    pc::MachineConfig config;
    config.speed = settings.machine.speed;
    // Without a sound device, the FM chip's sound is not synthesised at all.
    pc::FrontEnd& front_end = tools::zuv::machineSide(chosen);
    config.sound = front_end.needs().audio;
    // The terminal says so itself, where its reader looks.
    silent_window = !config.sound && tools::zuv::showsAWindow(chosen);
    config.fm_emulator = settings.machine.fm_emulator;
    // Each run reads the article afresh; a watched article that changes
    // ends the run, and the next one runs the reading so far again on the
    // new text up to where it stood, then goes on. The reader's Back
    // (Alt+Left) ends it too, and the next one runs the reading again
    // without its last key.
    tools::zuv::SectionNotes notes;
    // Where the reader is, for the typing line's bookmarks and the keys to
    // a place chosen there (line_answers.h), followed afresh each run.
    std::optional<tools::ShownPlace> shown;
    const auto run = [&config, &args, &shown](pc::FrontEnd& reading) {
      return driver::runProgram(config, reading, args, &*shown);
    };
    tools::zuv::LineAnswers line_answers(state_folder, fingerprint, article::kArticleFileName);
    frontends::TypingLine& typing_line = tools::zuv::typingLine(chosen);
    frontends::places::ReadingOwner owner;
    tools::zuv::WatchedArticle watched(article::kArticleFileName, [&chosen](std::string_view line) {
      tools::zuv::showNote(chosen, std::string(line));
    });
    owner.before_run = [&watched, &chosen, &notes, &watch, &record, &kept_reading, &shown, &line_answers, &typing_line,
                        watching = settings.watch](frontends::places::PlaceOptions& options) {
      // A place chosen on the typing line: the reading so far and the keys
      // from where the viewer stood to there.
      if (const std::optional<tools::zuv::GoingTo> going = line_answers.takeGoingTo(); going && shown) {
        options = tools::goingTo(options, shown->place(), going->section, going->line);
        // The record and the kept reading written again with the run's keys,
        // as after Back: the reading may have lost an Esc that ended it.
        if (record) record->startAgain(options.replay);
        kept_reading.startAgain(options.replay);
      }
      shown.emplace(&watch);
      if (watching) {
        watched.runStarts();
        if (std::string note = notes.afterSave(watch.section()); !note.empty()) {
          tools::zuv::showNote(chosen, std::move(note));
        }
      }
      // The keys the run starts with (a place, the kept reading, the
      // reading so far) are the reading's first, kept before the reader's.
      const auto grow = [&record, &kept_reading](const std::vector<frontends::headless::KeyEvent>& reading) {
        if (record) record->grow(reading);
        kept_reading.grow(reading);
      };
      grow(options.replay);
      options.reading_grew = grow;
      options.restart_wanted = [&watched, &chosen, &shown, &line_answers, &typing_line, watching] {
        const bool going = line_answers.answer(typing_line, *shown);
        return going || tools::zuv::backAsked(chosen) || (watching && watched.changed());
      };
    };
    owner.after_run = [&chosen, &record, &kept_reading](const frontends::places::PlaceFrontEnd& ended) {
      if (tools::zuv::takeBack(chosen)) {
        // The record and the kept reading are the keys left, and grow from there.
        const std::vector<frontends::headless::KeyEvent> left =
            frontends::places::beforeLastKey(ended.reading()).replay;
        if (record) record->startAgain(left);
        kept_reading.startAgain(left);
        return frontends::places::NextRun::beforeLastKey;
      }
      return ended.restarting() ? frontends::places::NextRun::atPlace : frontends::places::NextRun::none;
    };
    // The calm picture is a view of the same frames, between the reading
    // and the front end the reader sees.
    frontends::CalmView calm_view(front_end);
    const bool calm = settings.motion == frontends::Motion::calm;
    const frontends::places::ReadingEnd reading =
        frontends::places::runReading(calm ? calm_view : front_end, run, std::move(first), owner);
    status = tools::zuv::processStatus(chosen, reading.status);
    if (record && !record->finish(reading.reading, reading.script_end)) {
      after += std::string(tool.name) + ": ZUV_RECORD: " + record->failure() + "\n";
      status = kStatusCannotStart;
    }
    kept = reading.reading;
  }
  // Never waiting on a terminal that stopped reading after an ending signal.
  if (status == kStatusFileNotFound && settings.command == &tools::zuv::kZuvCommand) {
    after += pointToTheInstalledIssue();
  }
  if (silent_window) after += std::string(tool.name) + ": no sound device; the music is silent\n";
  try {
    kept_reading.finish(kept);
  } catch (const output::OutputError& error) {
    after += std::string(tool.name) + ": the reading is not kept for next time: " + error.what() + "\n";
  }
  frontends::terminal::writeAfterSession(STDERR_FILENO, after);
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  // The window's title is UTF-8 ("ZUV issue #5 (August 1995) — ..."), and
  // SDL's X11 code hands it to Xlib, which converts it by the C library's
  // character type: in the C locale the em dash never reaches _NET_WM_NAME.
  // So the character type is the environment's, or C.UTF-8 where that is
  // not UTF-8; everything else stays in the C locale.
  if (std::setlocale(LC_CTYPE, "") == nullptr || std::string_view(nl_langinfo(CODESET)) != "UTF-8") {
    std::setlocale(LC_CTYPE, "C.UTF-8");
  }
  // Every ZUV_* setting the viewer reads, one row each (viewer_settings.h).
  tools::zuv::ViewerSettings settings;
  const std::vector<tools::SettingRow> rows = tools::zuv::viewerSettingRows(settings);
  try {
    return runViewer({argv + 1, argv + argc}, settings, rows);
  } catch (const tools::SettingError& error) {
    std::cerr << settings.command->name << ": " << error.what() << "\n";
  } catch (const tools::zuv::NoFrontEnd& error) {
    std::cerr << settings.command->name << ": " << error.what() << "\n";
  } catch (const output::OutputError& error) {
    std::cerr << settings.command->name << ": ZUV_RECORD: " << error.what() << "\n";
  }
  return kStatusCannotStart;
}
