// The layout table against what it describes: the bundled issue, which
// states each section's lines in its own notes and marks each section's end,
// and the pictures, whose sources are named for the section they head.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "article/layout.h"
#include "pc/cp437.h"
#include "screen/picture.h"

namespace article {
namespace {

std::vector<std::string> issueLines() {
  std::ifstream file(ZUV_ARTICLE_FILE, std::ios::binary);
  std::vector<std::string> lines;
  for (std::string line; std::getline(file, line, '\n');) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// The name of picture `index`'s source, "07-editorial.pic" giving "editorial".
std::string pictureName(int index) {
  char prefix[8];
  std::snprintf(prefix, sizeof prefix, "%02d-", index);
  for (const auto& entry : std::filesystem::directory_iterator(ZUV_PICTURE_SOURCE_DIR)) {
    const std::string file = entry.path().filename().string();
    if (file.rfind(prefix, 0) == 0 && entry.path().extension() == ".pic") {
      return file.substr(3, file.size() - 3 - 4);
    }
  }
  return "(no picture " + std::to_string(index) + ")";
}

// The last screen row (1..25) on which the picture shows anything other than
// a blank glyph on black, 0 when it shows nothing.
int lastDrawnRow(const screen::Picture& picture) {
  int last = 0;
  for (int row = 1; row <= screen::kRows; ++row) {
    for (int column = 1; column <= screen::kColumns; ++column) {
      const int cell = screen::Picture::cellAt(row, column);
      const bool blank = pc::isBlankGlyph(pc::cp437ToUnicode(picture.character(cell))) &&
                         pc::backgroundOf(picture.attribute(cell)) == 0;
      if (!blank) last = row;
    }
  }
  return last;
}

// The issue's notes list the sections as "   27 -  62   section 1   ...",
// and the line after each section's last reads "-- end of section N ...".
TEST(LayoutTable, TheSectionsAreTheLinesTheIssueGivesThem) {
  const std::vector<std::string> lines = issueLines();
  ASSERT_GT(lines.size(), 946u) << ZUV_ARTICLE_FILE;
  const std::regex listed(R"(^\s*(\d+)\s*-\s*(\d+)\s+section (\d)\s)");
  std::map<int, std::pair<int, int>> ranges;
  for (const std::string& line : lines) {
    std::smatch m;
    if (std::regex_search(line, m, listed)) ranges[std::stoi(m[3])] = {std::stoi(m[1]), std::stoi(m[2])};
  }
  ASSERT_EQ(ranges.size(), static_cast<std::size_t>(kSectionCount));
  for (int n = 1; n <= kSectionCount; ++n) {
    SCOPED_TRACE(testing::Message() << "section " << n);
    const Section s = kSectionTable.section(n);
    EXPECT_EQ(s.startLine, ranges[n].first);
    EXPECT_EQ(s.endLine, ranges[n].second);
    const std::string after_end = lines[static_cast<std::size_t>(s.endLine)];  // line endLine + 1
    EXPECT_EQ(after_end.rfind("-- end of section " + std::to_string(n) + " ", 0), 0u) << after_end;
  }
}

// Each section's header is the picture made for it, drawn on the header's
// rows and leaving the window's rows blank: its last drawn row is the
// header's last row or the one above it, a gap before the text.
TEST(LayoutTable, EachSectionShowsThePictureMadeForItOverItsHeaderRows) {
  const std::map<int, std::string> made_for = {
      {1, "editorial"}, {2, "contents"}, {3, "in-depth"}, {4, "in-depth"},
      {5, "reviews"},   {6, "reviews"},  {7, "letters"},  {8, "outro"},
  };
  for (int n = 1; n <= kSectionCount; ++n) {
    SCOPED_TRACE(testing::Message() << "section " << n);
    const Section s = kSectionTable.section(n);
    EXPECT_EQ(pictureName(s.pictureIndex), made_for.at(n));
    const int last = lastDrawnRow(screen::kPictureBank[static_cast<std::size_t>(s.pictureIndex)]);
    EXPECT_LE(last, s.headerRows);
    EXPECT_GE(last, s.headerRows - 1);
  }
  EXPECT_EQ(pictureName(kSectionTable.exitPicture), "exit");
}

}  // namespace
}  // namespace article
