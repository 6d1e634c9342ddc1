#include "tools/settings.h"

#include <cstdlib>
#include <initializer_list>
#include <string_view>

#include "output/message_text.h"

namespace tools {

namespace {

template <class Value>
struct Choice {
  std::string_view name;
  Value value;
};

// The value of the environment variable `variable` among `choices`; the
// first choice is the default.
template <class Value>
std::optional<Value> chosenSetting(const char* variable, std::initializer_list<Choice<Value>> choices,
                                   std::string* error) {
  const char* set = std::getenv(variable);
  const std::string_view value = set == nullptr ? "" : set;
  if (value.empty()) return choices.begin()->value;
  std::string names;  // "a, b or c"
  std::size_t index = 0;
  for (const Choice<Value>& choice : choices) {
    if (choice.name == value) return choice.value;
    if (index > 0) names += index + 1 == choices.size() ? " or " : ", ";
    names += choice.name;
    ++index;
  }
  *error = std::string(variable) + " must be " + names + ", not " + output::quoted(value);
  return std::nullopt;
}

}  // namespace

std::optional<pc::SpeedModel> speedModelSetting(std::string* error) {
  return chosenSetting<pc::SpeedModel>("ZUV_SPEED", {{"pc486", pc::kPc486Speed}, {"host", pc::kHostSpeed}}, error);
}

std::optional<pc::FmEmulator> fmEmulatorSetting(std::string* error) {
  return chosenSetting<pc::FmEmulator>(
      "ZUV_OPL", {{"nuked", pc::FmEmulator::nuked}, {"woody", pc::FmEmulator::woody}, {"mame", pc::FmEmulator::mame}},
      error);
}

std::optional<bool> watchSetting(std::string* error) {
  return chosenSetting<bool>("ZUV_WATCH", {{"0", false}, {"1", true}}, error);
}

std::string recordSetting() {
  const char* set = std::getenv("ZUV_RECORD");
  return set == nullptr ? "" : set;
}

}  // namespace tools
