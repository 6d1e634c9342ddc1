// VGA colour text memory and the text cursor.
//
// Text memory: 4000 bytes at B800h:0000, 80x25 cells row by row, each cell a
// character code (code page 437) followed by an attribute byte (bits 0-3
// foreground, 4-6 background, 7 blink). The adapter shows it continuously.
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
inline constexpr int kTextMemoryBytes = kTextColumns * kTextRows * 2;

using TextMemory = std::array<std::uint8_t, kTextMemoryBytes>;

struct CursorState {
  int row = 0;     // 0..24
  int column = 0;  // 0..79
  std::uint8_t start_line = 0x0D;  // CRTC 0Ah: bit 5 hides the cursor
  std::uint8_t end_line = 0x0E;    // CRTC 0Bh
  bool hidden() const { return (start_line & 0x20) != 0; }
  friend bool operator==(const CursorState&, const CursorState&) = default;
};

// The VGA BIOS's cursor emulation: a shape given for the 8-line cell of the
// CGA (such as 6,7, the underline) is scaled to the 16-line cell of VGA text
// mode, as the BIOS does when emulation is on (the default). A shape with
// bit 5 of the start set is stored as given.
struct CursorShape {
  std::uint8_t start_line;
  std::uint8_t end_line;
};
CursorShape emulateCgaCursorShape(std::uint8_t start_line, std::uint8_t end_line);

}  // namespace pc
