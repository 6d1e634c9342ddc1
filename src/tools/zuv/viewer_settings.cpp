#include "tools/zuv/viewer_settings.h"

namespace tools::zuv {

namespace {

constexpr std::size_t kHelpWidth = 80;

// `text` broken at spaces into lines of at most kHelpWidth columns.
std::string wrapped(std::string_view text) {
  std::string out;
  std::size_t line_start = 0;
  while (!text.empty()) {
    const std::size_t space = text.find(' ');
    const std::string_view word = text.substr(0, space);
    text = space == std::string_view::npos ? std::string_view{} : text.substr(space + 1);
    if (out.size() > line_start && out.size() - line_start + 1 + word.size() > kHelpWidth) {
      out += '\n';
      line_start = out.size();
    } else if (out.size() > line_start) {
      out += ' ';
    }
    out += word;
  }
  return out + "\n";
}

}  // namespace

std::vector<SettingRow> viewerSettingRows(ViewerSettings& settings) {
  std::vector<SettingRow> rows = {
      choice<const CommandName*>("ZUV_COMMAND", settings.command,
                                 {{kZuvCommand.name, &kZuvCommand}, {kLauncherCommand.name, &kLauncherCommand}},
                                 "the name the help and messages give (the zuv-05 launcher's)"),
      speedRow(settings.machine),
      fmEmulatorRow(settings.machine),
      choice<bool>("ZUV_WATCH", settings.watch, {{"0", false}, {"1", true}},
                   "1 rereads zuv-05.txt when saved, at its place; says what moved"),
      filePath("ZUV_RECORD", settings.record_path, "keeps the reading in the file as a capture script"),
      choice<Resume>("ZUV_RESUME", settings.resume, {{"ask", Resume::ask}, {"yes", Resume::yes}, {"no", Resume::no}},
                     "carry on where the last reading of this article stopped"),
      motionRow(settings.motion),
  };
  for (SettingRow& row : frontEndSettingRows(settings.front_end)) rows.push_back(std::move(row));
  return rows;
}

std::string viewerHelp(const CommandName& command, std::span<const SettingRow> rows) {
  const std::string name(command.name);
  return "usage: " + name + " [--place PLACE] [ARG...]\n" +
         wrapped("Shows " + std::string(command.shows) +
                 ": in a window, or in the terminal where there is no display. ARG... is the DOS program's "
                 "command line, passed on as it is (/# included); only a first argument that is -h or starts "
                 "with -- is " +
                 name +
                 "'s own: --help, --version, --place PLACE (start the reading at a place: 's=4&l=120', "
                 "section 4 with its line 120 at the top, or a link's v=1&a=...), --bookmarks (print the "
                 "bookmarks of the zuv-05.txt here, each its name, a tab and its link), or -- before a command "
                 "line that starts with --. Beside the program's keys: Alt+Left goes back a key, Alt+/ finds a "
                 "word in the whole issue, Alt+B adds a bookmark, Alt+Down lists them.") +
         "Settings, from the environment (unset or empty: the default):\n" + settingsHelp(rows) +
         wrapped(
             "Exit status: 0 after the closing sequence, the DOS error number after an article-file error, "
             "255 after Ctrl-Break or when the window is closed, 125 for a wrong command line or setting, "
             "or when no front end can be used.");
}

}  // namespace tools::zuv
