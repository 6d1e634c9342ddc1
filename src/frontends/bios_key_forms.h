// The keystrokes the PC BIOS stores for keys pressed with Shift, Ctrl or Alt,
// shared by the front ends that translate host keys (window, terminal).
//
// The viewer reads keys with INT 16h function 00h, which hands out only the
// codes of the 84-key keyboard: a combination that exists only on the
// enhanced keyboard (Ctrl+Up, Alt+Left, F11) is skipped by that function, so
// these tables give no keystroke for it. Source: the IBM PC AT BIOS keyboard
// tables.
#pragma once

#include <cstdint>
#include <optional>

#include "pc/pc_keys.h"

namespace frontends {

enum class CursorKey { up, down, left, right, home, end, pageUp, pageDown, insert, del };

// With several modifiers held the BIOS looks at Alt first, then Ctrl, then
// Shift.
constexpr pc::KeyModifier strongestModifier(bool shift, bool ctrl, bool alt) {
  return alt     ? pc::KeyModifier::alt
         : ctrl  ? pc::KeyModifier::ctrl
         : shift ? pc::KeyModifier::shift
                 : pc::KeyModifier::none;
}

// A cursor block key. Shift gives the plain key (on the grey keys of the
// enhanced keyboard); Ctrl gives 77h, 75h, 84h, 76h, 73h, 74h for Home, End,
// PgUp, PgDn, Left, Right; the rest exist only on the enhanced keyboard.
std::optional<pc::Keystroke> cursorKeystroke(CursorKey key, pc::KeyModifier modifier);

// F1..F10 with a modifier; F11 and F12 (n = 11, 12) exist only on the
// enhanced keyboard.
std::optional<pc::Keystroke> functionKeystroke(int n, pc::KeyModifier modifier);

// Alt with a letter or digit key (a..z, 0..9, '-', '='): ASCII 0 and the
// key's scan code, or 78h..83h for the top row.
std::optional<pc::Keystroke> altKeystroke(char key);

// Ctrl with a letter key: ASCII 01h..1Ah and the letter's scan code.
std::optional<pc::Keystroke> ctrlLetterKeystroke(char letter);

}  // namespace frontends
