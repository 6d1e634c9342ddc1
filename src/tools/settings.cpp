/*
 * Turns environment variables into typed settings through table rows. Each row made here carries a
 * closure that checks the text and writes straight into its target; readSettings looks the
 * variables up, runs the closures and turns a refusal into a SettingError in the row's own
 * wording. The closures hold references, so a target must outlive its rows.
 */
#include "tools/settings.h"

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

SettingRow wholeNumber(std::string_view variable, int& target, int low, int high) {
  return {variable, "a whole number from " + std::to_string(low) + " to " + std::to_string(high),
          [&target, low, high](std::string_view value) {
            // At most nine digits keep the sum within an int, since it can reach no more than
            // 999999999.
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
  return choice<pc::SpeedModel>("ZUV_SPEED", settings.speed, {{"pc486", pc::kPc486Speed}, {"host", pc::kHostSpeed}});
}

SettingRow fmEmulatorRow(MachineSettings& settings) {
  return choice<pc::FmEmulator>(
      "ZUV_OPL", settings.fm_emulator,
      {{"nuked", pc::FmEmulator::nuked}, {"woody", pc::FmEmulator::woody}, {"mame", pc::FmEmulator::mame}});
}

MachineSettings readMachineSettings(const EnvironmentLookup& lookup) {
  MachineSettings settings;
  const SettingRow rows[] = {speedRow(settings), fmEmulatorRow(settings)};
  readSettings(rows, lookup);
  return settings;
}

}  // namespace tools
