/*
 * Turns a key's place on the keyboard into its PC scan code, and a W3C code name into its place,
 * both from one constant table. The two lookups chain: keyPlaceNamed gives an optional place that
 * pcScanCode takes as it is, so an unknown name ends as scan code 0. A row either borrows its scan
 * code from a character's US keystroke or holds its own. The lookup by place indexes the table
 * directly, which a compile-time check of the row order allows.
 */
#include "frontends/key_places.h"

#include <iterator>

#include "pc/pc_keys.h"

namespace frontends {

namespace {

// One row a place: its W3C name, and either the character the US layout
// types there unshifted (whose keystroke holds the scan code) or, for the
// places that type none, the scan code itself.
struct Place {
  KeyPlace place;
  std::string_view code;
  // When this is not 0 the scan code comes from the character and the row's scan is not read; 0
  // makes pcScanCode use scan.
  char us_character;
  std::uint8_t scan;
};

// A new place needs its row here at the same position as in KeyPlace, or the build stops at the
// static_assert below.
constexpr Place kPlaces[] = {
    {KeyPlace::keyA, "KeyA", 'a', 0},
    {KeyPlace::keyB, "KeyB", 'b', 0},
    {KeyPlace::keyC, "KeyC", 'c', 0},
    {KeyPlace::keyD, "KeyD", 'd', 0},
    {KeyPlace::keyE, "KeyE", 'e', 0},
    {KeyPlace::keyF, "KeyF", 'f', 0},
    {KeyPlace::keyG, "KeyG", 'g', 0},
    {KeyPlace::keyH, "KeyH", 'h', 0},
    {KeyPlace::keyI, "KeyI", 'i', 0},
    {KeyPlace::keyJ, "KeyJ", 'j', 0},
    {KeyPlace::keyK, "KeyK", 'k', 0},
    {KeyPlace::keyL, "KeyL", 'l', 0},
    {KeyPlace::keyM, "KeyM", 'm', 0},
    {KeyPlace::keyN, "KeyN", 'n', 0},
    {KeyPlace::keyO, "KeyO", 'o', 0},
    {KeyPlace::keyP, "KeyP", 'p', 0},
    {KeyPlace::keyQ, "KeyQ", 'q', 0},
    {KeyPlace::keyR, "KeyR", 'r', 0},
    {KeyPlace::keyS, "KeyS", 's', 0},
    {KeyPlace::keyT, "KeyT", 't', 0},
    {KeyPlace::keyU, "KeyU", 'u', 0},
    {KeyPlace::keyV, "KeyV", 'v', 0},
    {KeyPlace::keyW, "KeyW", 'w', 0},
    {KeyPlace::keyX, "KeyX", 'x', 0},
    {KeyPlace::keyY, "KeyY", 'y', 0},
    {KeyPlace::keyZ, "KeyZ", 'z', 0},
    {KeyPlace::digit1, "Digit1", '1', 0},
    {KeyPlace::digit2, "Digit2", '2', 0},
    {KeyPlace::digit3, "Digit3", '3', 0},
    {KeyPlace::digit4, "Digit4", '4', 0},
    {KeyPlace::digit5, "Digit5", '5', 0},
    {KeyPlace::digit6, "Digit6", '6', 0},
    {KeyPlace::digit7, "Digit7", '7', 0},
    {KeyPlace::digit8, "Digit8", '8', 0},
    {KeyPlace::digit9, "Digit9", '9', 0},
    {KeyPlace::digit0, "Digit0", '0', 0},
    {KeyPlace::enter, "Enter", 0, pc::kKeyEnter.scan},
    {KeyPlace::escape, "Escape", 0, pc::kKeyEscape.scan},
    {KeyPlace::backspace, "Backspace", 0, pc::kKeyBackspace.scan},
    {KeyPlace::tab, "Tab", 0, pc::kKeyTab.scan},
    {KeyPlace::space, "Space", ' ', 0},
    {KeyPlace::minus, "Minus", '-', 0},
    {KeyPlace::equal, "Equal", '=', 0},
    {KeyPlace::bracketLeft, "BracketLeft", '[', 0},
    {KeyPlace::bracketRight, "BracketRight", ']', 0},
    {KeyPlace::backslash, "Backslash", '\\', 0},
    {KeyPlace::intlHash, "IntlHash", '\\', 0},  // the ISO keyboard's key left of Enter, at the backslash's place
    {KeyPlace::semicolon, "Semicolon", ';', 0},
    {KeyPlace::quote, "Quote", '\'', 0},
    {KeyPlace::backquote, "Backquote", '`', 0},
    {KeyPlace::comma, "Comma", ',', 0},
    {KeyPlace::period, "Period", '.', 0},
    {KeyPlace::slash, "Slash", '/', 0},
    {KeyPlace::intlBackslash, "IntlBackslash", 0, 0x56},  // the ISO keyboard's key right of the left Shift
    {KeyPlace::numpadDivide, "NumpadDivide", '/', 0},     // the enhanced keyboard's, an extended Slash
    {KeyPlace::numpadMultiply, "NumpadMultiply", 0, 0x37},
    {KeyPlace::numpadSubtract, "NumpadSubtract", 0, 0x4A},
    {KeyPlace::numpadAdd, "NumpadAdd", 0, 0x4E},
    {KeyPlace::numpadEnter, "NumpadEnter", 0, pc::kKeyEnter.scan},
    {KeyPlace::numpad1, "Numpad1", 0, pc::kKeyEnd.scan},
    {KeyPlace::numpad2, "Numpad2", 0, pc::kKeyDown.scan},
    {KeyPlace::numpad3, "Numpad3", 0, pc::kKeyPageDown.scan},
    {KeyPlace::numpad4, "Numpad4", 0, pc::kKeyLeft.scan},
    {KeyPlace::numpad5, "Numpad5", 0, 0x4C},
    {KeyPlace::numpad6, "Numpad6", 0, pc::kKeyRight.scan},
    {KeyPlace::numpad7, "Numpad7", 0, pc::kKeyHome.scan},
    {KeyPlace::numpad8, "Numpad8", 0, pc::kKeyUp.scan},
    {KeyPlace::numpad9, "Numpad9", 0, pc::kKeyPageUp.scan},
    {KeyPlace::numpad0, "Numpad0", 0, pc::kKeyInsert.scan},
    {KeyPlace::numpadDecimal, "NumpadDecimal", 0, pc::kKeyDelete.scan},
};

// The table is in the order of the places, so a place is its own row's index.
constexpr bool inPlaceOrder() {
  for (std::size_t i = 0; i < std::size(kPlaces); ++i) {
    if (static_cast<std::size_t>(kPlaces[i].place) != i) return false;
  }
  return true;
}
// The size test catches what the loop cannot: with rows left off the end, the remaining ones are
// still in order but a late place would index past the table. It counts on numpadDecimal staying
// the last enumerator.
static_assert(inPlaceOrder() && std::size(kPlaces) == static_cast<std::size_t>(KeyPlace::numpadDecimal) + 1);

}  // namespace

std::uint8_t pcScanCode(std::optional<KeyPlace> place) {
  if (!place) return 0;
  const Place& row = kPlaces[static_cast<std::size_t>(*place)];
  // Numpad7 has no character and gives Home's scan code from its row; NumpadDivide has '/' and so
  // gives the same code as Slash.
  if (row.us_character == 0) return row.scan;
  // The result is dereferenced unchecked, so each character in the table must be one that
  // printableKeystroke knows.
  return pc::printableKeystroke(row.us_character)->scan;
}

std::optional<KeyPlace> keyPlaceNamed(std::string_view code) {
  for (const Place& row : kPlaces) {
    // The match is exact, case included: "keya" finds nothing.
    if (row.code == code) return row.place;
  }
  return std::nullopt;
}

}  // namespace frontends
