// SDL keyboard events as BIOS keystrokes.
//
// Two kinds of SDL event carry keys. Key presses (SDL_KEYDOWN, repeated by
// SDL while a key is held) give the keys that type no text: the cursor
// block, F1-F10 with Shift, Ctrl or Alt, Enter, Esc, Backspace, Tab, Ctrl
// and Alt with letters, and the break key (Ctrl+C, Ctrl+Break); and the
// reader's controls (reader_controls.h): Pause and F12, Ctrl+Delete,
// Ctrl+Up and Ctrl+Down, Ctrl+F5; and the typing line's (typing_line.h):
// Alt+/ (find), Alt+B (a bookmark), Alt+Down (the bookmarks). Text input
// (SDL_TEXTINPUT) gives printable characters as the keyboard layout types
// them; each becomes its code page 437 byte with the PC scan code of the key
// that was pressed for it, as a PC with that layout's keyboard driver would
// store it.
#pragma once

#include <SDL2/SDL.h>

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "frontends/host_key.h"
#include "frontends/key_places.h"
#include "pc/bios_keyboard.h"

namespace frontends::window {

// What a key press means; `nothing` for keys that type text (their
// character comes as text input) or that the PC keyboard lacks.
HostKey keyPressFor(const SDL_Keysym& key);

// The PC keyboard's place at an SDL scan code (a physical position), none
// for keys it lacks; and that place's scan code (set 1), 0 for none.
std::optional<KeyPlace> keyPlaceAt(SDL_Scancode scancode);
std::uint8_t pcScanCode(SDL_Scancode scancode);

// Shift, Ctrl, Alt, the Windows keys and the lock keys: pressed alone they
// type nothing (a reader switching windows with Alt+Tab presses Alt).
bool isModifierKey(SDL_Keycode key);

// Whether text input should be ignored after this key press: with the left
// Alt key held the press itself is the keystroke (Alt+letter).
bool suppressesText(const SDL_Keysym& key);

// The keystrokes of a piece of text input (UTF-8): printable ASCII and the
// other characters code page 437 holds; the first takes `scan`, the scan code
// of the key pressed for it.
std::vector<pc::Keystroke> textKeystrokes(std::string_view utf8, std::uint8_t scan);

}  // namespace frontends::window
