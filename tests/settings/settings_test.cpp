// Every ZUV_* setting as the programs read it from the environment, in one
// table: each value a setting takes and what it gives, the default when it
// is unset or empty, and the one message form for a value it does not take.
// The README's settings table is read from the README itself and held
// against the rows, as the doors test holds the layering table.
#include "tools/settings.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tools/zuv/choose.h"
#include "tools/zuv/viewer_settings.h"

namespace {

using frontends::terminal::ColourMode;
using frontends::window::Aspect;
using frontends::window::RendererSetting;
using tools::zuv::FrontEndKind;

// What the settings read: the viewer's whole table, which holds the
// machine's rows (as every program that runs the machine reads them).
using Read = tools::zuv::ViewerSettings;

// Reads every row from `environment`; throws tools::SettingError.
Read readAll(const std::map<std::string, std::string>& environment) {
  Read read;
  const std::vector<tools::SettingRow> rows = tools::zuv::viewerSettingRows(read);
  tools::readSettings(rows, [&](const char* name) -> const char* {
    const auto found = environment.find(name);
    return found == environment.end() ? nullptr : found->second.c_str();
  });
  return read;
}

TEST(Settings, EachVariableTakesItsValuesAndRefusesOthersInOneForm) {
  struct Case {
    const char* variable;
    const char* value;                       // "" is as unset: the default
    std::function<bool(const Read&)> gives;  // null: refused
    const char* takes = "";                  // the message's list, when refused
  };
  const Case cases[] = {
      {"ZUV_SPEED", "", [](const Read& r) { return r.machine.speed.dos_call_ns == pc::kPc486Speed.dos_call_ns; }},
      {"ZUV_SPEED", "host", [](const Read& r) { return r.machine.speed.dos_call_ns == pc::kHostSpeed.dos_call_ns; }},
      {"ZUV_SPEED", "fast", nullptr, "pc486 or host"},
      {"ZUV_OPL", "", [](const Read& r) { return r.machine.fm_emulator == pc::FmEmulator::nuked; }},
      {"ZUV_OPL", "woody", [](const Read& r) { return r.machine.fm_emulator == pc::FmEmulator::woody; }},
      {"ZUV_OPL", "mame", [](const Read& r) { return r.machine.fm_emulator == pc::FmEmulator::mame; }},
      {"ZUV_OPL", "Nuked", nullptr, "nuked, woody or mame"},
      {"ZUV_FRONTEND", "", [](const Read& r) { return r.front_end.kind == FrontEndKind::automatic; }},
      {"ZUV_FRONTEND", "terminal", [](const Read& r) { return r.front_end.kind == FrontEndKind::terminal; }},
      {"ZUV_FRONTEND", "window", [](const Read& r) { return r.front_end.kind == FrontEndKind::window; }},
      {"ZUV_FRONTEND", "text", [](const Read& r) { return r.front_end.kind == FrontEndKind::text; }},
      {"ZUV_FRONTEND", "sdl", nullptr, "window, terminal, text or auto"},
      {"ZUV_ASPECT", "", [](const Read& r) { return r.front_end.window.aspect == Aspect::vgaMonitor; }},
      {"ZUV_ASPECT", "1:1", [](const Read& r) { return r.front_end.window.aspect == Aspect::squarePixels; }},
      {"ZUV_ASPECT", "16:9", nullptr, "4:3 or 1:1"},
      {"ZUV_SCALE", "", [](const Read& r) { return r.front_end.window.scale == 0; }},
      {"ZUV_SCALE", "3", [](const Read& r) { return r.front_end.window.scale == 3; }},
      {"ZUV_SCALE", "16", [](const Read& r) { return r.front_end.window.scale == 16; }},
      {"ZUV_SCALE", "0", nullptr, "a whole number from 1 to 16"},
      {"ZUV_SCALE", "17", nullptr, "a whole number from 1 to 16"},
      {"ZUV_SCALE", "2x", nullptr, "a whole number from 1 to 16"},
      {"ZUV_SCALE", "99999999999", nullptr, "a whole number from 1 to 16"},
      {"ZUV_FULLSCREEN", "", [](const Read& r) { return !r.front_end.window.full_screen; }},
      {"ZUV_FULLSCREEN", "1", [](const Read& r) { return r.front_end.window.full_screen; }},
      {"ZUV_FULLSCREEN", "yes", nullptr, "1 or 0"},
      {"ZUV_RENDERER", "", [](const Read& r) { return r.front_end.window.renderer == RendererSetting::automatic; }},
      {"ZUV_RENDERER", "software",
       [](const Read& r) { return r.front_end.window.renderer == RendererSetting::software; }},
      {"ZUV_RENDERER", "gpu", [](const Read& r) { return r.front_end.window.renderer == RendererSetting::gpu; }},
      {"ZUV_RENDERER", "opengl", nullptr, "auto, gpu or software"},
      {"ZUV_COLOURS", "", [](const Read& r) { return !r.front_end.terminal.colour_mode.has_value(); }},
      {"ZUV_COLOURS", "256", [](const Read& r) { return r.front_end.terminal.colour_mode == ColourMode::palette256; }},
      {"ZUV_COLOURS", "24bit",
       [](const Read& r) { return r.front_end.terminal.colour_mode == ColourMode::trueColour; }},
      {"ZUV_COLOURS", "truecolor",
       [](const Read& r) { return r.front_end.terminal.colour_mode == ColourMode::trueColour; }},
      {"ZUV_COLOURS", "16", nullptr, "24bit, truecolor or 256"},
      {"ZUV_COMMAND", "", [](const Read& r) { return r.command->name == "zuv"; }},
      {"ZUV_COMMAND", "zuv-05", [](const Read& r) { return r.command->name == "zuv-05"; }},
      {"ZUV_COMMAND", "zuv05", nullptr, "zuv or zuv-05"},
      {"ZUV_WATCH", "", [](const Read& r) { return !r.watch; }},
      {"ZUV_WATCH", "1", [](const Read& r) { return r.watch; }},
      {"ZUV_WATCH", "on", nullptr, "0 or 1"},
      {"ZUV_RECORD", "", [](const Read& r) { return r.record_path.empty(); }},
      {"ZUV_RECORD", "a b/reading.zuv", [](const Read& r) { return r.record_path == "a b/reading.zuv"; }},
      {"ZUV_MOTION", "", [](const Read& r) { return r.motion == frontends::Motion::faithful; }},
      {"ZUV_MOTION", "calm", [](const Read& r) { return r.motion == frontends::Motion::calm; }},
      {"ZUV_MOTION", "still", nullptr, "faithful or calm"},
      {"ZUV_VOLUME", "",
       [](const Read& r) {
         return r.front_end.window.sound.volume == 100 && r.front_end.terminal.sound.volume == 100;
       }},
      {"ZUV_VOLUME", "0",
       [](const Read& r) { return r.front_end.window.sound.volume == 0 && r.front_end.terminal.sound.volume == 0; }},
      {"ZUV_VOLUME", "55",
       [](const Read& r) { return r.front_end.window.sound.volume == 55 && r.front_end.terminal.sound.volume == 55; }},
      {"ZUV_VOLUME", "101", nullptr, "a whole number from 0 to 100"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.variable) + "=" + c.value);
    if (c.gives) {
      EXPECT_TRUE(c.gives(readAll({{c.variable, c.value}})));
      continue;
    }
    try {
      readAll({{c.variable, c.value}});
      ADD_FAILURE() << "accepted";
    } catch (const tools::SettingError& error) {
      EXPECT_EQ(error.what(), std::string(c.variable) + " must be " + c.takes + ", not '" + c.value + "'");
    }
  }
}

// A line of the README's settings table: the variable, the words its
// values column writes in backticks, the one marked "(default)", if any.
struct ReadmeSetting {
  std::set<std::string> values;
  std::string default_value;
};

// The ZUV_* rows of the table under "## Settings"; nullopt when the README
// no longer has the table there.
std::optional<std::map<std::string, ReadmeSetting>> readmeSettings(const std::string& readme) {
  const std::size_t section = readme.find("\n## Settings\n");
  if (section == std::string::npos) return std::nullopt;
  const std::size_t table = readme.find("\n| variable | values | meaning |\n", section);
  if (table == std::string::npos) return std::nullopt;
  std::map<std::string, ReadmeSetting> settings;
  std::istringstream lines(readme.substr(readme.find('\n', table + 1) + 1));
  for (std::string line; std::getline(lines, line) && line.starts_with('|');) {
    std::vector<std::string> cells;
    std::istringstream row(line.substr(1));
    for (std::string cell; std::getline(row, cell, '|');) cells.push_back(cell);
    if (cells.size() < 3 || !cells[0].starts_with(" `ZUV_")) continue;
    const std::string variable = cells[0].substr(2, cells[0].find('`', 2) - 2);
    ReadmeSetting& setting = settings[variable];
    const std::string& values = cells[1];
    for (std::size_t open = values.find('`'); open != std::string::npos; open = values.find('`', open)) {
      const std::size_t close = values.find('`', open + 1);
      const std::string word = values.substr(open + 1, close - open - 1);
      setting.values.insert(word);
      if (values.compare(close + 1, 10, " (default)") == 0) setting.default_value = word;
      open = close + 1;
    }
  }
  return settings;
}

TEST(Settings, TheReadmesTableListsEveryRowWithItsValuesAndDefault) {
  std::ifstream file(std::filesystem::path(ZUV_SOURCE_ROOT) / "README.md", std::ios::binary);
  const std::string readme((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  const auto listed = readmeSettings(readme);
  ASSERT_TRUE(listed) << "README.md: no table \"| variable | values | meaning |\" under \"## Settings\"";
  Read read;
  std::set<std::string> variables;
  for (const tools::SettingRow& row : tools::zuv::viewerSettingRows(read)) {
    const std::string variable(row.variable);
    SCOPED_TRACE(variable);
    EXPECT_TRUE(variables.insert(variable).second) << "two rows of one variable";
    EXPECT_FALSE(row.help.empty()) << "a row without its help";
    const auto found = listed->find(variable);
    if (found == listed->end()) {
      ADD_FAILURE() << "not in the README's settings table";
      continue;
    }
    EXPECT_EQ(found->second.values, std::set<std::string>(row.values.begin(), row.values.end()));
    EXPECT_EQ(found->second.default_value, row.default_value);
  }
  for (const auto& [variable, setting] : *listed) {
    EXPECT_TRUE(variables.contains(variable)) << "the README lists " << variable << ", which no row reads";
  }
}

TEST(Settings, TheHelpGivesEachRowItsValuesDefaultAndHelp) {
  int number = 0;
  bool flag = false;
  const tools::SettingRow rows[] = {
      tools::wholeNumber("ZUV_A", number, 2, 9, "a number"),
      tools::choice<bool>("ZUV_LONGER_NAME", flag, {{"1", true}, {"0", false}}, "a flag"),
  };
  EXPECT_EQ(tools::settingsHelp(rows),
            "  ZUV_A           a whole number from 2 to 9\n"
            "                  a number\n"
            "  ZUV_LONGER_NAME 1 or 0 (default 0)\n"
            "                  a flag\n");
}

}  // namespace
