// The layout: which run of article lines each of the eight sections
// shows, how many screen rows its picture's header takes, and which picture
// of the bank is its background; and the picture the exit shows. The article
// file carries no markup: only this table divides it into sections.
//
// With header rows h the text window is screen rows h+1..25: it has 25 - h
// rows, Page Up and Page Down move 24 - h lines (one line of the old page
// stays in view), and with top line t, row 25 shows line t + 24 - h.
#pragma once

#include <array>
#include <cstdint>

#include "pc/vga_text.h"

namespace article {

inline constexpr int kSectionCount = 8;

struct Section {
  std::int16_t startLine;
  std::int16_t endLine;
  std::int16_t headerRows;
  std::int16_t pictureIndex;
};

struct SectionTable {
  // Indexed by section number 1..8 (entry 0 unused).
  std::array<std::int16_t, kSectionCount + 1> startLines;
  std::array<std::int16_t, kSectionCount + 1> endLines;
  std::array<std::int16_t, kSectionCount + 1> headerRows;
  std::array<std::int16_t, kSectionCount + 1> pictureIndices;
  std::int16_t exitPicture;

  constexpr Section section(int number) const {
    const auto n = static_cast<std::size_t>(number);
    return {startLines[n], endLines[n], headerRows[n], pictureIndices[n]};
  }
};

inline constexpr SectionTable kSectionTable{
    .startLines = {0, 27, 66, 89, 204, 665, 766, 819, 924},
    .endLines = {0, 62, 72, 186, 654, 755, 801, 919, 946},
    .headerRows = {0, 8, 7, 11, 11, 7, 7, 7, 8},
    .pictureIndices = {0, 7, 8, 1, 1, 2, 2, 3, 6},
    .exitPicture = 5,
};

constexpr int windowRows(const Section& s) { return pc::kTextRows - s.headerRows; }
constexpr int pageStep(const Section& s) { return windowRows(s) - 1; }
constexpr int highestTopLine(const Section& s) {
  const int last_full = s.endLine - pageStep(s);
  return last_full > s.startLine ? last_full : s.startLine;
}

}  // namespace article
