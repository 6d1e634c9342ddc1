/*
 * Compares a picture with its expectation and returns each broken rule as a line of text; an empty
 * list means the picture passes. Three independent passes look at the rows holding art, the
 * columns holding art, and the single cells with their attributes. A cell counts as art when its
 * character is not a blank, whatever its attribute. Rows and columns are counted from 1 in the
 * messages, and the tests match parts of those messages, so their wording matters.
 */
#include "picture_checks.h"

#include <algorithm>
#include <cstdio>

#include "pc/cp437.h"

namespace picture_checks {

namespace {

constexpr std::uint8_t kBlank = 0x20;
constexpr int kTextColour = 14;  // the viewer's own text; no picture may use it

std::string at(int row, int column) {
  return "row " + std::to_string(row) + " column " + std::to_string(column) + ": ";
}

using pc::hexByte;

std::string describe(const std::optional<Range>& range) {
  return range ? std::to_string(range->first) + "-" + std::to_string(range->last) : "none";
}

// The set iterates in ascending order, so equal sets give equal text, such as {08h, 09h}. The size
// exceeds 1 once something follows the opening brace, which keeps a comma from the first entry.
std::string describe(const std::set<std::uint8_t>& attributes) {
  std::string text = "{";
  for (const std::uint8_t attribute : attributes) text += (text.size() > 1 ? ", " : "") + hexByte(attribute);
  return text + "}";
}

// The rows holding art as one range, or none; rows in between without art
// break the range and are reported as such.
std::vector<std::string> checkRows(const screen::Picture& picture, const PictureExpectation& expected) {
  std::vector<int> rows;
  for (int row = 1; row <= screen::kRows; ++row) {
    for (int column = 1; column <= screen::kColumns; ++column) {
      if (picture.character(screen::Picture::cellAt(row, column)) != kBlank) {
        rows.push_back(row);
        // One entry per row, so that the list's size is the number of rows with art.
        break;
      }
    }
  }
  std::optional<Range> found;
  // Rows were added in ascending order, so the ends of the list are the range; an empty list has
  // no ends to read.
  if (!rows.empty()) found = Range{rows.front(), rows.back()};
  std::vector<std::string> faults;
  if (found != expected.artRows) {
    faults.push_back("rows holding art " + describe(found) + ", expected " + describe(expected.artRows));
  } else if (found && static_cast<int>(rows.size()) != found->last - found->first + 1) {
    faults.push_back("rows holding art " + describe(found) + " have a blank row in between");
  }
  return faults;
}

std::optional<std::string> checkColumns(const screen::Picture& picture, const PictureExpectation& expected) {
  std::optional<Range> found;
  for (int cell = 0; cell < screen::kCellCount; ++cell) {
    if (picture.character(cell) == kBlank) continue;
    const int column = cell % screen::kColumns + 1;
    // The first art cell seeds both ends; later ones can only widen the range. Blank columns
    // inside it are not reported.
    if (!found) found = Range{column, column};
    found->first = std::min(found->first, column);
    found->last = std::max(found->last, column);
  }
  if (found == expected.artColumns) return std::nullopt;
  return "columns holding art " + describe(found) + ", expected " + describe(expected.artColumns);
}

// Per-cell rules; each reports its first offending cell only.
std::vector<std::string> checkCells(const screen::Picture& picture, const PictureExpectation& expected) {
  // Each stays empty until its rule first fails, and the tests on them below keep later cells from
  // replacing that message.
  std::optional<std::string> background, textColour, blink, belowHeader, character;
  bool checkMarkSeen = false;
  std::set<std::uint8_t> attributes;
  for (int cell = 0; cell < screen::kCellCount; ++cell) {
    const int row = cell / screen::kColumns + 1;
    const int column = cell % screen::kColumns + 1;
    const std::uint8_t c = picture.character(cell);
    const std::uint8_t attribute = picture.attribute(cell);
    attributes.insert(attribute);
    // Bits 4-6 are the background and bit 7 is blink, so 1Fh gives background 1, while 8Fh has a
    // black background and fails only the blink rule.
    if ((attribute & 0x70) != 0 && !background) {
      background = at(row, column) + "background " + std::to_string((attribute >> 4) & 7) + ", expected black";
    }
    // Blank cells are checked too, although their foreground does not show.
    if ((attribute & 0x0F) == kTextColour && !textColour) textColour = at(row, column) + "foreground 14";
    if ((attribute & 0x80) != 0 && !blink) blink = at(row, column) + "blink bit set";
    // Without a first blank row this rule does not apply, as for the pictures that are not section
    // pictures.
    if (expected.firstBlankRow && row >= *expected.firstBlankRow && c != kBlank && !belowHeader) {
      belowHeader = at(row, column) + "art below the header (rows " + std::to_string(*expected.firstBlankRow) +
                    "-25 are the text window)";
    }
    // Tested before the printable range, which would otherwise reject FBh even in the picture that
    // must hold it.
    if (c == kCheckMark) {
      checkMarkSeen = true;
      if (!expected.holdsCheckMark && !character) character = at(row, column) + "check mark FBh outside picture 4";
    } else if ((c < 0x20 || c > 0x7E) && !character) {
      character = at(row, column) + "character " + hexByte(c) + " is not printable ASCII";
    }
  }
  std::vector<std::string> faults;
  // Pointers avoid copying the optionals, and the list fixes the order in which the faults are
  // reported.
  for (const auto* fault : {&background, &textColour, &blink, &belowHeader, &character}) {
    if (*fault) faults.push_back(**fault);
  }
  if (expected.holdsCheckMark && !checkMarkSeen) faults.push_back("no check mark FBh");
  // The sets must be equal, so an expected attribute that never occurs is a fault just like an
  // unexpected one.
  if (attributes != expected.attributes) {
    faults.push_back("attributes " + describe(attributes) + ", expected " + describe(expected.attributes));
  }
  return faults;
}

}  // namespace

std::vector<std::string> faultsOf(const screen::Picture& picture, const PictureExpectation& expected) {
  std::vector<std::string> faults = checkRows(picture, expected);
  if (const auto columns = checkColumns(picture, expected)) faults.push_back(*columns);
  // The loop keeps the returned vector alive until it ends, so its strings can be moved out.
  for (std::string& fault : checkCells(picture, expected)) faults.push_back(std::move(fault));
  return faults;
}

}  // namespace picture_checks
