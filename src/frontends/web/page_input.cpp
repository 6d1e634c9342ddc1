#include "frontends/web/page_input.h"

#include <array>
#include <optional>
#include <utility>

#include "frontends/bios_key_forms.h"
#include "frontends/key_places.h"
#include "pc/cp437.h"
#include "pc/pc_keys.h"

namespace frontends::web {

namespace {

HostKey pressOf(std::optional<pc::Keystroke> keystroke) {
  if (!keystroke) return {};
  return {HostKey::Kind::keystroke, *keystroke};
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

std::uint8_t pcScanCodeAt(std::string_view code) { return pcScanCode(keyPlaceNamed(code)); }

HostKey pageKeyFor(std::string_view key, std::string_view code, KeyEventModifiers modifiers) {
  const pc::KeyModifier modifier = strongestModifier(modifiers.shift, modifiers.ctrl, modifiers.alt);
  // Ctrl+Pause reports the key "Cancel" (Ctrl+Break, as on a PC keyboard).
  if (key == "Cancel" || (modifiers.ctrl && (code == "Pause" || code == "KeyC"))) return {HostKey::Kind::breakKey, {}};
  if (const std::optional<CursorKey> cursor = cursorKeyOf(key)) return pressOf(cursorKeystroke(*cursor, modifier));
  if (const int n = functionKeyNumber(key); n > 0) return pressOf(functionKeystroke(n, modifier));
  if (key == "Enter") return pressOf(pc::kKeyEnter);
  if (key == "Escape") return pressOf(pc::kKeyEscape);
  if (key == "Backspace") return pressOf(pc::kKeyBackspace);
  if (key == "Tab") return pressOf(modifiers.shift ? pc::kKeyShiftTab : pc::kKeyTab);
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
