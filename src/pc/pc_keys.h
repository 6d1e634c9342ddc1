// Keystrokes of the PC keyboard as the BIOS stores them (ASCII code, scan
// code), for front ends that translate host keys. Extended keys carry ASCII 0.
#pragma once

#include <cstdint>
#include <optional>

#include "pc/bios_keyboard.h"

namespace pc {

inline constexpr Keystroke kKeyEscape{0x1B, 0x01};
inline constexpr Keystroke kKeyBackspace{0x08, 0x0E};
inline constexpr Keystroke kKeyTab{0x09, 0x0F};
inline constexpr Keystroke kKeyShiftTab{0, kKeyTab.scan};  // extended: the Tab key's scan code alone
inline constexpr Keystroke kKeyEnter{0x0D, 0x1C};
inline constexpr Keystroke kKeySpace{0x20, 0x39};
inline constexpr Keystroke kKeyHome{0, 0x47};
inline constexpr Keystroke kKeyUp{0, 0x48};
inline constexpr Keystroke kKeyPageUp{0, 0x49};
inline constexpr Keystroke kKeyLeft{0, 0x4B};
inline constexpr Keystroke kKeyRight{0, 0x4D};
inline constexpr Keystroke kKeyEnd{0, 0x4F};
inline constexpr Keystroke kKeyDown{0, 0x50};
inline constexpr Keystroke kKeyPageDown{0, 0x51};
inline constexpr Keystroke kKeyInsert{0, 0x52};
inline constexpr Keystroke kKeyDelete{0, 0x53};

enum class KeyModifier { none, shift, ctrl, alt };

// F1..F10 (n = 1..10): scan codes 3Bh..44h, with Shift 54h..5Dh, Ctrl
// 5Eh..67h, Alt 68h..71h; all extended.
constexpr Keystroke functionKey(int n, KeyModifier modifier) {
  const int base = modifier == KeyModifier::shift  ? 0x54
                   : modifier == KeyModifier::ctrl ? 0x5E
                   : modifier == KeyModifier::alt  ? 0x68
                                                   : 0x3B;
  return {0, static_cast<std::uint8_t>(base + n - 1)};
}

// A printable character (20h..7Eh) as the US keyboard types it, with the
// scan code of its key.
std::optional<Keystroke> printableKeystroke(char c);

}  // namespace pc
