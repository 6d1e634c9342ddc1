/*
 * Turns a key and one modifier into the ASCII and scan code pair to be stored, or into nullopt
 * where the combination has none. Cursor keys go through a table of their own, while letters
 * borrow their scan code from pc::printableKeystroke and have only the ASCII half replaced.
 * Nothing here keeps state between calls.
 */
#include "frontends/bios_key_forms.h"

namespace frontends {

namespace {

struct CursorKeyCodes {
  pc::Keystroke plain;
  std::uint8_t ctrl_scan;  // 0: none on the 84-key keyboard
};

constexpr CursorKeyCodes cursorCodes(CursorKey key) {
  switch (key) {
    case CursorKey::up: return {pc::kKeyUp, 0};
    case CursorKey::down: return {pc::kKeyDown, 0};
    case CursorKey::left: return {pc::kKeyLeft, 0x73};
    case CursorKey::right: return {pc::kKeyRight, 0x74};
    case CursorKey::home: return {pc::kKeyHome, 0x77};
    case CursorKey::end: return {pc::kKeyEnd, 0x75};
    case CursorKey::pageUp: return {pc::kKeyPageUp, 0x84};
    case CursorKey::pageDown: return {pc::kKeyPageDown, 0x76};
    case CursorKey::insert: return {pc::kKeyInsert, 0};
    case CursorKey::del: return {pc::kKeyDelete, 0};
  }
  return {};
}

}  // namespace

std::optional<pc::Keystroke> cursorKeystroke(CursorKey key, pc::KeyModifier modifier) {
  const CursorKeyCodes codes = cursorCodes(key);
  switch (modifier) {
    case pc::KeyModifier::none:
    case pc::KeyModifier::shift: return codes.plain;
    case pc::KeyModifier::ctrl:
      // Zero marks a key with no Ctrl form, so Ctrl+Up ends here while Ctrl+Left goes on to give
      // {0, 0x73}.
      if (codes.ctrl_scan == 0) return std::nullopt;
      return pc::Keystroke{0, codes.ctrl_scan};
    case pc::KeyModifier::alt: return std::nullopt;
  }
  return std::nullopt;
}

std::optional<pc::Keystroke> functionKeystroke(int n, pc::KeyModifier modifier) {
  if (n < 1 || n > 10) return std::nullopt;
  return pc::functionKey(n, modifier);
}

std::optional<pc::Keystroke> altKeystroke(char key) {
  if (key >= 'A' && key <= 'Z') key = static_cast<char>(key - 'A' + 'a');
  // 5 gives 0x78 + 4 = 0x7C and 9 gives 0x80. 0 follows 9 on the keyboard but precedes 1 in ASCII,
  // hence its own case below.
  if (key >= '1' && key <= '9') return pc::Keystroke{0, static_cast<std::uint8_t>(0x78 + (key - '1'))};
  switch (key) {
    case '0': return pc::Keystroke{0, 0x81};
    case '-': return pc::Keystroke{0, 0x82};
    case '=': return pc::Keystroke{0, 0x83};
    default: break;
  }
  if (key < 'a' || key > 'z') return std::nullopt;
  // Dereferenced without a test, so the range check must stay above and printableKeystroke must
  // know each letter a to z.
  const std::optional<pc::Keystroke> plain = pc::printableKeystroke(key);
  return pc::Keystroke{0, plain->scan};
}

std::optional<pc::Keystroke> ctrlLetterKeystroke(char letter) {
  if (letter >= 'A' && letter <= 'Z') letter = static_cast<char>(letter - 'A' + 'a');
  if (letter < 'a' || letter > 'z') return std::nullopt;
  const std::optional<pc::Keystroke> plain = pc::printableKeystroke(letter);
  return pc::Keystroke{static_cast<std::uint8_t>(letter - 'a' + 1), plain->scan};
}

}  // namespace frontends
