// The page's key events as BIOS keystrokes, and its end-of-program line.
#include "frontends/web/page_input.h"

#include <gtest/gtest.h>

#include <string>

#include "pc/pc_keys.h"

namespace {

using frontends::HostKey;
using frontends::web::endStatusLine;
using frontends::web::KeyEventModifiers;
using frontends::web::pageKeyFor;

HostKey keystroke(std::uint8_t ascii, std::uint8_t scan) { return {HostKey::Kind::keystroke, {ascii, scan}}; }
constexpr KeyEventModifiers kNone{};
constexpr KeyEventModifiers kShift{true, false, false};
constexpr KeyEventModifiers kCtrl{false, true, false};
constexpr KeyEventModifiers kAlt{false, false, true};

struct KeyCase {
  const char* key;
  const char* code;
  KeyEventModifiers modifiers;
  HostKey expected;
};

TEST(PageInputTest, KeyEventsBecomeTheBiosKeystrokes) {
  const HostKey nothing{};
  const HostKey breakKey{HostKey::Kind::breakKey, {}};
  const KeyCase cases[] = {
      // The cursor block, and the keypad without Num Lock, by meaning.
      {"ArrowRight", "ArrowRight", kNone, keystroke(0, 0x4D)},
      {"ArrowUp", "Numpad8", kNone, keystroke(0, 0x48)},
      {"PageDown", "PageDown", kNone, keystroke(0, 0x51)},
      {"Home", "Home", kCtrl, keystroke(0, 0x77)},
      {"ArrowUp", "ArrowUp", kCtrl, nothing},  // enhanced keyboard only
      // Function keys with modifiers (the aliases); F11 is enhanced only.
      {"F1", "F1", kNone, keystroke(0, 0x3B)},
      {"F10", "F10", kShift, keystroke(0, 0x5D)},
      {"F3", "F3", kAlt, keystroke(0, 0x6A)},
      {"F11", "F11", kNone, nothing},
      {"Escape", "Escape", kNone, keystroke(0x1B, 0x01)},
      {"Enter", "NumpadEnter", kNone, keystroke(0x0D, 0x1C)},
      {"Tab", "Tab", kShift, keystroke(0, 0x0F)},
      // Characters as the layout types them, with the scan code of the place.
      {"q", "KeyQ", kNone, keystroke('q', 0x10)},
      {"Q", "KeyQ", kShift, keystroke('Q', 0x10)},
      {"a", "KeyQ", kNone, keystroke('a', 0x10)},  // AZERTY's A sits at Q
      {" ", "Space", kNone, keystroke(' ', 0x39)},
      {"0", "Digit0", kNone, keystroke('0', 0x0B)},
      {"\xC3\xA9", "Digit2", kNone, keystroke(0x82, 0x03)},  // é, code page 437 82h
      {"\xE2\x82\xAC", "KeyE", kNone, nothing},              // € is not in code page 437
      {"Shift", "ShiftLeft", kShift, nothing},
      {"Dead", "BracketLeft", kNone, nothing},
      // Ctrl and Alt with letters name the key by its meaning.
      {"x", "KeyX", kAlt, keystroke(0, 0x2D)},
      {"1", "Digit1", kAlt, keystroke(0, 0x78)},
      {"a", "KeyQ", kCtrl, keystroke(0x01, 0x1E)},
      // Ctrl+Break (the browser's "Cancel" for Ctrl+Pause) and Ctrl+C.
      {"Cancel", "Pause", kCtrl, breakKey},
      {"Pause", "Pause", kCtrl, breakKey},
      {"c", "KeyC", kCtrl, breakKey},
      {"Pause", "Pause", kNone, nothing},
  };
  for (const KeyCase& c : cases) {
    EXPECT_EQ(pageKeyFor(c.key, c.code, c.modifiers), c.expected) << c.key << " at " << c.code;
  }
}

TEST(PageInputTest, TheEndLineSaysHowTheProgramEnded) {
  EXPECT_EQ(endStatusLine(0, false, ""), "The issue has ended.");
  EXPECT_EQ(endStatusLine(255, true, "^C\r\n"), "You stopped the issue with Ctrl+Break.");
  EXPECT_EQ(endStatusLine(2, false, "Runtime error 002 at 0000:0036.\r\n"),
            "The issue stopped on an error: Runtime error 002 at 0000:0036.");
  // Without the break key a 255 is no break (a runtime error 255).
  EXPECT_EQ(endStatusLine(255, false, "x\r\nRuntime error 255 at 0000:0010.\r\n"),
            "The issue stopped on an error: Runtime error 255 at 0000:0010.");
  EXPECT_EQ(endStatusLine(3, false, "no report\r\n"), "The issue stopped with exit status 3.");
}

}  // namespace
