// The page's narration on the whole program, headless: the section the
// viewer shows is named on every change, 3 to 4 and 5 to 6 (which share a
// header picture) included, and a line scrolled in is read as the viewer
// shows it.
#include "tools/zuv_web/page_narration.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontends/headless/capture_script.h"
#include "frontends/headless/headless.h"
#include "run_viewer.h"
#include "temp_dir.h"

namespace {

using tools::zuv_web::Told;

// What the live region is told while the program runs `script` on `article`.
std::vector<Told> toldOn(const std::string& article, const std::string& script) {
  testing_support::TempDir folder;
  testing_support::writeFile(folder.path() / "zuv-05.txt", article);
  const std::vector<std::uint8_t> bytes(article.begin(), article.end());
  std::vector<Told> told;
  tools::zuv_web::PageNarration narration(bytes, [&told](const Told& event) { told.push_back(event); });
  frontends::headless::HeadlessFrontEnd front_end(frontends::headless::parseCaptureScript(script), false);
  pc::MachineConfig config;
  config.current_directory = folder.path();
  driver::runProgram(config, front_end, {}, &narration);
  return told;
}

std::vector<std::string> sectionsNamed(const std::vector<Told>& told) {
  std::vector<std::string> names;
  for (const Told& event : told) {
    if (event.kind == Told::Kind::sectionShown) names.push_back(event.words);
  }
  return names;
}

TEST(PageNarration, NamesTheSectionOnEveryChangeBothWays) {
  // Right through to section 8 and Left back to 1, a slide's time apart.
  std::string script;
  double at = 8.5;
  for (const char* key : {"Right", "Left"}) {
    for (int i = 0; i < 7; ++i, at += 2.5) script += "at " + std::to_string(at) + " key " + key + "\n";
  }
  script += "at " + std::to_string(at) + " key Esc\n";
  const std::vector<std::string> want = {
      "Section 1 of 8: EDITORIAL ZUV issue #5, 29 Aug 1995",
      "Section 2 of 8: ZUV #5 - 29 August 1995 - IN THIS ISSUE",
      "Section 3 of 8: IN DEPTH: DRAWING WITH 256 CHARACTERS by Inkwell",
      "Section 4 of 8: FEATURE: NINE VOICES AND A CHIP by Cobalt Fox",
      "Section 5 of 8: REVIEWS: DEMOS AND ART PACKS by Tarn and Wren",
      "Section 6 of 8: REVIEWS: MUSIC DISKS by Cobalt Fox",
      "Section 7 of 8: LETTERS AND NEWS write to us, we answer",
      "Section 8 of 8: OUTRO that was ZUV issue #5",
  };
  std::vector<std::string> there_and_back = want;
  there_and_back.insert(there_and_back.end(), want.rbegin() + 1, want.rend());
  EXPECT_EQ(sectionsNamed(toldOn(testing_support::readFile(ZUV_ISSUE_FILE), script)), there_and_back);
}

TEST(PageNarration, ReadsTheLineScrolledInAtEitherEdge) {
  // Section 1 is lines 27..62 under 8 header rows: its window shows 17
  // lines, so Down brings in line 44 at the bottom and Up line 27 at the top.
  const std::vector<Told> told =
      toldOn(testing_support::readFile(ZUV_ISSUE_FILE), "at 8.5 key Down\nat 9 key Up\nat 9.5 key Esc\n");
  std::vector<Told> lines;
  for (const Told& event : told) {
    if (event.kind == Told::Kind::lineScrolledIn) lines.push_back(event);
  }
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].line, 44);
  EXPECT_EQ(lines[0].words, "It fills section four, all 451 lines of it. Read it with the");
  EXPECT_EQ(lines[1].line, 27);
  EXPECT_EQ(lines[1].words, std::string(70, '='));
}

TEST(PageNarration, AnArticleWithoutTheIssuesSectionsIsNamedByNumber) {
  const std::vector<Told> told = toldOn("A reader's own article.\r\n", "at 8.5 key Right\nat 11 key Esc\n");
  EXPECT_EQ(sectionsNamed(told), (std::vector<std::string>{"Section 1 of 8.", "Section 2 of 8."}));
  const std::string blank = "\r\n";
  const tools::zuv_web::PageNarration words(std::vector<std::uint8_t>(blank.begin(), blank.end()), [](const Told&) {});
  EXPECT_EQ(words.lineWords(1), "A blank line.");
  EXPECT_EQ(words.lineWords(5), "A blank line.");
  EXPECT_EQ(words.firstWords(1, 5), "A blank line.");
  const std::string issue = testing_support::readFile(ZUV_ISSUE_FILE);
  const tools::zuv_web::PageNarration lines(std::vector<std::uint8_t>(issue.begin(), issue.end()), [](const Told&) {});
  // Line 39 of the issue is blank, 40 is not.
  EXPECT_EQ(lines.firstWords(39, 41), lines.lineWords(40));
  EXPECT_NE(lines.lineWords(40), "A blank line.");
}

// The page's find: every line of the sections that shows the word, of
// either case; a word past the window's 79 columns is not shown, so not found.
TEST(PageNarration, FindsEveryShownLineHoldingAWord) {
  const std::string issue = testing_support::readFile(ZUV_ISSUE_FILE);
  const tools::zuv_web::PageNarration narration(std::vector<std::uint8_t>(issue.begin(), issue.end()),
                                                [](const Told&) {});
  // The article's lines holding it (grep -in), less 663 and 760, which lie
  // between sections and are never shown.
  EXPECT_EQ(narration.linesHolding("AdLib"), (std::vector<int>{38, 206, 209, 685, 697, 708, 826, 831, 833, 908}));
  EXPECT_EQ(narration.linesHolding("adlib"), narration.linesHolding("ADLIB"));
  EXPECT_TRUE(narration.linesHolding("").empty());

  std::string article;
  for (int line = 1; line <= 30; ++line) {
    article += line == 27 ? std::string(79, 'x') + "needle" : line == 28 ? "  A NEEDLE here" : "";
    article += "\r\n";
  }
  const tools::zuv_web::PageNarration small(std::vector<std::uint8_t>(article.begin(), article.end()),
                                            [](const Told&) {});
  EXPECT_EQ(small.linesHolding("needle"), (std::vector<int>{28}));
}

}  // namespace
