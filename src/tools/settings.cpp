#include "tools/settings.h"

#include <algorithm>
#include <cstdlib>

#include "output/message_text.h"

namespace tools {

EnvironmentLookup processEnvironment() {
  return [](const char* name) -> const char* { return std::getenv(name); };
}

std::string wordList(std::span<const std::string_view> words) {
  std::string list;
  for (std::size_t i = 0; i < words.size(); ++i) {
    // Only the last separator is " or ": two words give "a or b", one word stands alone.
    if (i > 0) list += i + 1 == words.size() ? " or " : ", ";
    list += words[i];
  }
  return list;
}

SettingRow wholeNumber(std::string_view variable, int& target, int low, int high, std::string_view help) {
  return {variable,
          "a whole number from " + std::to_string(low) + " to " + std::to_string(high),
          {std::to_string(low), std::to_string(high)},
          "",
          help,
          [&target, low, high](std::string_view value) {
            if (value.empty() || value.size() > 9) return false;
            int number = 0;
            for (const char c : value) {
              if (c < '0' || c > '9') return false;
              number = number * 10 + (c - '0');
            }
            if (number < low || number > high) return false;
            target = number;
            return true;
          }};
}

SettingRow filePath(std::string_view variable, std::string& target, std::string_view help) {
  return {variable, "a file's path", {}, "", help, [&target](std::string_view value) {
            target = value;
            return true;
          }};
}

std::string settingsHelp(std::span<const SettingRow> rows) {
  constexpr std::size_t kHelpColumn = 18;
  std::string help;
  for (const SettingRow& row : rows) {
    std::string first = "  " + std::string(row.variable);
    first.resize(std::max(first.size() + 1, kHelpColumn), ' ');
    first += row.takes;
    if (!row.default_value.empty()) first += " (default " + row.default_value + ")";
    help += first + "\n" + std::string(kHelpColumn, ' ') + std::string(row.help) + "\n";
  }
  return help;
}

void readSettings(std::span<const SettingRow> rows, const EnvironmentLookup& lookup) {
  for (const SettingRow& row : rows) {
    const char* set = lookup(std::string(row.variable).c_str());
    const std::string_view value = set == nullptr ? "" : set;
    // The empty test comes first, so an unset variable never reaches the closure. When a later row
    // is refused, earlier rows have already written their targets.
    if (value.empty() || row.set(value)) continue;
    throw SettingError(std::string(row.variable) + " must be " + row.takes + ", not " + output::quoted(value));
  }
}

SettingRow speedRow(MachineSettings& settings) {
  return choice<pc::SpeedModel>("ZUV_SPEED", settings.speed, {{"pc486", pc::kPc486Speed}, {"host", pc::kHostSpeed}},
                                "the speed model: a 486-class PC's, or work that costs no time");
}

SettingRow motionRow(frontends::Motion& motion) {
  return choice<frontends::Motion>("ZUV_MOTION", motion,
                                   {{"faithful", frontends::Motion::faithful}, {"calm", frontends::Motion::calm}},
                                   "calm shows the picture without its flashing and motion");
}

SettingRow fmEmulatorRow(MachineSettings& settings) {
  return choice<pc::FmEmulator>(
      "ZUV_OPL", settings.fm_emulator,
      {{"nuked", pc::FmEmulator::nuked}, {"woody", pc::FmEmulator::woody}, {"mame", pc::FmEmulator::mame}},
      "the FM emulator (Nuked OPL3 is accurate, the others cheaper)");
}

MachineSettings readMachineSettings(const EnvironmentLookup& lookup) {
  MachineSettings settings;
  const SettingRow rows[] = {speedRow(settings), fmEmulatorRow(settings)};
  readSettings(rows, lookup);
  return settings;
}

}  // namespace tools
