// The bundled article file, issue/zuv-05.txt, must suit the way the viewer reads it
// and keep the house rules of the issue. The viewer's rules (line ends, line count,
// the 79 shown columns, the scroll markers' column, bytes the console acts on, shown
// lines within 64 KB) are zuv-check's: its checker is used here as it is. The house
// rules are this issue's own, stricter than what the viewer needs: only printable
// ASCII and the code page 437 line characters in any line, and the whole file within
// the 64 KB the line offsets reach ("Keep the file under 64K", its notes say). The
// bundled file and small broken fixtures both go through both.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "fixture_lines.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <functional>
#include <iterator>
#include <ostream>
#include <span>
#include <string>
#include <tuple>
#include <variant>
#include <vector>

#include "article/article.h"
#include "tools/zuv_check/article_check.h"

namespace {

using tools::zuv_check::ProblemKind;

enum class HouseRule {
  LineStartsPast64K,
  ForbiddenByte,
};

// Line offsets are unsigned 16-bit; a line starting further on cannot be sought.
constexpr std::size_t kOffsetRoom = 65536;
constexpr std::uint8_t kLf = 10;

struct Problem {
  std::variant<ProblemKind, HouseRule> rule;
  int line;  // as the viewer numbers lines; 0 for the file as a whole
  bool operator==(const Problem&) const = default;
};

void PrintTo(const Problem& problem, std::ostream* out) {
  *out << "line " << problem.line << ": ";
  if (const auto* kind = std::get_if<ProblemKind>(&problem.rule)) {
    *out << "zuv-check problem " << static_cast<int>(*kind);
  } else {
    *out << (std::get<HouseRule>(problem.rule) == HouseRule::ForbiddenByte
                 ? "byte other than printable ASCII or CP437 lines"
                 : "line starts past offset 65,535");
  }
}

// Printable ASCII, plus the code page 437 single and double line characters
// B3h..DAh, which show as box lines in the VGA's font.
bool isAllowedByte(std::uint8_t byte) { return (byte >= 32 && byte <= 126) || (byte >= 0xB3 && byte <= 0xDA); }

// The house rules over the lines as the viewer's index finds them; the line
// ends themselves (CR, and an LF anywhere) are zuv-check's.
void addHouseProblems(std::span<const std::uint8_t> bytes, std::vector<Problem>& problems) {
  std::size_t start = 0;
  for (int line = 1; start < bytes.size(); ++line) {
    if (start >= kOffsetRoom) problems.push_back({HouseRule::LineStartsPast64K, line});
    const auto end =
        std::find(bytes.begin() + static_cast<std::ptrdiff_t>(start), bytes.end(), article::kCarriageReturn);
    const bool forbidden = std::any_of(bytes.begin() + static_cast<std::ptrdiff_t>(start), end,
                                       [](std::uint8_t byte) { return byte != kLf && !isAllowedByte(byte); });
    if (forbidden) problems.push_back({HouseRule::ForbiddenByte, line});
    if (end == bytes.end()) break;
    start = article::nextLineStart(static_cast<std::size_t>(end - bytes.begin()));
  }
}

// By line, then zuv-check's problems before the house rules', each kind in
// the order its enumeration lists it.
void sortByLine(std::vector<Problem>& problems) {
  const auto key = [](const Problem& p) {
    const int kind = std::visit([](auto rule) { return static_cast<int>(rule); }, p.rule);
    return std::tuple(p.line, p.rule.index(), kind);
  };
  std::sort(problems.begin(), problems.end(), [&key](const Problem& a, const Problem& b) { return key(a) < key(b); });
}

// Every problem zuv-check finds, one for each kind and line, and every house
// rule the file breaks, by line.
std::vector<Problem> articleFileProblems(std::span<const std::uint8_t> bytes) {
  std::vector<Problem> problems;
  for (const tools::zuv_check::Problem& found : tools::zuv_check::checkArticle(bytes, "zuv-05.txt").problems) {
    const Problem problem{found.kind, found.line};
    if (std::find(problems.begin(), problems.end(), problem) == problems.end()) problems.push_back(problem);
  }
  addHouseProblems(bytes, problems);
  sortByLine(problems);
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
    // The viewer reads lines 100 and 101 as one: the LF is inside shown line 100.
    {"one line ended by LF alone",
     960,
     [](FixtureLines& l) { lineAt(l, 100) = "  line 100\n"; },
     {{ProblemKind::lfWithoutCr, 100}, {ProblemKind::consoleControlByte, 100}}},
    {"one line ended by CR alone",
     960,
     [](FixtureLines& l) { lineAt(l, 100) = "  line 100\r"; },
     {{ProblemKind::crWithoutLf, 100}}},
    {"LF CR in place of CR LF",
     960,
     [](FixtureLines& l) { lineAt(l, 100) = "  line 100\n\r"; },
     {{ProblemKind::lfWithoutCr, 100}, {ProblemKind::crWithoutLf, 100}, {ProblemKind::consoleControlByte, 100}}},
    {"last line without its CR LF",
     960,
     [](FixtureLines& l) { lineAt(l, 960) = "  line 960"; },
     {{ProblemKind::lastLineUnended, 960}}},
    {"last line ended by CR alone",
     960,
     [](FixtureLines& l) { lineAt(l, 960) = "  line 960\r"; },
     {{ProblemKind::crWithoutLf, 960}}},
    {"shown line of 79 characters", 960, [](FixtureLines& l) { lineAt(l, 62) = shownText(79); }, {}},
    {"shown line of 80 characters at a section end",
     960,
     [](FixtureLines& l) { lineAt(l, 62) = shownText(80); },
     {{ProblemKind::shownLineTooLong, 62}}},
    {"shown line of 80 characters at a section start",
     960,
     [](FixtureLines& l) { lineAt(l, 204) = shownText(80); },
     {{ProblemKind::shownLineTooLong, 204}}},
    {"line of 80 characters between sections", 960, [](FixtureLines& l) { lineAt(l, 63) = shownText(80); }, {}},
    {"line of 80 characters after the last section", 960, [](FixtureLines& l) { lineAt(l, 947) = shownText(80); }, {}},
    {"shown line with text in column 1",
     960,
     [](FixtureLines& l) { lineAt(l, 27) = "EDITORIAL\r\n"; },
     {{ProblemKind::textUnderMarker, 27}}},
    {"notes line with text in column 1", 960, [](FixtureLines& l) { lineAt(l, 26) = "notes\r\n"; }, {}},
    {"empty shown line", 960, [](FixtureLines& l) { lineAt(l, 66) = "\r\n"; }, {}},
    {"tab in a shown line",
     960,
     [](FixtureLines& l) { lineAt(l, 100) = "  a\tb\r\n"; },
     {{ProblemKind::tab, 100}, {HouseRule::ForbiddenByte, 100}}},
    {"tab in a notes line",
     960,
     [](FixtureLines& l) { lineAt(l, 10) = "  a\tb\r\n"; },
     {{HouseRule::ForbiddenByte, 10}}},
    {"DEL byte", 960, [](FixtureLines& l) { lineAt(l, 300) = "  a\x7F\r\n"; }, {{HouseRule::ForbiddenByte, 300}}},
    {"box line in UTF-8",
     960,
     [](FixtureLines& l) { lineAt(l, 300) = "  \xE2\x94\x80\r\n"; },
     {{ProblemKind::utf8Text, 300}, {HouseRule::ForbiddenByte, 300}}},
    {"CP437 line characters B3h and DAh", 960, [](FixtureLines& l) { lineAt(l, 300) = "  \xB3\xDA\r\n"; }, {}},
    {"CP437 shade B2h", 960, [](FixtureLines& l) { lineAt(l, 300) = "  \xB2\r\n"; }, {{HouseRule::ForbiddenByte, 300}}},
    {"CP437 full block DBh",
     960,
     [](FixtureLines& l) { lineAt(l, 300) = "  \xDB\r\n"; },
     {{HouseRule::ForbiddenByte, 300}}},
    {"945 lines", 945, [](FixtureLines&) {}, {{ProblemKind::tooFewLines, 945}}},
    {"946 lines", 946, [](FixtureLines&) {}, {}},
    {"1048 lines", 1048, [](FixtureLines&) {}, {}},
    {"1049 lines", 1049, [](FixtureLines&) {}, {{ProblemKind::tooManyLines, 1049}}},
    {"last line starting at offset 65,535", 951, [](FixtureLines& l) { startLineAt(l, 951, 65535); }, {}},
    {"last line starting at offset 65,536",
     951,
     [](FixtureLines& l) { startLineAt(l, 951, 65536); },
     {{HouseRule::LineStartsPast64K, 951}}},
};

class BrokenFixture : public testing::TestWithParam<FixtureCase> {};

TEST_P(BrokenFixture, ReportsExactlyItsProblems) {
  const FixtureCase& fixture = GetParam();
  FixtureLines lines = validLines(fixture.lineCount);
  fixture.change(lines);
  std::vector<Problem> expected = fixture.expected;
  sortByLine(expected);
  EXPECT_EQ(articleFileProblems(joined(lines)), expected);
}

INSTANTIATE_TEST_SUITE_P(ArticleFile, BrokenFixture, testing::ValuesIn(kFixtureCases));

// The viewer ends lines only at CR: to it the whole file is one line.
TEST(ArticleFile, FileWithLfEndsIsOneLine) {
  FixtureLines lines = validLines(960);
  for (std::string& text : lines) text.erase(text.size() - 2, 1);
  EXPECT_EQ(articleFileProblems(joined(lines)),
            (std::vector<Problem>{{ProblemKind::lfLineEndsOnly, 0}, {ProblemKind::tooFewLines, 1}}));
}

TEST(ArticleFile, EmptyFileHasNoLines) {
  EXPECT_EQ(articleFileProblems({}), (std::vector<Problem>{{ProblemKind::tooFewLines, 0}}));
}

TEST(ArticleFile, BundledIssueKeepsEveryRule) {
  std::ifstream file(ZUV_ARTICLE_FILE, std::ios::binary);
  ASSERT_TRUE(file) << "cannot open " << ZUV_ARTICLE_FILE;
  const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  ASSERT_FALSE(bytes.empty());
  EXPECT_THAT(articleFileProblems(bytes), testing::IsEmpty());
}

}  // namespace
