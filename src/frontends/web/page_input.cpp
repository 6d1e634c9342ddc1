#include "frontends/web/page_input.h"

#include <array>
#include <optional>
#include <utility>

#include "frontends/bios_key_forms.h"
#include "pc/cp437.h"
#include "pc/pc_keys.h"

namespace frontends::web {

namespace {

PageKey pressOf(std::optional<pc::Keystroke> keystroke) {
  if (!keystroke) return {};
  return {PageKey::Kind::keystroke, *keystroke};
}

// The cursor block by meaning: the numeric keypad with Num Lock off reports
// these same names, with it on its digits.
std::optional<CursorKey> cursorKeyOf(std::string_view key) {
  static constexpr std::array<std::pair<std::string_view, CursorKey>, 10> kNames{{
      {"ArrowUp", CursorKey::up},
      {"ArrowDown", CursorKey::down},
      {"ArrowLeft", CursorKey::left},
      {"ArrowRight", CursorKey::right},
      {"Home", CursorKey::home},
      {"End", CursorKey::end},
      {"PageUp", CursorKey::pageUp},
      {"PageDown", CursorKey::pageDown},
      {"Insert", CursorKey::insert},
      {"Delete", CursorKey::del},
  }};
  for (const auto& [name, cursor] : kNames) {
    if (key == name) return cursor;
  }
  return std::nullopt;
}

// "F1".."F12" as 1..12, else 0.
int functionKeyNumber(std::string_view key) {
  if (key.size() < 2 || key.size() > 3 || key[0] != 'F') return 0;
  int n = 0;
  for (const char c : key.substr(1)) {
    if (c < '0' || c > '9') return 0;
    n = n * 10 + (c - '0');
  }
  return n >= 1 && n <= 12 ? n : 0;
}

// The character a letter, digit, '-' or '=' key names without modifiers, as
// Alt and Ctrl forms need it: from the layout's meaning when that is one
// ASCII character, else from the key's place.
std::optional<char> plainKeyCharacter(std::string_view key, std::string_view code) {
  if (key.size() == 1 && key[0] > 0x20 && key[0] < 0x7F) {
    const char c = key[0];
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  }
  if (code.size() == 4 && code.starts_with("Key")) return static_cast<char>(code[3] - 'A' + 'a');
  if (code.size() == 6 && code.starts_with("Digit")) return code[5];
  if (code == "Minus") return '-';
  if (code == "Equal") return '=';
  return std::nullopt;
}

}  // namespace

std::uint8_t pcScanCodeAt(std::string_view code) {
  static constexpr std::array<std::uint8_t, 26> kLetters{0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                                         0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                                         0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
  if (code.size() == 4 && code.starts_with("Key") && code[3] >= 'A' && code[3] <= 'Z') return kLetters[code[3] - 'A'];
  if (code.size() == 6 && code.starts_with("Digit") && code[5] >= '0' && code[5] <= '9') {
    // Digit1..Digit9 are 02h..0Ah, Digit0 0Bh.
    return code[5] == '0' ? 0x0B : static_cast<std::uint8_t>(0x02 + (code[5] - '1'));
  }
  static constexpr std::array<std::pair<std::string_view, std::uint8_t>, 34> kPlaces{{
      {"Enter", 0x1C},          {"Escape", 0x01},        {"Backspace", 0x0E},     {"Tab", 0x0F},
      {"Space", 0x39},          {"Minus", 0x0C},         {"Equal", 0x0D},         {"BracketLeft", 0x1A},
      {"BracketRight", 0x1B},   {"Backslash", 0x2B},     {"IntlHash", 0x2B},      {"Semicolon", 0x27},
      {"Quote", 0x28},          {"Backquote", 0x29},     {"Comma", 0x33},         {"Period", 0x34},
      {"Slash", 0x35},          {"NumpadDivide", 0x35},  {"IntlBackslash", 0x56}, {"NumpadMultiply", 0x37},
      {"NumpadSubtract", 0x4A}, {"NumpadAdd", 0x4E},     {"NumpadEnter", 0x1C},   {"Numpad7", 0x47},
      {"Numpad8", 0x48},        {"Numpad9", 0x49},       {"Numpad4", 0x4B},       {"Numpad5", 0x4C},
      {"Numpad6", 0x4D},        {"Numpad1", 0x4F},       {"Numpad2", 0x50},       {"Numpad3", 0x51},
      {"Numpad0", 0x52},        {"NumpadDecimal", 0x53},
  }};
  for (const auto& [place, scan] : kPlaces) {
    if (code == place) return scan;
  }
  return 0;
}

PageKey pageKeyFor(std::string_view key, std::string_view code, KeyEventModifiers modifiers) {
  const pc::KeyModifier modifier = strongestModifier(modifiers.shift, modifiers.ctrl, modifiers.alt);
  // Ctrl+Pause reports the key "Cancel" (Ctrl+Break, as on a PC keyboard).
  if (key == "Cancel" || (modifiers.ctrl && (code == "Pause" || code == "KeyC"))) return {PageKey::Kind::breakKey, {}};
  if (const std::optional<CursorKey> cursor = cursorKeyOf(key)) return pressOf(cursorKeystroke(*cursor, modifier));
  if (const int n = functionKeyNumber(key); n > 0) return pressOf(functionKeystroke(n, modifier));
  if (key == "Enter") return pressOf(pc::kKeyEnter);
  if (key == "Escape") return pressOf(pc::kKeyEscape);
  if (key == "Backspace") return pressOf(pc::kKeyBackspace);
  if (key == "Tab") return pressOf(modifiers.shift ? pc::Keystroke{0, 0x0F} : pc::kKeyTab);
  if (modifiers.alt || modifiers.ctrl) {
    const std::optional<char> c = plainKeyCharacter(key, code);
    if (!c) return {};
    return pressOf(modifiers.alt ? altKeystroke(*c) : ctrlLetterKeystroke(*c));
  }
  // A key that means one character: "a", "é", " ". Names of keys without a
  // character ("Shift", "Dead", "Unidentified") are longer than one.
  const std::optional<pc::DecodedUtf8> decoded = pc::decodeUtf8(key);
  if (!decoded || decoded->length != key.size()) return {};
  const std::optional<std::uint8_t> byte = pc::unicodeToCp437(decoded->character);
  // Below 20h code page 437 holds pictures that no layout types.
  if (!byte || *byte < 0x20) return {};
  return pressOf(pc::Keystroke{*byte, pcScanCodeAt(code)});
}

std::string endStatusLine(int status, bool stopped_by_break, std::string_view standard_output) {
  if (status == 0) return "The issue has ended.";
  if (stopped_by_break && status == 255) return "You stopped the issue with Ctrl+Break.";
  // The runtime's report, "Runtime error NNN at LOCATION.", is the program's
  // last line of output.
  const std::size_t report = standard_output.rfind("Runtime error");
  if (report != std::string_view::npos) {
    std::string_view line = standard_output.substr(report);
    line = line.substr(0, line.find_first_of("\r\n"));
    return "The issue stopped on an error: " + std::string(line);
  }
  return "The issue stopped with exit status " + std::to_string(status) + ".";
}

}  // namespace frontends::web
