// The bundled article file, issue/zuv-05.txt, must suit the way the viewer reads it:
// it indexes lines by their CR, keeps each line's offset in 16 bits, shows only the
// lines of the eight sections, writes each shown line from column 1 with column 80
// left free, and puts the scroll markers over column 1. The checker below states
// those rules once; the bundled file and small broken fixtures both go through it.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "fixture_lines.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <functional>
#include <iterator>
#include <ostream>
#include <span>
#include <string>
#include <vector>

namespace {

// The lines each section shows, first and last, counted from 1. The viewer's layout
// table holds the same numbers; here they only say which lines a reader can see.
struct ShownRange {
  int firstLine;
  int lastLine;
};
constexpr std::array<ShownRange, 8> kShownRanges{{
    {27, 62}, {66, 72}, {89, 186}, {204, 654}, {665, 755}, {766, 801}, {819, 919}, {924, 946}}};

constexpr int kMinLines = 946;   // the last line a section shows
constexpr int kMaxLines = 1048;  // the room of the line index
// A character written into column 80 moves the cursor on, and on row 25 that scrolls
// the whole screen, so a shown line holds at most 79.
constexpr std::size_t kMaxShownLength = 79;
// Line offsets are unsigned 16-bit; a line starting further on cannot be sought.
constexpr std::size_t kOffsetRoom = 65536;

constexpr std::uint8_t kCr = 13;
constexpr std::uint8_t kLf = 10;

enum class Rule {
  TooFewLines,
  TooManyLines,
  BareLf,
  BareCr,
  MissingFinalLineEnd,
  ShownLineTooLong,
  MarkerColumnUsed,
  LineStartsPast64K,
  ForbiddenByte,
};

struct Problem {
  Rule rule;
  int line;  // for the line count rules: the number of lines found
  bool operator==(const Problem&) const = default;
};

const char* ruleName(Rule rule) {
  switch (rule) {
    case Rule::TooFewLines: return "fewer than 946 lines";
    case Rule::TooManyLines: return "more than 1048 lines";
    case Rule::BareLf: return "line ended by LF without CR";
    case Rule::BareCr: return "line ended by CR without LF";
    case Rule::MissingFinalLineEnd: return "last line not ended by CR LF";
    case Rule::ShownLineTooLong: return "shown line longer than 79 characters";
    case Rule::MarkerColumnUsed: return "shown line has text in column 1, under the markers";
    case Rule::LineStartsPast64K: return "line starts past offset 65,535";
    case Rule::ForbiddenByte: return "byte other than printable ASCII or CP437 lines";
  }
  return "unknown rule";
}

void PrintTo(const Problem& problem, std::ostream* out) {
  *out << "line " << problem.line << ": " << ruleName(problem.rule);
}

bool isShown(int line) {
  for (const ShownRange& range : kShownRanges) {
    if (line >= range.firstLine && line <= range.lastLine) return true;
  }
  return false;
}

// Printable ASCII, plus the code page 437 single and double line characters
// B3h..DAh, which show as box lines in the VGA's font.
bool isAllowedByte(std::uint8_t byte) {
  return (byte >= 32 && byte <= 126) || (byte >= 0xB3 && byte <= 0xDA);
}

// Every rule the file breaks, line by line in file order, then the line count.
// A CR or an LF on its own still ends a line here, so that one bad line end
// does not hide the problems of the lines after it.
std::vector<Problem> articleFileProblems(std::span<const std::uint8_t> bytes) {
  std::vector<Problem> problems;
  int line = 0;
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    ++line;
    const std::size_t start = pos;
    if (start >= kOffsetRoom) problems.push_back({Rule::LineStartsPast64K, line});

    bool forbidden = false;
    while (pos < bytes.size() && bytes[pos] != kCr && bytes[pos] != kLf) {
      if (!isAllowedByte(bytes[pos])) forbidden = true;
      ++pos;
    }
    if (forbidden) problems.push_back({Rule::ForbiddenByte, line});
    if (isShown(line)) {
      if (pos - start > kMaxShownLength) problems.push_back({Rule::ShownLineTooLong, line});
      if (pos > start && bytes[start] != ' ') problems.push_back({Rule::MarkerColumnUsed, line});
    }

    if (pos == bytes.size()) {
      problems.push_back({Rule::MissingFinalLineEnd, line});
    } else if (bytes[pos] == kLf) {
      problems.push_back({Rule::BareLf, line});
      pos += 1;
    } else if (pos + 1 < bytes.size() && bytes[pos + 1] == kLf) {
      pos += 2;
    } else {
      problems.push_back({Rule::BareCr, line});
      pos += 1;
    }
  }
  if (line < kMinLines) problems.push_back({Rule::TooFewLines, line});
  if (line > kMaxLines) problems.push_back({Rule::TooManyLines, line});
  return problems;
}

using testing_support::FixtureLines;
using testing_support::joined;
using testing_support::lineAt;
using testing_support::validLines;

std::size_t byteCount(const FixtureLines& lines, int throughLine) {
  std::size_t count = 0;
  for (int n = 1; n <= throughLine; ++n) count += lines[static_cast<std::size_t>(n - 1)].size();
  return count;
}

// Pads the (unshown) line before `line` so that `line` starts at byte `offset`.
void startLineAt(FixtureLines& lines, int line, std::size_t offset) {
  const std::size_t before = byteCount(lines, line - 1);
  lineAt(lines, line - 1).insert(0, offset - before, 'x');
}

std::string shownText(std::size_t length) { return " " + std::string(length - 1, 'x') + "\r\n"; }

struct FixtureCase {
  const char* name;
  int lineCount;
  std::function<void(FixtureLines&)> change;
  std::vector<Problem> expected;
};

void PrintTo(const FixtureCase& fixture, std::ostream* out) { *out << fixture.name; }

const FixtureCase kFixtureCases[] = {
    {"untouched", 960, [](FixtureLines&) {}, {}},
    {"one line ended by LF alone", 960,
     [](FixtureLines& l) { lineAt(l, 100) = "  line 100\n"; }, {{Rule::BareLf, 100}}},
    {"one line ended by CR alone", 960,
     [](FixtureLines& l) { lineAt(l, 100) = "  line 100\r"; }, {{Rule::BareCr, 100}}},
    {"LF CR in place of CR LF", 960,
     [](FixtureLines& l) { lineAt(l, 100) = "  line 100\n\r"; },
     {{Rule::BareLf, 100}, {Rule::BareCr, 101}}},
    {"last line without its CR LF", 960,
     [](FixtureLines& l) { lineAt(l, 960) = "  line 960"; },
     {{Rule::MissingFinalLineEnd, 960}}},
    {"last line ended by CR alone", 960,
     [](FixtureLines& l) { lineAt(l, 960) = "  line 960\r"; }, {{Rule::BareCr, 960}}},
    {"shown line of 79 characters", 960,
     [](FixtureLines& l) { lineAt(l, 62) = shownText(79); }, {}},
    {"shown line of 80 characters at a section end", 960,
     [](FixtureLines& l) { lineAt(l, 62) = shownText(80); }, {{Rule::ShownLineTooLong, 62}}},
    {"shown line of 80 characters at a section start", 960,
     [](FixtureLines& l) { lineAt(l, 204) = shownText(80); }, {{Rule::ShownLineTooLong, 204}}},
    {"line of 80 characters between sections", 960,
     [](FixtureLines& l) { lineAt(l, 63) = shownText(80); }, {}},
    {"line of 80 characters after the last section", 960,
     [](FixtureLines& l) { lineAt(l, 947) = shownText(80); }, {}},
    {"shown line with text in column 1", 960,
     [](FixtureLines& l) { lineAt(l, 27) = "EDITORIAL\r\n"; }, {{Rule::MarkerColumnUsed, 27}}},
    {"notes line with text in column 1", 960,
     [](FixtureLines& l) { lineAt(l, 26) = "notes\r\n"; }, {}},
    {"empty shown line", 960, [](FixtureLines& l) { lineAt(l, 66) = "\r\n"; }, {}},
    {"tab in a shown line", 960,
     [](FixtureLines& l) { lineAt(l, 100) = "  a\tb\r\n"; }, {{Rule::ForbiddenByte, 100}}},
    {"tab in a notes line", 960,
     [](FixtureLines& l) { lineAt(l, 10) = "  a\tb\r\n"; }, {{Rule::ForbiddenByte, 10}}},
    {"DEL byte", 960,
     [](FixtureLines& l) { lineAt(l, 300) = "  a\x7F\r\n"; }, {{Rule::ForbiddenByte, 300}}},
    {"box line in UTF-8", 960,
     [](FixtureLines& l) { lineAt(l, 300) = "  \xE2\x94\x80\r\n"; },
     {{Rule::ForbiddenByte, 300}}},
    {"CP437 line characters B3h and DAh", 960,
     [](FixtureLines& l) { lineAt(l, 300) = "  \xB3\xDA\r\n"; }, {}},
    {"CP437 shade B2h", 960,
     [](FixtureLines& l) { lineAt(l, 300) = "  \xB2\r\n"; }, {{Rule::ForbiddenByte, 300}}},
    {"CP437 full block DBh", 960,
     [](FixtureLines& l) { lineAt(l, 300) = "  \xDB\r\n"; }, {{Rule::ForbiddenByte, 300}}},
    {"945 lines", 945, [](FixtureLines&) {}, {{Rule::TooFewLines, 945}}},
    {"946 lines", 946, [](FixtureLines&) {}, {}},
    {"1048 lines", 1048, [](FixtureLines&) {}, {}},
    {"1049 lines", 1049, [](FixtureLines&) {}, {{Rule::TooManyLines, 1049}}},
    {"last line starting at offset 65,535", 951,
     [](FixtureLines& l) { startLineAt(l, 951, 65535); }, {}},
    {"last line starting at offset 65,536", 951,
     [](FixtureLines& l) { startLineAt(l, 951, 65536); }, {{Rule::LineStartsPast64K, 951}}},
};

class BrokenFixture : public testing::TestWithParam<FixtureCase> {};

TEST_P(BrokenFixture, ReportsExactlyItsProblems) {
  const FixtureCase& fixture = GetParam();
  FixtureLines lines = validLines(fixture.lineCount);
  fixture.change(lines);
  EXPECT_EQ(articleFileProblems(joined(lines)), fixture.expected);
}

INSTANTIATE_TEST_SUITE_P(ArticleFile, BrokenFixture, testing::ValuesIn(kFixtureCases));

TEST(ArticleFile, FileWithLfEndsReportsEveryLine) {
  FixtureLines lines = validLines(960);
  for (std::string& text : lines) text.erase(text.size() - 2, 1);
  std::vector<Problem> expected;
  for (int n = 1; n <= 960; ++n) expected.push_back({Rule::BareLf, n});
  EXPECT_EQ(articleFileProblems(joined(lines)), expected);
}

TEST(ArticleFile, EmptyFileHasNoLines) {
  EXPECT_EQ(articleFileProblems({}), (std::vector<Problem>{{Rule::TooFewLines, 0}}));
}

TEST(ArticleFile, BundledIssueKeepsEveryRule) {
  std::ifstream file(ZUV_ARTICLE_FILE, std::ios::binary);
  ASSERT_TRUE(file) << "cannot open " << ZUV_ARTICLE_FILE;
  const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(file),
                                        std::istreambuf_iterator<char>()};
  ASSERT_FALSE(bytes.empty());
  EXPECT_THAT(articleFileProblems(bytes), testing::IsEmpty());
}

}  // namespace
