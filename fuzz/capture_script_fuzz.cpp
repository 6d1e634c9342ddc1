// The zuv-capture script parser on arbitrary text. A script it accepts has
// its key events and timed captures in time order and its end captures last;
// an error names a line of the text.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "frontends/headless/capture_script.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  frontends::headless::CaptureScript script;
  try {
    script = frontends::headless::parseCaptureScript(text);
  } catch (const frontends::headless::ScriptError& error) {
    const auto lines = std::count(text.begin(), text.end(), '\n') + 1;
    check(error.line() >= 1 && error.line() <= lines);
    check(std::string_view(error.what()).size() > 0);
    return 0;
  }
  check(std::is_sorted(script.key_events.begin(), script.key_events.end(),
                       [](const auto& a, const auto& b) { return a.time < b.time; }));
  for (const frontends::headless::KeyEvent& event : script.key_events) check(!event.keys.empty());
  const auto first_end = std::find_if(script.captures.begin(), script.captures.end(),
                                      [](const frontends::headless::CaptureEvent& c) { return !c.time; });
  check(std::all_of(first_end, script.captures.end(), [](const auto& c) { return !c.time; }));
  check(std::is_sorted(script.captures.begin(), first_end,
                       [](const auto& a, const auto& b) { return *a.time < *b.time; }));
  for (const frontends::headless::CaptureEvent& capture : script.captures) check(!capture.file.empty());
  return 0;
}
