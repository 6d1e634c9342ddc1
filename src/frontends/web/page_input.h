// What the page hands the machine: browser key events as BIOS keystrokes, and
// the line under the canvas that says how the program ended. Plain functions
// of their arguments, so they are built and tested natively too.
//
// A browser's keydown event names the key twice: `key` is what it means in
// the keyboard layout ("a", "A", "é", "ArrowUp", "F5", "Escape") and `code`
// is where it sits ("KeyA", "Numpad8", "Pause"). Keys that mean a character
// become that character's code page 437 byte with the PC scan code of the
// key's place, as a PC with that layout's keyboard driver would store it;
// the cursor block, function keys, Enter, Esc, Backspace and Tab, and Ctrl or
// Alt with letters, become the BIOS's keystrokes for them (bios_key_forms.h).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "frontends/host_key.h"

namespace frontends::web {

struct KeyEventModifiers {
  bool shift = false;
  bool ctrl = false;
  bool alt = false;  // the Alt key; AltGr is reported as a layout's character
};

// The keystroke for one keydown event; `nothing` for keys the PC keyboard
// lacks or whose character code page 437 does not hold.
HostKey pageKeyFor(std::string_view key, std::string_view code, KeyEventModifiers modifiers);

// The PC keyboard's scan code (set 1) of the key at a DOM `code` place, 0 for
// keys it lacks.
std::uint8_t pcScanCodeAt(std::string_view code);

// The line under the canvas once the program has ended: how it ended, in
// words (the page offers to read the issue again beside it). `standard_output` is what the program wrote (its runtime
// error report); `stopped_by_break` whether the page sent the break key.
std::string endStatusLine(int status, bool stopped_by_break, std::string_view standard_output);

}  // namespace frontends::web
