// The programs' settings from the environment, each a row of a settings
// table: the variable, the values it takes, a line of help, and where its
// value goes. Unset or empty, a setting keeps its default (what its target
// held before the reading); a value it does not take is a SettingError,
// always in the one form "NAME must be a, b or c, not 'VALUE'".
//
// Each setting is defined once, as a row, where the program that reads it
// is: the machine's below (every program that runs the machine reads them),
// the viewer's in tools/zuv/viewer_settings.cpp. A program's --help lists
// its rows (settingsHelp), and a test holds the README's settings table
// against them. To add a setting: a row made by choice(), wholeNumber() or
// filePath() in the table of the program that reads it, and its line in
// the README's settings table.
#pragma once

#include <functional>
#include <initializer_list>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "frontends/calm_view.h"
#include "pc/opl2_emulator.h"
#include "pc/speed_model.h"

namespace tools {

// "ZUV_OPL must be nuked, woody or mame, not 'opl3'"
class SettingError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Looks up an environment variable: null when it is not set.
using EnvironmentLookup = std::function<const char*(const char*)>;
// The process's own environment (std::getenv).
EnvironmentLookup processEnvironment();

struct SettingRow {
  std::string_view variable;
  std::string takes;  // "a, b or c", for the message and the help
  // The values as the README's table lists them: each word, or a range's
  // two ends; none for a setting that takes any text.
  std::vector<std::string> values;
  std::string default_value;                        // the word the setting has when unset; "" when that is no word
  std::string_view help;                            // what the setting does, a line for --help
  std::function<bool(std::string_view value)> set;  // false: not a value the setting takes
};

template <class Value>
struct SettingWord {
  std::string_view word;
  Value value;
};

// "a, b or c".
std::string wordList(std::span<const std::string_view> words);

// A setting whose values are words, each giving `target` its value; two
// words may give the same value (an alias). Its default is the first word
// whose value `target` holds now, if any.
template <class Target, class Value = Target>
SettingRow choice(std::string_view variable, Target& target, std::initializer_list<SettingWord<Value>> words,
                  std::string_view help) {
  std::vector<SettingWord<Value>> table(words);
  std::vector<std::string_view> names;
  std::string default_value;
  for (const auto& word : table) {
    names.push_back(word.word);
    if (default_value.empty() && target == word.value) default_value = word.word;
  }
  return {variable,
          wordList(names),
          {names.begin(), names.end()},
          default_value,
          help,
          [&target, table](std::string_view value) {
            for (const auto& word : table) {
              if (word.word == value) {
                target = word.value;
                return true;
              }
            }
            return false;
          }};
}

// A setting that is a whole number from `low` to `high`, in decimal digits.
SettingRow wholeNumber(std::string_view variable, int& target, int low, int high, std::string_view help);

// A setting that is a file's path, any text.
SettingRow filePath(std::string_view variable, std::string& target, std::string_view help);

// The rows as --help lists them, two lines each:
//   "  ZUV_OPL         nuked, woody or mame (default nuked)\n"
//   "                  the FM emulator that plays the music\n"
std::string settingsHelp(std::span<const SettingRow> rows);

// Reads every row's variable through `lookup`; throws SettingError for the
// first value a setting does not take.
void readSettings(std::span<const SettingRow> rows, const EnvironmentLookup& lookup);

struct MachineSettings {
  pc::SpeedModel speed = pc::kPc486Speed;
  pc::FmEmulator fm_emulator = pc::FmEmulator::nuked;
};

// The machine's rows: ZUV_SPEED and ZUV_OPL.
SettingRow speedRow(MachineSettings& settings);
SettingRow fmEmulatorRow(MachineSettings& settings);

// ZUV_MOTION, the picture a reading is shown in (frontends/calm_view.h),
// read by zuv and zuv-capture alike.
SettingRow motionRow(frontends::Motion& motion);

// Both machine settings from `lookup`; throws SettingError.
MachineSettings readMachineSettings(const EnvironmentLookup& lookup = processEnvironment());

}  // namespace tools
