// The places of the PC keyboard and their scan codes (set 1), for the front
// ends that translate host keys by where they sit rather than by what they
// mean in the host's layout. A place is named as the W3C UI Events `code`
// value names it ("KeyA", "Digit1", "BracketLeft", "Numpad7"): the name of
// the US layout's key at that place, which the browser reports as is and
// which the window's SDL scan codes (USB HID usages) map onto one for one.
//
// The keys that type a character take their scan code from that character's
// US keystroke (pc/pc_keys.h). On the 84-key keyboard the cursor keys are
// the numeric keypad's, so Numpad7 has Home's scan code, Numpad8 Up's, and
// so on.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace frontends {

enum class KeyPlace {
  // clang-format off
  keyA, keyB, keyC, keyD, keyE, keyF, keyG, keyH, keyI, keyJ, keyK, keyL, keyM,
  keyN, keyO, keyP, keyQ, keyR, keyS, keyT, keyU, keyV, keyW, keyX, keyY, keyZ,
  digit1, digit2, digit3, digit4, digit5, digit6, digit7, digit8, digit9, digit0,
  enter, escape, backspace, tab, space, minus, equal, bracketLeft, bracketRight, backslash, intlHash,
  semicolon, quote, backquote, comma, period, slash, intlBackslash,
  numpadDivide, numpadMultiply, numpadSubtract, numpadAdd, numpadEnter,
  numpad1, numpad2, numpad3, numpad4, numpad5, numpad6, numpad7, numpad8, numpad9, numpad0, numpadDecimal,
  // clang-format on
};

// The i-th letter key in the alphabet's order (0 = KeyA), and the i-th key
// of the digit row from the left (0 = Digit1, 9 = Digit0), for hosts that
// number them in those orders.
constexpr KeyPlace letterPlace(int i) { return static_cast<KeyPlace>(static_cast<int>(KeyPlace::keyA) + i); }
constexpr KeyPlace digitRowPlace(int i) { return static_cast<KeyPlace>(static_cast<int>(KeyPlace::digit1) + i); }

// The place's PC scan code; 0 for no place.
std::uint8_t pcScanCode(std::optional<KeyPlace> place);

// The place a W3C `code` value names, none for keys the PC keyboard lacks.
std::optional<KeyPlace> keyPlaceNamed(std::string_view code);

}  // namespace frontends
