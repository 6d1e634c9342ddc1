// The issue as text: the export against what the real program shows while
// every section is read through, the forms' headings and escapes, and how
// lines are told apart.
#include "tools/zuv_check/issue_text.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "article/layout.h"
#include "run_viewer.h"
#include "temp_dir.h"

namespace tools::zuv_check {
namespace {

using testing_support::readFile;

std::vector<std::uint8_t> bundledIssue() {
  const std::string text = readFile(ZUV_ISSUE_DIR "/zuv-05.txt");
  return {text.begin(), text.end()};
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::size_t count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// A screen row as the reader sees the line on it: column 1, where the scroll
// markers sit, as a blank (the bundled issue keeps it blank), the trailing
// blanks dropped.
std::string lineOnScreen(const std::string& row) {
  std::size_t first_length = 1;
  while (first_length < row.size() && (static_cast<unsigned char>(row[first_length]) & 0xC0) == 0x80) ++first_length;
  std::string line = " " + row.substr(first_length);
  while (!line.empty() && line.back() == ' ') line.pop_back();
  return line;
}

// Reads the bundled issue through in the real program, section by section:
// the first page as shown, then Down until the section's end, a `screen`
// capture after every step; returns each section's lines in the order they
// came into the window.
std::vector<std::vector<std::string>> readThroughEverySection(const testing_support::TempDir& dir) {
  constexpr double kSectionShownAt = 5.0;    // start to section 1 faded in: 4.22 s
  constexpr double kSwitchSeconds = 1.5;     // one section switch: 1.16 s
  constexpr double kStepSeconds = 0.05;      // a one-line step takes a few ms
  constexpr double kCaptureAfterKey = 0.04;  // the step has been drawn
  std::string script;
  std::vector<std::vector<std::pair<std::string, int>>> captures;  // per section: file, row
  double t = kSectionShownAt;
  int file_number = 0;
  auto capture = [&](double at, int row) {
    const std::string file = "shot" + std::to_string(file_number++) + ".txt";
    script += "at " + std::to_string(at) + " screen " + file + "\n";
    captures.back().push_back({file, row});
  };
  for (int number = 1; number <= article::kSectionCount; ++number) {
    const article::Section s = article::kSectionTable.section(number);
    captures.emplace_back();
    const int rows = std::min(article::windowRows(s), s.endLine - s.startLine + 1);
    for (int row = 1; row <= rows; ++row) capture(t, s.headerRows + row);
    for (int line = s.startLine + rows; line <= s.endLine; ++line) {
      t += kStepSeconds;
      script += "at " + std::to_string(t) + " key Down\n";
      capture(t + kCaptureAfterKey, pc::kTextRows);
    }
    t += kStepSeconds;
    script += "at " + std::to_string(t) + " key Right\n";
    t += kSwitchSeconds;
  }
  script += "until " + std::to_string(t) + "\n";
  testing_support::writeFile(dir / "zuv-05.txt", readFile(ZUV_ISSUE_DIR "/zuv-05.txt"));
  const testing_support::RunResult result = testing_support::runViewer(dir.path(), script);
  EXPECT_TRUE(result.timed_out);
  EXPECT_TRUE(result.output_errors.empty());
  std::vector<std::vector<std::string>> sections;
  for (const auto& section : captures) {
    sections.emplace_back();
    for (const auto& [file, row] : section) {
      const std::vector<std::string> screen = linesOf(readFile(dir / file));
      sections.back().push_back(lineOnScreen(screen.at(static_cast<std::size_t>(row - 1))));
    }
  }
  return sections;
}

TEST(IssueExport, TheTextIsWhatTheReaderReadsInEverySectionLineForLine) {
  const testing_support::TempDir dir;
  const std::vector<std::uint8_t> bytes = bundledIssue();
  const ArticleLines lines = mapLines(bytes);
  const std::vector<std::string> exported = linesOf(exportIssue(lines, ExportForm::text, "zuv-05.txt"));
  const std::vector<std::vector<std::string>> read = readThroughEverySection(dir);

  std::size_t at = 0;
  for (int number = 1; number <= article::kSectionCount; ++number) {
    const article::Section s = article::kSectionTable.section(number);
    if (number > 1) {
      EXPECT_EQ(exported.at(at++), "");
    }
    EXPECT_EQ(exported.at(at++), sectionHeading(number, sectionName(lines, number)));
    const std::vector<std::string>& seen = read[static_cast<std::size_t>(number - 1)];
    ASSERT_EQ(seen.size(), static_cast<std::size_t>(s.endLine - s.startLine + 1));
    for (const std::string& line : seen) EXPECT_EQ(exported.at(at++), line) << "section " << number;
  }
  EXPECT_EQ(at, exported.size());
}

TEST(IssueExport, NamesEachSectionByItsFirstWordedLine) {
  const std::vector<std::uint8_t> bytes = bundledIssue();
  const ArticleLines lines = mapLines(bytes);
  const std::string expected[] = {
      "EDITORIAL ZUV issue #5, 29 Aug 1995",
      "ZUV #5 - 29 August 1995 - IN THIS ISSUE",
      "IN DEPTH: DRAWING WITH 256 CHARACTERS by Inkwell",
      "FEATURE: NINE VOICES AND A CHIP by Cobalt Fox",
      "REVIEWS: DEMOS AND ART PACKS by Tarn and Wren",
      "REVIEWS: MUSIC DISKS by Cobalt Fox",
      "LETTERS AND NEWS write to us, we answer",
      "OUTRO that was ZUV issue #5",
  };
  for (int number = 1; number <= article::kSectionCount; ++number)
    EXPECT_EQ(sectionName(lines, number), expected[number - 1]);
}

TEST(IssueExport, MarkdownAndHtmlHoldEightHeadingsAndEscapeTheArticlesMarkup) {
  std::string text = readFile(ZUV_ISSUE_DIR "/zuv-05.txt");
  // Section 1's second prose line (line 32), with markup of both kinds in it.
  const ArticleLines original = mapLines({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
  const std::size_t start = original.start(32);
  const std::string marked = "  <b>bold</b> & \"q\" *not em* [no link](x) `code` \x82t\xE9";
  text.replace(start, original.text(32).size(), marked);
  const std::vector<std::uint8_t> bytes(text.begin(), text.end());
  const ArticleLines lines = mapLines(bytes);

  const std::string html = exportIssue(lines, ExportForm::html, "a <title> & more");
  EXPECT_EQ(count(html, "<h2>"), 8u);
  EXPECT_NE(html.find("&lt;b&gt;bold&lt;/b&gt; &amp; &quot;q&quot; *not em* [no link](x) `code` \u00E9t\u0398"),
            std::string::npos);
  EXPECT_EQ(html.find("<b>"), std::string::npos);
  EXPECT_NE(html.find("<title>a &lt;title&gt; &amp; more</title>"), std::string::npos);
  // Art is kept from screen readers: the rules around a section's name line
  // one by one, a block of art alone whole.
  EXPECT_NE(html.find("<pre><span aria-hidden=\"true\"> ====="), std::string::npos);
  EXPECT_NE(html.find("\n  EDITORIAL                                  ZUV issue #5, 29 Aug 1995\n<span "),
            std::string::npos);
  EXPECT_NE(html.find("<pre aria-hidden=\"true\">  ----------</pre>"), std::string::npos);

  const std::string markdown = exportIssue(lines, ExportForm::markdown, "zuv-05.txt");
  std::size_t headings = 0;
  for (const std::string& line : linesOf(markdown)) headings += line.rfind("## Section ", 0) == 0 ? 1 : 0;
  EXPECT_EQ(headings, 8u);
  EXPECT_NE(markdown.find("\\<b\\>bold\\</b\\> \\& \"q\" \\*not em\\* \\[no link\\](x) \\`code\\` \u00E9t\u0398"),
            std::string::npos);
}

TEST(IssueExport, MarkdownKeepsWhatWouldStartABlockAsText) {
  struct Case {
    const char* line;
    const char* markdown;
  };
  const Case cases[] = {
      {"  # not a heading", "\\# not a heading"},
      {"  - not a list item", "\\- not a list item"},
      {"  1995. A year, not a list", "1995\\. A year, not a list"},
      {"  > not a quote", "\\> not a quote"},
      {"      indented, not code", "indented, not code"},
  };
  for (const Case& c : cases) {
    std::string text = readFile(ZUV_ISSUE_DIR "/zuv-05.txt");
    const ArticleLines original = mapLines({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
    text.replace(original.start(32), original.text(32).size(), c.line);
    const std::vector<std::uint8_t> bytes(text.begin(), text.end());
    const std::vector<std::string> markdown = linesOf(exportIssue(mapLines(bytes), ExportForm::markdown, ""));
    EXPECT_NE(std::find(markdown.begin(), markdown.end(), c.markdown), markdown.end()) << c.line;
  }
}

TEST(IssueText, LinesAreToldApartByTheirText) {
  struct Case {
    std::string line;
    LineKind kind;
  };
  const Case cases[] = {
      {"", LineKind::blank},
      {"        ", LineKind::blank},
      {std::string(" ") + std::string(90, '='), LineKind::art},
      {" \xC9\xCD\xCD\xBB  -=*=-  \xB0\xB1\xB2", LineKind::art},
      {"  Hello again, and welcome to issue five of ZUV!", LineKind::prose},
      {"  Two blanks after a stop.  Still prose.", LineKind::prose},
      {"   1  Editorial: hello again              5  Reviews", LineKind::table},
      {"  \xBA Box \xBA", LineKind::table},
      {"  EDITORIAL                                  ZUV issue #5", LineKind::table},
      // Only the 79 shown columns count: the gap lies past them.
      {"  " + std::string(77, 'x') + "     cut", LineKind::prose},
      {"  caf\x82 cr\x8Ame", LineKind::prose},
  };
  for (const Case& c : cases) EXPECT_EQ(lineKind(c.line), c.kind) << c.line;
}

TEST(IssueText, AReaderLineIsTheShownColumnsInUnicode) {
  EXPECT_EQ(readerLine("  caf\x82 \xC9\xCD\xBB   "), "  caf\u00E9 \u2554\u2550\u2557");
  EXPECT_EQ(readerLine(" " + std::string(100, 'y')), " " + std::string(78, 'y'));
  EXPECT_EQ(readerLine(" a\x07"
                       "b\x08"
                       "c\x0A"
                       "d\x09"),
            " abcd\u25CB");
}

// A bookmark's name: the words of the first worded line of a range; none
// for a range of blank lines.
TEST(IssueText, FirstWordsAreThoseOfTheFirstWordedLineOfARange) {
  const std::vector<std::uint8_t> bytes = bundledIssue();
  const ArticleLines lines = mapLines(bytes);
  // Line 39 of the issue is blank, 40 is not.
  EXPECT_EQ(firstWords(lines, 39, 41), firstWords(lines, 40, 40));
  EXPECT_FALSE(firstWords(lines, 40, 40).empty());
  const std::string blank(10, '\r');
  const std::vector<std::uint8_t> blank_bytes(blank.begin(), blank.end());
  EXPECT_EQ(firstWords(mapLines(blank_bytes), 1, 5), "");
}

// The page's find: every shown line of the sections holding the word, of
// either case; a word past the window's 79 columns is not shown, so not
// found.
TEST(IssueText, FindsEveryShownLineHoldingAWord) {
  const std::vector<std::uint8_t> bytes = bundledIssue();
  const ArticleLines lines = mapLines(bytes);
  // The article's lines holding it (grep -in), less 663 and 760, which lie
  // between sections and are never shown.
  EXPECT_EQ(linesHolding(lines, "AdLib"), (std::vector<int>{38, 206, 209, 685, 697, 708, 826, 831, 833, 908}));
  EXPECT_EQ(linesHolding(lines, "adlib"), linesHolding(lines, "ADLIB"));
  EXPECT_TRUE(linesHolding(lines, "").empty());

  std::string article;
  for (int line = 1; line <= 30; ++line) {
    article += line == 27 ? std::string(79, 'x') + "needle" : line == 28 ? "  A NEEDLE here" : "";
    article += "\r\n";
  }
  const std::vector<std::uint8_t> small(article.begin(), article.end());
  EXPECT_EQ(linesHolding(mapLines(small), "needle"), (std::vector<int>{28}));
}

}  // namespace
}  // namespace tools::zuv_check
