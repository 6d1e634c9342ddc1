#include "pc/vga_text.h"

#include "pc/vga_timing.h"

namespace pc {

namespace {

constexpr int kCellLines = kDisplayedLines / kTextRows;  // 16 scan lines a character row
constexpr std::uint8_t kBlankCharacter = 0x20;
constexpr std::uint8_t kBlankAttribute = 0x07;

}  // namespace

void clearToBlanks(TextMemory& text) {
  for (std::size_t i = 0; i < text.size(); i += kBytesPerCell) {
    text[i] = kBlankCharacter;
    text[i + 1] = kBlankAttribute;
  }
}

bool holdsOnlyBlanks(const TextMemory& text) {
  for (std::size_t i = 0; i < text.size(); i += kBytesPerCell) {
    if (text[i] != kBlankCharacter || text[i + 1] != kBlankAttribute) return false;
  }
  return true;
}

// The cursor emulation of IBM's own VGA BIOS (the PS/2's), for mode 3's
// 16-line character cell. A CGA program gives the lines of an 8-line cell;
// the BIOS keeps the shape's kind rather than scaling it line for line:
//   - an end above the start (on the CGA a cursor wrapped over the cell's
//     bottom to its top) runs from the end down to the bottom line; an end
//     of 0 is written as given;
//   - an end within the top four lines (0..3) is written as given;
//   - a tall shape, its end more than two lines below its start, reaches
//     down to the bottom line: from its start when it starts in the top
//     three lines (a full block), else from the cell's middle (a half block);
//   - a short one, such as the underline 6,7, keeps its height and is set
//     at the bottom of the cell, on a cell of more than 13 lines one line up
//     from it: 6,7 becomes 13,14, mode 3's own underline at power-on.
// A start or end with any of bits 5-7 set (bit 5 of the start hides the
// cursor) is written as given.
CursorShape emulateCgaCursorShape(std::uint8_t start_line, std::uint8_t end_line) {
  constexpr int kBottomLine = kCellLines - 1;
  if (((start_line | end_line) & 0xE0) != 0) return {start_line, end_line};
  int start = start_line;
  int end = end_line;
  if (end < start) {
    if (end == 0) return {start_line, end_line};
    start = end;
    end = kBottomLine;
  } else if (end > 3) {
    if (start + 2 < end) {
      if (start > 2) start = kCellLines / 2;
      end = kBottomLine;
    } else {
      // Moved one line up, as on every cell of more than 13 lines.
      start = start - end + kBottomLine - 1;
      end = kBottomLine - 1;
    }
  }
  return {static_cast<std::uint8_t>(start), static_cast<std::uint8_t>(end)};
}

}  // namespace pc
