/*
 * Checks how an article file is split into lines and read back, and that the section table is
 * consistent. Each file test writes its own bytes to a temporary directory, opens them through an
 * emulated machine and calls indexStep until it returns true, which means indexing is finished.
 * Only then are line counts, offsets and texts compared.
 */
#include "article/article.h"

#include <gtest/gtest.h>

#include "article/layout.h"
#include "run_viewer.h"

namespace article {
namespace {

using testing_support::TempDir;

class ArticleTest : public ::testing::Test {
 protected:
  // Opens an article holding exactly `bytes`.
  void open(std::string_view bytes) {
    // The file has to exist before openArticle runs, and the machine finds it through its current
    // directory. A test may call this twice; the second call replaces both file and machine.
    testing_support::writeFile(dir_ / kArticleFileName, bytes);
    pc::MachineConfig config;
    config.current_directory = dir_.path();
    machine_ = std::make_unique<pc::Machine>(config, front_end_);
    openArticle(article_, *machine_);
  }
  // Returns a copy, so the text does not depend on the temporary ArticleLine.
  std::string line(int n) { return std::string(readArticleLine(article_, static_cast<std::int16_t>(n)).view()); }
  std::uint32_t offset(int n) const { return article_.index.lineOffset[static_cast<std::size_t>(n)]; }

  TempDir dir_;
  // Declared before machine_, which is built on it, so that it is destroyed after it.
  pc::NullFrontEnd front_end_;
  std::unique_ptr<pc::Machine> machine_;
  Article article_;
};

TEST_F(ArticleTest, EmptyFileIsOneEmptyLine) {
  open("");
  EXPECT_TRUE(indexStep(article_));
  EXPECT_EQ(article_.index.lineCount, 1);
  EXPECT_EQ(line(1), "");
}

TEST_F(ArticleTest, LinesEndWithTheirCrAndTheEntryAfterTheLastCrLfReadsEmpty) {
  open("A\r\nB\r\n");
  EXPECT_TRUE(indexStep(article_));
  EXPECT_EQ(article_.index.lineCount, 3);
  EXPECT_EQ(offset(1), 0u);
  EXPECT_EQ(offset(2), 3u);
  EXPECT_EQ(offset(3), 6u);
  EXPECT_EQ(line(2), "B\r");
  EXPECT_EQ(line(3), "");
  EXPECT_EQ(line(1), "A\r");  // lines read in any order, afresh
}

TEST_F(ArticleTest, LastLineWithoutCrLfReadsToTheEnd) {
  open("A\r\nB");
  EXPECT_TRUE(indexStep(article_));
  EXPECT_EQ(article_.index.lineCount, 2);
  EXPECT_EQ(line(2), "B");
}

TEST_F(ArticleTest, ThreeLinesTakeTwoCallsAndLaterCallsChangeNothing) {
  open("a\r\nb\r\nc\r\n");
  EXPECT_FALSE(indexStep(article_));  // the third scan ended on a CR
  EXPECT_TRUE(indexStep(article_));   // reads the last LF, meets the end
  // A copy, not a reference, so that the extra call below can be compared with the state before
  // it.
  const LineIndex before = article_.index;
  EXPECT_TRUE(indexStep(article_));
  EXPECT_EQ(article_.index.lineCount, before.lineCount);
  EXPECT_EQ(article_.index.bytesRead, before.bytesRead);
}

TEST_F(ArticleTest, ABareCrStillPutsTheNextLineTwoBytesOnAndLfAloneIsOneLine) {
  open("ab\rXcd\r\n");
  while (!indexStep(article_)) {
  }
  EXPECT_EQ(line(2), "cd\r");  // X, right after the bare CR, is never shown
  open("one\ntwo\nthree\n");
  while (!indexStep(article_)) {
  }
  EXPECT_EQ(article_.index.lineCount, 1);
  EXPECT_EQ(line(1), "one\ntwo\nthree\n");
}

TEST_F(ArticleTest, LongLinesAreCutTo255AndTheReadEndsPastTheirCr) {
  open(std::string(300, 'x') + "\r\nnext\r\n");
  while (!indexStep(article_)) {
  }
  const ArticleLine first = readArticleLine(article_, 1);
  EXPECT_EQ(first.length, 255);
  EXPECT_EQ(first.view().back(), 'x');
  EXPECT_EQ(line(2), "next\r");
}

TEST_F(ArticleTest, MoreLinesThanTheIndexHoldsAreNotIndexed) {
  std::string text;
  for (int n = 1; n <= 1100; ++n) text += std::to_string(n) + "\r\n";
  open(text);
  // Ends although lines remain in the file: a full index also makes indexStep return true.
  while (!indexStep(article_)) {
  }
  EXPECT_EQ(article_.index.lineCount, kLineIndexRoom);
  EXPECT_EQ(line(1048), "1048\r");
}

TEST_F(ArticleTest, OffsetsPast65535StayExact) {
  // 347 lines of 202 bytes put "far" at offset 70094, which 16 bits would wrap to 4558.
  std::string text;
  while (text.size() < 70'000) text += std::string(200, 'x') + "\r\n";
  text += "far\r\n";
  open(text);
  while (!indexStep(article_)) {
  }
  const int last_text_line = article_.index.lineCount - 1;
  EXPECT_GT(offset(last_text_line), 65'535u);
  EXPECT_EQ(line(last_text_line), "far\r");
}

TEST_F(ArticleTest, ALineIndexingNeverReachedReadsEmpty) {
  open("first\r\nsecond\r\n");
  while (!indexStep(article_)) {
  }
  EXPECT_EQ(line(500), "");
  EXPECT_EQ(line(0), "");
}

TEST_F(ArticleTest, EachByteIsItsOwnReadAndEachLineOneSeek) {
  open("hello\r\nworld\r\n");
  // Taken after open, so that the time spent opening the file is not counted.
  const std::int64_t before = machine_->now().ns;
  while (!indexStep(article_)) {
  }
  // 14 bytes and the read that meets the end: 15 DOS calls.
  EXPECT_EQ(machine_->now().ns - before, 15 * machine_->speed().dos_call_ns);
}

TEST(SectionTable, KeepsItsInvariants) {
  int previous_end = 0;
  for (int s = 1; s <= kSectionCount; ++s) {
    const Section section = kSectionTable.section(s);
    EXPECT_LE(1, section.startLine);
    EXPECT_LE(section.startLine, section.endLine);
    EXPECT_LE(section.endLine, kLineIndexRoom);
    // Strictly greater, so sections cannot share a line, though gaps between them are allowed.
    EXPECT_GT(section.startLine, previous_end);
    EXPECT_GE(section.headerRows, 7);
    EXPECT_LE(section.headerRows, 11);
    previous_end = section.endLine;
  }
  EXPECT_EQ(highestTopLine(kSectionTable.section(1)), 46);
  EXPECT_EQ(highestTopLine(kSectionTable.section(2)), 66);
  EXPECT_EQ(highestTopLine(kSectionTable.section(4)), 641);
  EXPECT_EQ(highestTopLine(kSectionTable.section(8)), 930);
  // The window is rows h+1 to 25, so 14 rows mean 11 header rows. A page step is one row less than
  // the window, so 17 below means 18 rows.
  EXPECT_EQ(windowRows(kSectionTable.section(3)), 14);
  EXPECT_EQ(pageStep(kSectionTable.section(5)), 17);
}

}  // namespace
}  // namespace article
