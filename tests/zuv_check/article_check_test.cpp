// The check of an article file: the bundled issue passes, and each broken
// fixture gives exactly its problems, at the right line, with the right words.

#include "tools/zuv_check/article_check.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "fixture_lines.h"

#include <fstream>
#include <functional>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

namespace {

using tools::ProblemKind;

using testing_support::FixtureLines;
using testing_support::joined;
using testing_support::lineAt;
using testing_support::validLines;

// Pads line `padded` (one no section shows) so that line `line` starts at byte `offset`.
void startLineAt(FixtureLines& lines, int padded, int line, std::size_t offset) {
  std::size_t before = 0;
  for (int n = 1; n < line; ++n) before += lineAt(lines, n).size();
  lineAt(lines, padded).insert(0, offset - before, 'x');
}

struct Expected {
  int line;
  ProblemKind kind;
  std::string words;  // part of the message
};

struct FixtureCase {
  const char* name;
  int lineCount;
  std::function<void(FixtureLines&)> change;
  std::vector<Expected> expected;
};

void PrintTo(const FixtureCase& fixture, std::ostream* out) { *out << fixture.name; }

const FixtureCase kFixtureCases[] = {
    {"untouched", 960, [](FixtureLines&) {}, {}},
    {"946 lines", 946, [](FixtureLines&) {}, {}},
    {"1048 lines", 1048, [](FixtureLines&) {}, {}},
    {"945 lines",
     945,
     [](FixtureLines&) {},
     {{945, ProblemKind::tooFewLines,
       "the file ends at line 945; the issue needs 946 to 1048 lines (the last section shows lines up to 946)"}}},
    {"1049 lines",
     1049,
     [](FixtureLines&) {},
     {{1049, ProblemKind::tooManyLines, "the file has 1049 lines and the line index holds 1048"}}},
    {"empty file", 0, [](FixtureLines&) {}, {{0, ProblemKind::tooFewLines, "the file is empty"}}},
    {"LF line ends throughout",
     960,
     [](FixtureLines& l) {
       for (std::string& text : l) text.erase(text.size() - 2, 1);
     },
     {{0, ProblemKind::lfLineEndsOnly, "sees the whole file as one single line"},
      {0, ProblemKind::lfLineEndsOnly, "`unix2dos zuv-05.txt` or `sed -i 's/$/\\r/' zuv-05.txt`"},
      {1, ProblemKind::tooFewLines, "the file ends at line 1;"}}},
    // The viewer joins lines 100 and 101, so the LF lands inside shown line 100.
    {"one shown line ended by LF alone",
     960,
     [](FixtureLines& l) { lineAt(l, 100) = "  line 100\n"; },
     {{100, ProblemKind::lfWithoutCr, "LF without CR: the viewer ends lines only at CR"},
      {100, ProblemKind::consoleControlByte, "LF (0Ah) at column 11 (section 3)"}}},
    {"one notes line ended by LF alone",
     960,
     [](FixtureLines& l) { lineAt(l, 10) = "  line 10\n"; },
     {{10, ProblemKind::lfWithoutCr, "LF without CR"}}},
    {"CR not followed by LF",
     960,
     [](FixtureLines& l) { lineAt(l, 100) = "  line 100\r"; },
     {{100, ProblemKind::crWithoutLf, "takes the byte after a CR for its LF and never shows it (here 20h)"}}},
    {"last line without its CR LF",
     960,
     [](FixtureLines& l) { lineAt(l, 960) = "  line 960"; },
     {{960, ProblemKind::lastLineUnended, "last line not ended by CR LF"}}},
    {"last line ended by CR alone",
     960,
     [](FixtureLines& l) { lineAt(l, 960) = "  line 960\r"; },
     {{960, ProblemKind::crWithoutLf, "CR not followed by LF at the end of the file"}}},
    {"shown line of 79 characters",
     960,
     [](FixtureLines& l) { lineAt(l, 62) = " " + std::string(78, 'x') + "\r\n"; },
     {}},
    {"shown line of 80 characters",
     960,
     [](FixtureLines& l) { lineAt(l, 62) = " " + std::string(78, 'x') + "Z\r\n"; },
     {{62, ProblemKind::shownLineTooLong, "shown line of 80 characters (section 1); cut: \"Z\""}}},
    {"shown line of 84 characters at a section start",
     960,
     [](FixtureLines& l) { lineAt(l, 204) = " " + std::string(78, 'x') + "cut\t!\r\n"; },
     {{204, ProblemKind::shownLineTooLong, "shown line of 84 characters (section 4); cut: \"cut\\x09!\""}}},
    {"line of 80 characters no section shows",
     960,
     [](FixtureLines& l) { lineAt(l, 63) = " " + std::string(79, 'x') + "\r\n"; },
     {}},
    {"shown line with text in column 1",
     960,
     [](FixtureLines& l) { lineAt(l, 27) = "EDITORIAL\r\n"; },
     {{27, ProblemKind::textUnderMarker, "text in column 1 (section 1): the scroll markers cover it"}}},
    {"BEL in a shown line",
     960,
     [](FixtureLines& l) { lineAt(l, 300) = "  a\ab\r\n"; },
     {{300, ProblemKind::consoleControlByte, "BEL (07h) at column 4 (section 4): the console beeps"}}},
    {"BS in a shown line",
     960,
     [](FixtureLines& l) { lineAt(l, 700) = "  a\bb\r\n"; },
     {{700, ProblemKind::consoleControlByte, "BS (08h) at column 4 (section 5): the console moves the cursor back"}}},
    {"BEL in a notes line", 960, [](FixtureLines& l) { lineAt(l, 5) = "  a\ab\r\n"; }, {}},
    // Past column 79 the viewer cuts the line before writing it: the BEL never reaches the console.
    {"BEL past column 79",
     960,
     [](FixtureLines& l) { lineAt(l, 300) = " " + std::string(78, 'x') + "\a\r\n"; },
     {{300, ProblemKind::shownLineTooLong, "cut: \"\\x07\""}}},
    {"tab in a shown line",
     960,
     [](FixtureLines& l) { lineAt(l, 930) = "  a\tb\r\n"; },
     {{930, ProblemKind::tab, "tab at column 4 (section 8): the console shows it as a circle glyph"}}},
    {"shown line starting at byte 65,535", 960, [](FixtureLines& l) { startLineAt(l, 923, 946, 65535); }, {}},
    {"shown line starting at byte 65,536",
     960,
     [](FixtureLines& l) { startLineAt(l, 923, 946, 65536); },
     {{946, ProblemKind::shownLinePast64K,
       "shown line starts at byte 65,536, past 65,535 (section 8): this viewer "
       "shows it, but a viewer with 16-bit line offsets"}}},
    // Every shown line from 850 on starts past 64 KB: one finding for the run.
    {"shown lines from 850 on past byte 65,535",
     960,
     [](FixtureLines& l) { startLineAt(l, 802, 850, 65536); },
     {{850, ProblemKind::shownLinePast64K,
       "93 shown lines, 850..946, start past byte 65,535 (from byte 65,536, sections 7..8): this viewer shows them"},
      {850, ProblemKind::shownLinePast64K, "shorten the text before line 850"}}},
    {"notes line starting past byte 65,535", 960, [](FixtureLines& l) { startLineAt(l, 947, 950, 70000); }, {}},
};

class BrokenFixture : public testing::TestWithParam<FixtureCase> {};

TEST_P(BrokenFixture, ReportsExactlyItsProblems) {
  const FixtureCase& fixture = GetParam();
  FixtureLines lines = validLines(fixture.lineCount);
  fixture.change(lines);
  const tools::ArticleReport report = tools::checkArticle(joined(lines), "zuv-05.txt");

  // Expectations that share a line and kind name parts of one message.
  std::vector<const Expected*> distinct;
  for (const Expected& e : fixture.expected) {
    if (distinct.empty() || distinct.back()->line != e.line || distinct.back()->kind != e.kind) distinct.push_back(&e);
  }
  ASSERT_EQ(report.problems.size(), distinct.size()) << tools::formatReport(report, "zuv-05.txt");
  for (const Expected& e : fixture.expected) {
    const auto match = std::find_if(report.problems.begin(), report.problems.end(),
                                    [&e](const tools::Problem& p) { return p.line == e.line && p.kind == e.kind; });
    ASSERT_NE(match, report.problems.end()) << "no problem of this kind at line " << e.line;
    EXPECT_THAT(match->message, testing::HasSubstr(e.words));
  }
  EXPECT_EQ(report.fitToPublish(), fixture.expected.empty());
}

INSTANTIATE_TEST_SUITE_P(ArticleCheck, BrokenFixture, testing::ValuesIn(kFixtureCases));

std::vector<std::uint8_t> bundledIssue() {
  std::ifstream file(ZUV_ISSUE_DIR "/zuv-05.txt", std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

TEST(ArticleCheck, BundledIssueIsFitToPublish) {
  const std::vector<std::uint8_t> bytes = bundledIssue();
  ASSERT_FALSE(bytes.empty());
  const tools::ArticleReport report = tools::checkArticle(bytes, "zuv-05.txt");
  EXPECT_THAT(report.problems, testing::IsEmpty()) << tools::formatReport(report, "zuv-05.txt");
  EXPECT_EQ(report.lineCount, 959);
}

// The map names each section's first and last line as the reader sees it:
// cut to 79 columns and trimmed of the blanks around it.
TEST(ArticleCheck, SectionMapShowsFirstAndLastLines) {
  FixtureLines lines = validLines(945);
  lineAt(lines, 27) = "   First words   \r\n";
  lineAt(lines, 62) = " " + std::string(78, 'y') + "hidden\r\n";
  const tools::ArticleReport report = tools::checkArticle(joined(lines), "zuv-05.txt");
  ASSERT_EQ(report.sections.size(), 8u);
  const tools::SectionView& first = report.sections[0];
  EXPECT_EQ(first.section.startLine, 27);
  EXPECT_EQ(first.firstText, "First words");
  EXPECT_EQ(first.lastText, std::string(78, 'y'));
  const tools::SectionView& last = report.sections[7];
  EXPECT_TRUE(last.firstPresent);
  EXPECT_EQ(last.firstText, "line 924");
  EXPECT_FALSE(last.lastPresent);

  const std::string text = tools::formatReport(report, "zuv-05.txt");
  EXPECT_THAT(text, testing::HasSubstr("    first   27: \"First words\"\n"));
  EXPECT_THAT(text, testing::HasSubstr("    last   946: missing (the file ends at line 945)\n"));
}

TEST(ArticleCheck, ReportIsOneProblemALineThenMapThenVerdict) {
  FixtureLines lines = validLines(960);
  lineAt(lines, 300) = "  a\ab\r\n";
  lineAt(lines, 62) = " " + std::string(78, 'x') + "Z\r\n";
  const std::string text = tools::formatReport(tools::checkArticle(joined(lines), "draft.txt"), "draft.txt");
  EXPECT_THAT(text, testing::StartsWith("draft.txt:62: shown line of 80 characters (section 1); cut: \"Z\"\n"
                                        "draft.txt:300: BEL (07h) at column 4 (section 4): "));
  EXPECT_THAT(text, testing::HasSubstr("\nSection map (lines as the reader sees them):\n  section 1: lines 27..62"));
  EXPECT_THAT(text, testing::EndsWith("\ndraft.txt: NOT fit to publish: 2 problems\n"));
}

}  // namespace
