// What every stored picture of the issue keeps to: where its art lies, which
// attributes it uses, and the rules all stored cells share (black background,
// no foreground 14, no blink, printable ASCII plus the check mark of picture 4).
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "screen/picture.h"

namespace picture_checks {

struct Range {
  int first;
  int last;
  bool operator==(const Range&) const = default;
};

struct PictureExpectation {
  int index;
  std::optional<Range> artRows;       // exactly these rows hold art; none: every cell blank
  std::optional<Range> artColumns;    // the leftmost and rightmost column holding art
  std::set<std::uint8_t> attributes;  // exactly the attributes that occur, blanks included
  // For section pictures: the first row of the text window that the picture
  // must leave blank (the row after the header, or the header's own last row
  // where the picture keeps it as a gap above the text).
  std::optional<int> firstBlankRow;
  bool holdsCheckMark;  // the one picture that carries the code page 437 glyph FBh
};

inline constexpr std::uint8_t kCheckMark = 0xFB;

// Each rule the picture breaks, in words; empty when it keeps them all.
std::vector<std::string> faultsOf(const screen::Picture& picture, const PictureExpectation& expected);

}  // namespace picture_checks
