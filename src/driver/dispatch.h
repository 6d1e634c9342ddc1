// The key dispatch of the main loop, as pure decisions so that one table of
// cases can test them.
#pragma once

#include <cstdint>

namespace driver {

// What an extended key's second code selects.
enum class ExtendedKeyAction : std::uint8_t {
  none,
  up,
  down,
  pageUp,
  pageDown,
  home,
  end,
  previousSection,
  nextSection,
};

// Only a..z change, to A..Z.
constexpr std::uint8_t upCase(std::uint8_t code) {
  return (code >= 'a' && code <= 'z') ? static_cast<std::uint8_t>(code - 'a' + 'A') : code;
}

// The second code is compared after upper-casing, so lower-case g, h, i, k,
// m, o, p and q (Ctrl+F10, Alt+F1, Alt+F2, Alt+F4, Alt+F6, Alt+F8, Alt+F9,
// Alt+F10 on the PC keyboard) act like Home, Up, Page Up, Left, Right, End,
// Down and Page Down.
constexpr ExtendedKeyAction extendedKeyAction(std::uint8_t second_code) {
  switch (upCase(second_code)) {
    case 72: return ExtendedKeyAction::up;               // H: Up
    case 80: return ExtendedKeyAction::down;             // P: Down
    case 73: return ExtendedKeyAction::pageUp;           // I: Page Up
    case 81: return ExtendedKeyAction::pageDown;         // Q: Page Down
    case 71: return ExtendedKeyAction::home;             // G: Home
    case 79: return ExtendedKeyAction::end;              // O: End
    case 75: return ExtendedKeyAction::previousSection;  // K: Left
    case 77: return ExtendedKeyAction::nextSection;      // M: Right
    default: return ExtendedKeyAction::none;
  }
}

inline constexpr std::uint8_t kEscape = 27;
inline constexpr std::uint8_t kSpace = 32;

}  // namespace driver
