// The viewer's settings table: every ZUV_* setting zuv reads, one row each
// (ZUV_COMMAND, the machine's, ZUV_WATCH, ZUV_RECORD, ZUV_RESUME, the front
// end's), and
// its --help, made from the rows with the command's name put in. What each
// setting takes and does is its row's.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tools/settings.h"
#include "tools/zuv/choose.h"

namespace tools::zuv {

// A name the viewer goes by, and what it shows under that name.
struct CommandName {
  std::string_view name;   // "zuv"
  std::string_view shows;  // "the issue in zuv-05.txt of the current directory"
};

inline constexpr CommandName kZuvCommand{"zuv", "the issue in zuv-05.txt of the current directory"};
inline constexpr CommandName kLauncherCommand{"zuv-05", "the installed issue #5 of ZUV"};

// Whether a start carries on where the last reading of the same article
// stopped (tools/zuv/kept_reading.h).
enum class Resume { ask, yes, no };

struct ViewerSettings {
  MachineSettings machine;
  FrontEndSettings front_end;
  const CommandName* command = &kZuvCommand;
  bool watch = false;
  std::string record_path;  // empty: the reading is not kept
  // Asked by default: carrying on unasked would skip the title for a reader
  // who wanted the issue from its start, and never offering it would lose
  // their place; the question costs one key, and comes only when there is a
  // place to go back to and a terminal to ask on.
  Resume resume = Resume::ask;
  frontends::Motion motion = frontends::Motion::faithful;
};

// The rows, each setting its part of `settings`, in the order they are
// read (the first wrong one is the one said). ZUV_COMMAND is the first, so
// that it can be read before the others: the help and every message name
// the command.
std::vector<SettingRow> viewerSettingRows(ViewerSettings& settings);

// `zuv --help` as `command` says it, listing `rows`.
std::string viewerHelp(const CommandName& command, std::span<const SettingRow> rows);

}  // namespace tools::zuv
