// Every ZUV_* setting as the programs read it from the environment, in one
// table: each value a setting takes and what it gives, the default when it
// is unset or empty, and the one message form for a value it does not take.
#include "tools/settings.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tools/zuv/choose.h"

namespace {

using frontends::terminal::ColourMode;
using frontends::window::Aspect;
using frontends::window::RendererSetting;
using tools::zuv::FrontEndKind;

// What the settings read: the machine's and the viewer's front end's.
struct Read {
  tools::MachineSettings machine;
  tools::zuv::FrontEndSettings front_end;
};

// Reads every row from `environment`; throws tools::SettingError.
Read readAll(const std::map<std::string, std::string>& environment) {
  // The rows are built on this object's members, and readSettings() fills them through the rows,
  // so it must exist before the rows and be returned only after the call.
  Read read;
  std::vector<tools::SettingRow> rows = {tools::speedRow(read.machine), tools::fmEmulatorRow(read.machine)};
  // Both groups go into one list, so a single readSettings() call covers the machine and the front
  // end with the same lookup.
  for (auto& row : tools::zuv::frontEndSettingRows(read.front_end)) rows.push_back(std::move(row));
  tools::readSettings(rows, [&](const char* name) -> const char* {
    const auto found = environment.find(name);
    // Answers as getenv() does: null for a name that is not in the map, but a pointer to an empty
    // string for one set to "". The pointer belongs to the map, which stays unchanged during the
    // call.
    return found == environment.end() ? nullptr : found->second.c_str();
  });
  return read;
}

TEST(Settings, EachVariableTakesItsValuesAndRefusesOthersInOneForm) {
  struct Case {
    const char* variable;
    const char* value;                       // "" is as unset: the default
    // A test on the settings read, so that each row can look at a different member.
    std::function<bool(const Read&)> gives;  // null: refused
    const char* takes = "";                  // the message's list, when refused
  };
  // A speed is recognised by dos_call_ns alone, which works only while the two presets differ in
  // that field. The refused values cover distinct mistakes: "Nuked" differs from a taken value
  // only in case, "2x" has text after a number, and "99999999999" is too large for 32 bits. Scale
  // 0 is what an unset variable gives, yet it is refused when written out, so callers can take 0
  // to mean that no scale was asked for.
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
      {"ZUV_FRONTEND", "sdl", nullptr, "window, terminal or auto"},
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
  };
  for (const Case& c : cases) {
    // Names the row in each failure message, for example ZUV_SCALE=17, since all rows share the
    // same checks.
    SCOPED_TRACE(std::string(c.variable) + "=" + c.value);
    if (c.gives) {
      // The map holds this one variable, so the other settings are unset and cannot be the cause
      // of a failure.
      EXPECT_TRUE(c.gives(readAll({{c.variable, c.value}})));
      continue;
    }
    try {
      // The result is dropped, because only the exception matters here.
      readAll({{c.variable, c.value}});
      // Reached only when nothing was thrown. It records the failure without leaving the loop, so
      // the remaining rows still run.
      ADD_FAILURE() << "accepted";
    } catch (const tools::SettingError& error) {
      // The whole text is compared, so the wording is fixed: ZUV_SCALE=17 must give "ZUV_SCALE
      // must be a whole number from 1 to 16, not '17'". The std::string operand makes this a
      // comparison of contents, not of pointers.
      EXPECT_EQ(error.what(), std::string(c.variable) + " must be " + c.takes + ", not '" + c.value + "'");
    }
  }
}

}  // namespace
