// The check of an article file: the bundled issue passes, and each broken
// fixture gives exactly its problems, at the right line, with the right words.

#include "tools/zuv_check/article_check.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "article/layout.h"
#include "fixture_lines.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace {

using tools::zuv_check::ProblemKind;

using testing_support::FixtureLines;
using testing_support::joined;
using testing_support::lineAt;
using testing_support::validLines;

// Pads line `padded` (one no section shows) so that line `line` starts at byte `offset`.
void startLineAt(FixtureLines& lines, int padded, int line, std::size_t offset) {
  std::size_t before = 0;
  for (int n = 1; n < line; ++n) before += lineAt(lines, n).size();
  // The offset must not be smaller than the bytes already before the line: the subtraction is
  // unsigned and would wrap to a huge count. The padding goes in at the front of the line, so its
  // text starts in column 1, which is allowed only because no section shows that line.
  lineAt(lines, padded).insert(0, offset - before, 'x');
}

struct Expected {
  int line;
  ProblemKind kind;
  std::string words;  // part of the message
};

// The report has exactly the expected problems; expectations that share a
// line and kind name parts of one message.
void expectExactly(const tools::zuv_check::ArticleReport& report, const std::vector<Expected>& expected) {
  std::vector<const Expected*> distinct;
  for (const Expected& e : expected) {
    if (distinct.empty() || distinct.back()->line != e.line || distinct.back()->kind != e.kind) distinct.push_back(&e);
  }
  // The count is checked first, so a finding nobody expected fails the test even when all the
  // expected ones are present. The whole report is printed on failure, because the bare numbers
  // would not tell which finding is extra. ASSERT leaves only this helper, which must return void
  // for it.
  ASSERT_EQ(report.problems.size(), distinct.size()) << tools::zuv_check::formatReport(report, "zuv-05.txt");
  for (const Expected& e : expected) {
    // The search stops at the first problem with this line and kind. Several expectations for one
    // finding therefore test the same message, each for its own words.
    const auto match =
        std::find_if(report.problems.begin(), report.problems.end(),
                     [&e](const tools::zuv_check::Problem& p) { return p.line == e.line && p.kind == e.kind; });
    // This has to be fatal, since the next check reads through the iterator.
    ASSERT_NE(match, report.problems.end()) << "no problem of this kind at line " << e.line << "\n"
                                            << tools::zuv_check::formatReport(report, "zuv-05.txt");
    EXPECT_THAT(match->message, testing::HasSubstr(e.words));
  }
  EXPECT_TRUE(std::is_sorted(
      report.problems.begin(), report.problems.end(),
      [](const tools::zuv_check::Problem& a, const tools::zuv_check::Problem& b) { return a.line < b.line; }));
  // The verdict must agree with the list: fit exactly when no finding is expected.
  EXPECT_EQ(report.fitToPublish(), expected.empty());
}

// One broken file: `lineCount` valid lines are built, `change` edits them in place, and `expected`
// lists what the check must then report. An empty list means that the file must pass.
struct FixtureCase {
  const char* name;
  int lineCount;
  std::function<void(FixtureLines&)> change;
  std::vector<Expected> expected;
};

// GoogleTest finds this overload through the parameter's type and shows the case name in failure
// messages. Without it the struct would be printed as raw bytes.
void PrintTo(const FixtureCase& fixture, std::ostream* out) { *out << fixture.name; }

const FixtureCase kFixtureCases[] = {
    {"untouched", 960, [](FixtureLines&) {}, {}},
    {"946 lines", 946, [](FixtureLines&) {}, {}},
    {"1048 lines", 1048, [](FixtureLines&) {}, {}},
    {"945 lines",
     945,
     [](FixtureLines&) {},
     {{945, ProblemKind::tooFewLines,
       "the file ends at line 945; the issue needs 946 to 1048 lines (section 8 shows lines up to 946)"}}},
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
      {0, ProblemKind::lfLineEndsOnly,
       "e.g. `mv zuv-05.txt zuv-05.utf8.txt && zuv-check --to-cp437 zuv-05.utf8.txt zuv-05.txt` (which also makes "
       "UTF-8 text CP437) or `sed -i 's/$/\\r/' zuv-05.txt`"},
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
    // Six multi-byte characters on four lines, notes and shown: one finding.
    {"UTF-8 text",
     960,
     [](FixtureLines& l) {
       lineAt(l, 5) = "  Caf\u00e9\r\n";
       lineAt(l, 30) = "  \u201csmart quotes\u201d \u2014 and\r\n";
       lineAt(l, 700) = "  \u2026\r\n";
       lineAt(l, 930) = "  na\u00efve\r\n";
     },
     {{5, ProblemKind::utf8Text,
       "the file is UTF-8 text: 6 characters are multi-byte sequences (lines 5, 30, 700, ...), and the viewer "
       "shows each byte as its CP437 glyph: \"\u00e9\" shows as \"\u251c\u2310\""},
      {5, ProblemKind::utf8Text,
       "keeping the draft, e.g. `mv zuv-05.txt zuv-05.utf8.txt && zuv-check --to-cp437 zuv-05.utf8.txt zuv-05.txt`"}}},
    // CP437 bytes from 80h up, one pair of them a lead byte and a byte that
    // cannot follow it: a code page, not UTF-8.
    {"CP437 text", 960, [](FixtureLines& l) { lineAt(l, 30) = "  Caf\x82 \xC9\xCD\xBB \xB0\xB1\r\n"; }, {}},
};

// Carries only the parameter type. Its name ties the TEST_P below to the instantiation, so the
// three must be renamed together.
class BrokenFixture : public testing::TestWithParam<FixtureCase> {};

// Runs once for each entry of the table and compares the complete report, so a case also fails
// when its change sets off some other rule by accident.
TEST_P(BrokenFixture, ReportsExactlyItsProblems) {
  const FixtureCase& fixture = GetParam();
  // Built anew for each case, so one case's change cannot reach the next.
  FixtureLines lines = validLines(fixture.lineCount);
  fixture.change(lines);
  // The file name is part of the expected words, as in `unix2dos zuv-05.txt`, so the name given
  // here and the names in the table must agree.
  expectExactly(tools::zuv_check::checkArticle(joined(lines), "zuv-05.txt"), fixture.expected);
}

// The cases are numbered by their place in the table, so an entry put in the middle changes the
// test names of those after it.
INSTANTIATE_TEST_SUITE_P(ArticleCheck, BrokenFixture, testing::ValuesIn(kFixtureCases));

// Reads the file as bytes; binary mode keeps each CR LF as it is. A file that cannot be opened
// gives an empty vector and no error, so the callers check the size first. ZUV_ISSUE_DIR must be a
// string literal, as it is joined to the file name at compile time.
std::vector<std::uint8_t> bundledIssue() {
  std::ifstream file(ZUV_ISSUE_DIR "/zuv-05.txt", std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// The bundled issue as lines, each with its CR LF: notes from column 1 above
// and below every section, as an issue keeps them.
FixtureLines bundledLines() {
  const std::vector<std::uint8_t> bytes = bundledIssue();
  FixtureLines lines;
  std::string line;
  // A line is complete at its LF and keeps its line end, so joining the lines gives the same bytes
  // again. Bytes after the last LF would be dropped; a CR alone does not split a line.
  for (const std::uint8_t byte : bytes) {
    line += static_cast<char>(byte);
    // The exchange hands over the finished line and leaves an empty string to collect the next
    // one.
    if (byte == '\n') lines.push_back(std::exchange(line, {}));
  }
  return lines;
}

// `before` counts from 1. Each new line goes in at the same place, so the lines stand in reverse:
// a count of 4 gives "added 3" first and "added 0" last. They start with two blanks, like section
// text, so they raise no finding for text in column 1 when they land inside a section.
void insertLines(FixtureLines& lines, int before, int count) {
  for (int i = 0; i < count; ++i) lines.insert(lines.begin() + before - 1, "  added " + std::to_string(i) + "\r\n");
}
void removeLines(FixtureLines& lines, int first, int count) {
  lines.erase(lines.begin() + first - 1, lines.begin() + first - 1 + count);
}

// One finding for each of sections `first`..8, moved by `shift`, each with the mend.
std::vector<Expected> movedSections(int first, int shift, const std::string& mend) {
  std::vector<Expected> expected;
  for (int n = first; n <= 8; ++n) {
    const int start = article::kSectionTable.section(n).startLine;
    expected.push_back({start + shift, ProblemKind::sectionMoved,
                        "section " + std::to_string(n) + " starts at line " + std::to_string(start + shift) +
                            ", the layout at line " + std::to_string(start) + ": moved " +
                            (shift > 0 ? "down " : "up ") + std::to_string(std::abs(shift)) + " lines; mend: " + mend});
  }
  return expected;
}

// `a` comes by value, so the function can extend its own copy and return it. The order counts:
// expectExactly merges only neighbours, so the entries of one message must not be split between
// two calls.
std::vector<Expected> concat(std::vector<Expected> a, const std::vector<Expected>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Like FixtureCase, but without a line count: the edit always starts from the bundled issue, whose
// notes in column 1 let the check tell where a section's text begins and ends.
struct LayoutEditCase {
  const char* name;
  std::function<void(FixtureLines&)> edit;
  std::vector<Expected> expected;
};

void PrintTo(const LayoutEditCase& edit_case, std::ostream* out) { *out << edit_case.name; }

const LayoutEditCase kLayoutEditCases[] = {
    {"4 lines inserted in section 1", [](FixtureLines& l) { insertLines(l, 40, 4); },
     concat({{27, ProblemKind::sectionResized,
              "section 1 starts at line 27, as the layout has it; its text, lines 27..66, is 40 lines and the layout "
              "shows 36 (the reader never sees the last 4 lines); mend: remove 4 lines from section 1 (lines 27..66)"}},
            movedSections(2, 4, "remove 4 lines from section 1 (lines 27..66)"))},
    {"4 lines removed from section 1", [](FixtureLines& l) { removeLines(l, 40, 4); },
     concat({{27, ProblemKind::sectionResized,
              "its text, lines 27..58, is 32 lines and the layout shows 36 (the reader sees 4 lines after it that are "
              "not its text); mend: add 4 lines to section 1 (lines 27..58)"}},
            movedSections(2, -4, "add 4 lines to section 1 (lines 27..58)"))},
    {"3 lines inserted in the notes after section 3", [](FixtureLines& l) { insertLines(l, 190, 3); },
     movedSections(4, 3, "remove 3 lines from lines 89..206 (section 3 or the notes after it)")},
    {"2 lines removed from the notes above section 1", [](FixtureLines& l) { removeLines(l, 2, 2); },
     movedSections(1, -2, "add 2 lines in lines 1..24 (the notes above section 1)")},
    // Each section names every edit above it: mending the first alone would
    // move sections 5..8 the other way.
    {"4 lines in section 1 and 2 out of section 4",
     [](FixtureLines& l) {
       // The lower edit comes first, so that 300 still means a line of the untouched issue.
       // Section 4 shrinks from 451 lines to 449, and with its start moved from 204 to 208 it ends
       // at 656. Below it the two edits add up: 4 more and 2 fewer move sections 5 to 8 down by 2.
       removeLines(l, 300, 2);
       insertLines(l, 40, 4);
     },
     concat(concat({{27, ProblemKind::sectionResized, "mend: remove 4 lines from section 1 (lines 27..66)"},
                    {70, ProblemKind::sectionMoved, "moved down 4 lines; mend: remove 4 lines from section 1"},
                    {93, ProblemKind::sectionMoved, "moved down 4 lines; mend: remove 4 lines from section 1"},
                    {208, ProblemKind::sectionResized,
                     "section 4 starts at line 208, the layout at line 204: moved down 4 lines; its text, lines "
                     "208..656, is 449 lines and the layout shows 451"},
                    {208, ProblemKind::sectionResized,
                     "mend: remove 4 lines from section 1 (lines 27..66), and add 2 lines to section 4 (lines "
                     "208..656)"}},
                   movedSections(5, 2,
                                 "remove 4 lines from section 1 (lines 27..66), and add 2 lines to section 4 (lines "
                                 "208..656)")),
            {})},
    // A section's own lines are checked where its text is: the last line of
    // section 8, too long, is now past the layout's end.
    {"a moved section's own problems at its lines",
     [](FixtureLines& l) {
       // Changed before the insertion, while 946 is still the last line of section 8. The four new
       // lines then push it to 950, where the finding must appear. One blank and 78 letters fill
       // the 79 columns, so Z is the 80th character and the only one cut.
       lineAt(l, 946) = " " + std::string(78, 'x') + "Z\r\n";
       insertLines(l, 40, 4);
     },
     concat(concat({{27, ProblemKind::sectionResized, "lines 27..66, is 40 lines"}},
                   movedSections(2, 4, "remove 4 lines from section 1 (lines 27..66)")),
            {{950, ProblemKind::shownLineTooLong, "shown line of 80 characters (section 8); cut: \"Z\""}})},
    // Notes lines are what tell a moved section; one line of text in column
    // 1 inside a section is that line's problem alone.
    {"text in column 1 inside section 1",
     [](FixtureLines& l) { lineAt(l, 40) = "EDITED\r\n"; },
     {{40, ProblemKind::textUnderMarker, "shown line has text in column 1 (section 1)"}}},
    // The layout cannot hold the file: too few lines for section 8, too
    // many for the line index.
    {"cut to 940 lines",
     [](FixtureLines& l) { l.resize(940); },
     {{940, ProblemKind::tooFewLines, "the file ends at line 940; the issue needs 946 to 1048 lines (section 8"}}},
    {"90 lines of notes added at the end",
     [](FixtureLines& l) { l.insert(l.end(), 90, "More notes.\r\n"); },
     {{1049, ProblemKind::tooManyLines, "the file has 1049 lines and the line index holds 1048"}}},
};

// A fixture of its own, since a fixture class has a single parameter type and these cases carry an
// edit in place of a line count.
class LayoutEdit : public testing::TestWithParam<LayoutEditCase> {};

// Applies one edit to the bundled issue and compares the complete report, so that no finding may
// appear for notes lines that slid into the place of a section.
TEST_P(LayoutEdit, NamesEachSectionItMoved) {
  FixtureLines lines = bundledLines();
  // The cases name fixed line numbers and totals, such as 959 and 90 lines making 1049. If the
  // bundled issue changes its length, or cannot be read, the test stops here and not with
  // confusing differences in the messages.
  ASSERT_EQ(lines.size(), 959u);
  GetParam().edit(lines);
  expectExactly(tools::zuv_check::checkArticle(joined(lines), "zuv-05.txt"), GetParam().expected);
}

// ValuesIn copies the table's entries, and each copy's `edit` works on lines the test has just
// loaded, so the cases do not depend on their order.
INSTANTIATE_TEST_SUITE_P(ArticleCheck, LayoutEdit, testing::ValuesIn(kLayoutEditCases));

// What a save did to where sections start, for the section being read: the
// checker's finding of that section, else of the first out of place;
// nothing when the save moved nothing.
TEST(ArticleCheck, NotesWhatASaveMovedForTheSectionBeingRead) {
  const auto reportOf = [](const std::function<void(FixtureLines&)>& edit) {
    FixtureLines lines = bundledLines();
    edit(lines);
    return tools::zuv_check::checkArticle(joined(lines), "zuv-05.txt");
  };
  const auto asLaid = [](FixtureLines&) {};
  const auto twoInSection1 = [](FixtureLines& l) { insertLines(l, 40, 2); };
  const auto twoInSection1AndATab = [](FixtureLines& l) {
    insertLines(l, 40, 2);
    lineAt(l, 500) = "  a\tb\r\n";
  };
  const auto threeAfterSection3 = [](FixtureLines& l) { insertLines(l, 190, 3); };
  struct Case {
    const char* name;
    std::function<void(FixtureLines&)> before, after;
    int reading;
    const char* note;  // the start of it; "" for none
  };
  const Case cases[] = {
      {"section 3 read", asLaid, twoInSection1, 3,
       "zuv-05.txt:91: section 3 starts at line 91, the layout at line 89: moved down 2 lines; mend: remove 2 lines "
       "from section 1 (lines 27..64)"},
      {"section 1 read, itself resized", asLaid, twoInSection1, 1,
       "zuv-05.txt:27: section 1 starts at line 27, as the layout has it; its text, lines 27..64, is 38 lines"},
      {"section 2 read, moved by no save", asLaid, threeAfterSection3, 2,
       "zuv-05.txt:207: section 4 starts at line 207"},
      {"moved back", twoInSection1, asLaid, 3, "zuv-05.txt: every section starts where the layout starts it"},
      {"another finding, sections where they were", twoInSection1, twoInSection1AndATab, 3, ""},
      {"nothing moved", asLaid, asLaid, 3, ""},
  };
  for (const Case& c : cases) {
    const std::string note =
        tools::zuv_check::sectionShiftNote(reportOf(c.before), reportOf(c.after), c.reading, "zuv-05.txt");
    if (*c.note == '\0') {
      EXPECT_EQ(note, "") << c.name;
    } else {
      EXPECT_THAT(note, testing::StartsWith(c.note)) << c.name;
    }
  }
}

// In the page the advice is what to do there: no command, and the file is
// dropped again once saved; the report names the dropped file.
TEST(ArticleCheck, AdvisesThePageInThePagesWords) {
  const std::function<void(FixtureLines&)> edits[] = {
      [](FixtureLines& l) {
        for (std::string& line : l) line.erase(line.size() - 2, 1);
      },
      [](FixtureLines& l) { lineAt(l, 30) = "  \u201cquoted\u201d\r\n"; },
      [](FixtureLines& l) { lineAt(l, 30) = "  a\tb\r\n"; },
  };
  for (const auto& edit : edits) {
    FixtureLines lines = bundledLines();
    edit(lines);
    const tools::zuv_check::ArticleReport report =
        tools::zuv_check::checkArticle(joined(lines), "draft.txt", tools::zuv_check::Reader::page);
    ASSERT_FALSE(report.problems.empty());
    const std::string& advice = report.problems.front().message;
    EXPECT_THAT(advice, testing::EndsWith(", save the file and drop it on the page again"));
    EXPECT_THAT(advice, testing::Not(testing::HasSubstr("`")));
    EXPECT_THAT(tools::zuv_check::formatReport(report, "draft.txt"), testing::StartsWith("draft.txt:"));
  }
}

TEST(ArticleCheck, BundledIssueIsFitToPublish) {
  const std::vector<std::uint8_t> bytes = bundledIssue();
  // An unreadable file arrives as no bytes at all. Stopping here tells that apart from an issue
  // that was read and has problems.
  ASSERT_FALSE(bytes.empty());
  const tools::zuv_check::ArticleReport report = tools::zuv_check::checkArticle(bytes, "zuv-05.txt");
  EXPECT_THAT(report.problems, testing::IsEmpty()) << tools::zuv_check::formatReport(report, "zuv-05.txt");
  EXPECT_EQ(report.lineCount, 959);
}

// The map names each section's first and last line as the reader sees it:
// cut to 79 columns and trimmed of the blanks around it.
TEST(ArticleCheck, SectionMapShowsFirstAndLastLines) {
  // One line short of the 946 that section 8 needs, so its first line, 924, is there and its last
  // is not.
  FixtureLines lines = validLines(945);
  lineAt(lines, 27) = "   First words   \r\n";
  // The blank and the 78 letters end at column 79, so "hidden" starts in column 80 and must not
  // appear. After trimming, only the letters are left.
  lineAt(lines, 62) = " " + std::string(78, 'y') + "hidden\r\n";
  const tools::zuv_check::ArticleReport report = tools::zuv_check::checkArticle(joined(lines), "zuv-05.txt");
  ASSERT_EQ(report.sections.size(), 8u);
  // The sections stand in order from index 0, so section 1 is at 0 and section 8 at 7. The size
  // check above must be fatal for this indexing.
  const tools::zuv_check::SectionView& first = report.sections[0];
  EXPECT_EQ(first.section.startLine, 27);
  EXPECT_EQ(first.firstText, "First words");
  EXPECT_EQ(first.lastText, std::string(78, 'y'));
  const tools::zuv_check::SectionView& last = report.sections[7];
  EXPECT_TRUE(last.firstPresent);
  EXPECT_EQ(last.firstText, "line 924");
  EXPECT_FALSE(last.lastPresent);

  const std::string text = tools::zuv_check::formatReport(report, "zuv-05.txt");
  EXPECT_THAT(text, testing::HasSubstr("    first   27: \"First words\"\n"));
  EXPECT_THAT(text, testing::HasSubstr("    last   946: missing (the file ends at line 945)\n"));
}

TEST(ArticleCheck, ReportIsOneProblemALineThenMapThenVerdict) {
  FixtureLines lines = validLines(960);
  lineAt(lines, 300) = "  a\ab\r\n";
  lineAt(lines, 62) = " " + std::string(78, 'x') + "Z\r\n";
  const std::string text =
      tools::zuv_check::formatReport(tools::zuv_check::checkArticle(joined(lines), "draft.txt"), "draft.txt");
  // StartsWith checks three things at once: no heading stands before the problems, each has a line
  // of its own, and they are in line order. Another file name than elsewhere shows that the prefix
  // comes from the argument.
  EXPECT_THAT(text, testing::StartsWith("draft.txt:62: shown line of 80 characters (section 1); cut: \"Z\"\n"
                                        "draft.txt:300: BEL (07h) at column 4 (section 4): "));
  EXPECT_THAT(text, testing::HasSubstr("\nSection map (lines as the reader sees them):\n  section 1: lines 27..62"));
  EXPECT_THAT(text, testing::EndsWith("\ndraft.txt: NOT fit to publish: 2 problems\n"));
}

}  // namespace
