// The editable source form of the stored screens (the pictures and the title
// row) and its parser.
//
// A source is UTF-8 text:
//
//   # comment lines start with '#'; empty lines are ignored
//   characters
//   |<80 cells>|        one line per screen row
//   ...
//   attributes
//   |<80 cells>|        one line per screen row
//   ...
//
// Each row sits between two '|' so that trailing blanks stay visible; the
// '|' inside a row are art. A character cell holds the Unicode character of
// its code page 437 glyph (U+0020 for a blank, U+221A for the check mark FBh).
// An attribute cell holds the foreground colour of the cell as one hex digit
// 0-9 A-F, or '.' for 0Fh (white), the usual attribute of blank cells. Every
// cell is on a black background with the blink bit clear: the screens of the
// issue use nothing else.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "pc/vga_text.h"

namespace pictures {

inline constexpr int kSourceColumns = pc::kTextColumns;

// A fault in a source, reported as "file:line:column: message" with the
// line of the file and the column counted in characters from 1 (the opening
// '|' of a row is column 1). A fault in one cell also names the cell by its
// screen row and column: "... unknown attribute 'x' (attribute row 12, column 33)".
class SourceError : public std::runtime_error {
 public:
  SourceError(std::string_view fileName, int line, int column, std::string_view message);

  int line() const { return line_; }
  int column() const { return column_; }

 private:
  int line_;
  int column_;
};

// Parses a source of rowCount rows into screen cells: character byte then
// attribute byte for each cell, row by row, 2 * 80 * rowCount bytes. Throws
// SourceError on the first fault; fileName only labels the message.
std::vector<std::uint8_t> parseCellSource(std::string_view text, std::string_view fileName, int rowCount);

}  // namespace pictures
