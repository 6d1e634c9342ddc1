#include "frontends/window/sdl_keys.h"

#include <optional>

#include "frontends/bios_key_forms.h"
#include "frontends/key_places.h"
#include "pc/cp437.h"
#include "pc/pc_keys.h"

namespace frontends::window {

namespace {

// A combination without a BIOS keystroke comes in empty and becomes a default HostKey, the same
// answer as for a key that types text.
HostKey pressOf(std::optional<pc::Keystroke> keystroke) {
  if (!keystroke) return {};
  return {HostKey::Kind::keystroke, *keystroke};
}

std::optional<CursorKey> cursorKeyOf(SDL_Keycode sym, bool num_lock) {
  switch (sym) {
    case SDLK_UP: return CursorKey::up;
    case SDLK_DOWN: return CursorKey::down;
    case SDLK_LEFT: return CursorKey::left;
    case SDLK_RIGHT: return CursorKey::right;
    case SDLK_HOME: return CursorKey::home;
    case SDLK_END: return CursorKey::end;
    case SDLK_PAGEUP: return CursorKey::pageUp;
    case SDLK_PAGEDOWN: return CursorKey::pageDown;
    case SDLK_INSERT: return CursorKey::insert;
    case SDLK_DELETE: return CursorKey::del;
    default: break;
  }
  // The numeric keypad is the cursor block while Num Lock is off; with it on
  // its digits come as text.
  if (num_lock) return std::nullopt;
  // Keypad 5 has no cursor meaning and falls to the default.
  switch (sym) {
    case SDLK_KP_8: return CursorKey::up;
    case SDLK_KP_2: return CursorKey::down;
    case SDLK_KP_4: return CursorKey::left;
    case SDLK_KP_6: return CursorKey::right;
    case SDLK_KP_7: return CursorKey::home;
    case SDLK_KP_1: return CursorKey::end;
    case SDLK_KP_9: return CursorKey::pageUp;
    case SDLK_KP_3: return CursorKey::pageDown;
    case SDLK_KP_0: return CursorKey::insert;
    case SDLK_KP_PERIOD: return CursorKey::del;
    default: return std::nullopt;
  }
}

int functionKeyNumber(SDL_Keycode sym) {
  // SDL numbers F1 to F12 consecutively, so F10 gives 9 + 1 = 10; 0 tells the caller it is another
  // key.
  if (sym >= SDLK_F1 && sym <= SDLK_F12) return static_cast<int>(sym - SDLK_F1) + 1;
  return 0;
}

}  // namespace

std::optional<KeyPlace> keyPlaceAt(SDL_Scancode scancode) {
  // SDL scan codes are USB HID usages: letters 04h..1Dh in alphabetical
  // order, then the digit row, then Enter, Esc and so on.
  if (scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z) return letterPlace(scancode - SDL_SCANCODE_A);
  // SDL puts 0 after 9, as the keyboard does, so key 1 gives index 0 and key 0 gives index 9.
  if (scancode >= SDL_SCANCODE_1 && scancode <= SDL_SCANCODE_0) return digitRowPlace(scancode - SDL_SCANCODE_1);
  switch (scancode) {
    case SDL_SCANCODE_RETURN: return KeyPlace::enter;
    case SDL_SCANCODE_ESCAPE: return KeyPlace::escape;
    case SDL_SCANCODE_BACKSPACE: return KeyPlace::backspace;
    case SDL_SCANCODE_TAB: return KeyPlace::tab;
    case SDL_SCANCODE_SPACE: return KeyPlace::space;
    case SDL_SCANCODE_MINUS: return KeyPlace::minus;
    case SDL_SCANCODE_EQUALS: return KeyPlace::equal;
    case SDL_SCANCODE_LEFTBRACKET: return KeyPlace::bracketLeft;
    case SDL_SCANCODE_RIGHTBRACKET: return KeyPlace::bracketRight;
    case SDL_SCANCODE_BACKSLASH: return KeyPlace::backslash;
    case SDL_SCANCODE_NONUSHASH: return KeyPlace::intlHash;
    case SDL_SCANCODE_SEMICOLON: return KeyPlace::semicolon;
    case SDL_SCANCODE_APOSTROPHE: return KeyPlace::quote;
    case SDL_SCANCODE_GRAVE: return KeyPlace::backquote;
    case SDL_SCANCODE_COMMA: return KeyPlace::comma;
    case SDL_SCANCODE_PERIOD: return KeyPlace::period;
    case SDL_SCANCODE_SLASH: return KeyPlace::slash;
    case SDL_SCANCODE_NONUSBACKSLASH: return KeyPlace::intlBackslash;
    case SDL_SCANCODE_KP_DIVIDE: return KeyPlace::numpadDivide;
    case SDL_SCANCODE_KP_MULTIPLY: return KeyPlace::numpadMultiply;
    case SDL_SCANCODE_KP_MINUS: return KeyPlace::numpadSubtract;
    case SDL_SCANCODE_KP_PLUS: return KeyPlace::numpadAdd;
    case SDL_SCANCODE_KP_ENTER: return KeyPlace::numpadEnter;
    case SDL_SCANCODE_KP_1: return KeyPlace::numpad1;
    case SDL_SCANCODE_KP_2: return KeyPlace::numpad2;
    case SDL_SCANCODE_KP_3: return KeyPlace::numpad3;
    case SDL_SCANCODE_KP_4: return KeyPlace::numpad4;
    case SDL_SCANCODE_KP_5: return KeyPlace::numpad5;
    case SDL_SCANCODE_KP_6: return KeyPlace::numpad6;
    case SDL_SCANCODE_KP_7: return KeyPlace::numpad7;
    case SDL_SCANCODE_KP_8: return KeyPlace::numpad8;
    case SDL_SCANCODE_KP_9: return KeyPlace::numpad9;
    case SDL_SCANCODE_KP_0: return KeyPlace::numpad0;
    case SDL_SCANCODE_KP_PERIOD: return KeyPlace::numpadDecimal;
    default: return std::nullopt;
  }
}

std::uint8_t pcScanCode(SDL_Scancode scancode) { return frontends::pcScanCode(keyPlaceAt(scancode)); }

// Only left Alt counts: suppressing on right Alt too would lose the characters that AltGr types.
bool suppressesText(const SDL_Keysym& key) { return (key.mod & KMOD_LALT) != 0; }

// The end screen passes over these keys, so that pressing Shift alone does not close the window.
bool isModifierKey(SDL_Keycode key) {
  switch (key) {
    case SDLK_LSHIFT:
    case SDLK_RSHIFT:
    case SDLK_LCTRL:
    case SDLK_RCTRL:
    case SDLK_LALT:
    case SDLK_RALT:
    case SDLK_LGUI:
    case SDLK_RGUI:
    case SDLK_MODE:
    case SDLK_CAPSLOCK:
    case SDLK_NUMLOCKCLEAR:
    case SDLK_SCROLLLOCK: return true;
    default: return false;
  }
}

HostKey keyPressFor(const SDL_Keysym& key) {
  const bool shift = (key.mod & KMOD_SHIFT) != 0;
  const bool ctrl = (key.mod & KMOD_CTRL) != 0;
  // The right Alt key is AltGr on many layouts: it types characters.
  const bool alt = (key.mod & KMOD_LALT) != 0;
  const pc::KeyModifier modifier = strongestModifier(shift, ctrl, alt);
  const SDL_Keycode sym = key.sym;

  if (sym == SDLK_RETURN && alt) return {HostKey::Kind::toggleFullScreen, {}};
  if ((ctrl && (sym == SDLK_c || sym == SDLK_PAUSE)) || sym == SDLK_CANCEL) return {HostKey::Kind::breakKey, {}};
  if (sym == SDLK_PAUSE || sym == SDLK_F12) return {HostKey::Kind::pauseKey, {}};
  if (sym == SDLK_F5 && modifier == pc::KeyModifier::ctrl) return {HostKey::Kind::screenshotKey, {}};
  if (const std::optional<CursorKey> cursor = cursorKeyOf(sym, (key.mod & KMOD_NUM) != 0)) {
    if (modifier == pc::KeyModifier::alt) {
      if (*cursor == CursorKey::left) return {HostKey::Kind::back, {}};
      if (*cursor == CursorKey::down) return {HostKey::Kind::bookmarksKey, {}};
    }
    if (modifier == pc::KeyModifier::ctrl) {
      if (*cursor == CursorKey::up) return {HostKey::Kind::volumeUp, {}};
      if (*cursor == CursorKey::down) return {HostKey::Kind::volumeDown, {}};
      if (*cursor == CursorKey::del) return {HostKey::Kind::muteKey, {}};
    }
    return pressOf(cursorKeystroke(*cursor, modifier));
  }
  if (const int n = functionKeyNumber(sym); n > 0) return pressOf(functionKeystroke(n, modifier));
  switch (sym) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return pressOf(pc::kKeyEnter);
    case SDLK_ESCAPE: return pressOf(pc::kKeyEscape);
    case SDLK_BACKSPACE: return pressOf(pc::kKeyBackspace);
    case SDLK_TAB: return pressOf(shift ? pc::kKeyShiftTab : pc::kKeyTab);
    default: break;
  }
  // Letters and digits with Alt or Ctrl type no text; the key's character in
  // the layout names it, as the keyboard driver of a PC would.
  if (sym >= 0 && sym < 0x80) {
    const char c = static_cast<char>(sym);
    if (alt && !ctrl) {
      if (c == '/') return {HostKey::Kind::findKey, {}};
      if (c == 'b') return {HostKey::Kind::bookmarkKey, {}};
    }
    if (alt) return pressOf(altKeystroke(c));
    if (ctrl) return pressOf(ctrlLetterKeystroke(c));
  }
  return {};
}

std::vector<pc::Keystroke> textKeystrokes(std::string_view utf8, std::uint8_t scan) {
  std::vector<pc::Keystroke> keys;
  while (!utf8.empty()) {
    const std::optional<pc::DecodedUtf8> decoded = pc::decodeUtf8(utf8);
    if (!decoded) {
      // A byte that does not decode is dropped alone, so the loop moves on and the text after it
      // is still read.
      utf8.remove_prefix(1);
      continue;
    }
    utf8.remove_prefix(decoded->length);
    const char32_t c = decoded->character;
    const std::optional<std::uint8_t> byte = pc::unicodeToCp437(c);
    // Below 20h code page 437 holds pictures that no layout types.
    if (!byte || *byte < 0x20) continue;
    keys.push_back({*byte, scan});
    // Only the first stored keystroke takes the scan code: "ab" with 1Eh gives 61h with 1Eh, then
    // 62h with 0. A character skipped above leaves it for the next one.
    scan = 0;
  }
  return keys;
}

}  // namespace frontends::window
