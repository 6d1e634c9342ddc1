// VGA colour text memory and the text cursor.
//
// Text memory: 4000 bytes at B800h:0000, 80x25 cells row by row, each cell a
// character code (code page 437) followed by an attribute byte. The adapter
// shows it continuously.
//
// The attribute byte, with blink enabled (the mode set's default):
//
//     7   6   5   4   3   2   1   0
//   +---+-----------+---------------+
//   | B | backgrnd  |  foreground   |
//   +---+-----------+---------------+
//   B: the cell's character blinks (background colours are 0..7 only)
//
// Foreground and background are attribute colours 0..15, shown through the
// attribute controller's palette registers (kAttributeColourRegister).
//
// The cursor: the CRTC's cursor start (0Ah) and end (0Bh) scan lines and its
// location; the BIOS keeps the cursor position as row and column. A start
// line with bit 5 set hides the cursor.
#pragma once

#include <array>
#include <cstdint>

namespace pc {

inline constexpr int kTextColumns = 80;
inline constexpr int kTextRows = 25;
inline constexpr int kTextCells = kTextColumns * kTextRows;
inline constexpr int kBytesPerCell = 2;  // character, then attribute
inline constexpr int kTextMemoryBytes = kTextCells * kBytesPerCell;

using TextMemory = std::array<std::uint8_t, kTextMemoryBytes>;

// Text memory as the BIOS clears it (mode set, and the power-on screen DOS
// leaves): blanks in light grey on black.
void clearToBlanks(TextMemory& text);
// Whether `text` holds nothing but those blanks.
bool holdsOnlyBlanks(const TextMemory& text);

constexpr std::uint8_t foregroundOf(std::uint8_t attribute) { return static_cast<std::uint8_t>(attribute & 0x0F); }
constexpr std::uint8_t backgroundOf(std::uint8_t attribute) {
  return static_cast<std::uint8_t>((attribute >> 4) & 0x07);
}
constexpr bool blinks(std::uint8_t attribute) { return (attribute & 0x80) != 0; }
// The attribute with the blink bit clear, foreground and background kept.
constexpr std::uint8_t withoutBlink(std::uint8_t attribute) { return static_cast<std::uint8_t>(attribute & 0x7F); }
// The attribute with its foreground replaced by `colour` (0..15), background
// kept, blink clear.
constexpr std::uint8_t withForeground(std::uint8_t attribute, std::uint8_t colour) {
  return static_cast<std::uint8_t>((attribute & 0x70) | (colour & 0x0F));
}

struct CursorState {
  int row = 0;                     // 0..24
  int column = 0;                  // 0..79
  std::uint8_t start_line = 0x0D;  // CRTC 0Ah: bit 5 hides the cursor
  std::uint8_t end_line = 0x0E;    // CRTC 0Bh
  bool hidden() const { return (start_line & 0x20) != 0; }
  friend bool operator==(const CursorState&, const CursorState&) = default;
};

// The VGA BIOS's cursor emulation, on by default: a shape given for the
// 8-line cell of the CGA (such as 6,7, the underline) is turned into one for
// the 16-line cell of VGA text mode by the rule of IBM's VGA BIOS (6,7
// becomes 13,14; the rule in vga_text.cpp). A shape with any of bits 5-7 set
// in the start or the end is stored as given.
struct CursorShape {
  std::uint8_t start_line;
  std::uint8_t end_line;
};
CursorShape emulateCgaCursorShape(std::uint8_t start_line, std::uint8_t end_line);

}  // namespace pc
