// The reading's news from the viewer's facts, through the real program on
// the bundled issue: every line that comes into the window, in the order it
// comes, each section told when it is shown and its end when its last line
// is in the window.
#include "tools/reading_watch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/program.h"
#include "frontends/headless/capture_script.h"
#include "frontends/headless/headless.h"
#include "pc/machine.h"
#include "run_viewer.h"
#include "temp_dir.h"
#include "tools/zuv_check/issue_text.h"

namespace tools {
namespace {

using frontends::ReadingNews;

std::vector<std::uint8_t> bundledIssue() {
  const std::string text = testing_support::readFile(ZUV_ISSUE_DIR "/zuv-05.txt");
  return {text.begin(), text.end()};
}

// The news of a run of `article` with the script's keys, watched by `watch`,
// by the emulated second at which it was taken.
std::vector<std::pair<double, ReadingNews>> newsOfRun(ReadingWatch& watch, const std::string& keys,
                                                      const std::vector<std::uint8_t>& article = bundledIssue()) {
  const testing_support::TempDir dir;
  testing_support::writeFile(dir / "zuv-05.txt", std::string(article.begin(), article.end()));
  std::vector<std::pair<double, ReadingNews>> told;
  frontends::headless::HeadlessFrontEnd front_end(frontends::headless::parseCaptureScript(keys + "until 30\n"), false);
  front_end.setFrameObserver([&](const pc::Frame& frame) {
    std::vector<ReadingNews> news;
    watch.takeNews(news);
    for (ReadingNews& item : news) told.push_back({static_cast<double>(frame.start.ns) / 1e9, std::move(item)});
  });
  pc::MachineConfig config;
  config.current_directory = dir.path();
  driver::runProgram(config, front_end, {}, &watch);
  return told;
}

std::vector<std::pair<double, ReadingNews>> newsOfRun(const std::string& keys) {
  ReadingWatch watch(bundledIssue);
  return newsOfRun(watch, keys);
}

class ReadingWatchTest : public testing::Test {
 protected:
  ReadingNews shown(int section) const {
    return {ReadingNews::Kind::sectionShown, section,
            zuv_check::sectionHeading(section, zuv_check::sectionName(lines_, section))};
  }
  ReadingNews end(int section) const {
    return {ReadingNews::Kind::sectionEnd, section, "End of section " + std::to_string(section) + " of 8."};
  }
  // Lines first..last in the order they come, `first` first.
  void addLines(std::vector<ReadingNews>& news, int section, int first, int last) const {
    const int step = first <= last ? 1 : -1;
    for (int line = first;; line += step) {
      const zuv_check::LineKind kind = zuv_check::lineKind(lines_.text(line));
      news.push_back({ReadingNews::Kind::lineIn, section, zuv_check::readerLine(lines_.text(line)),
                      kind == zuv_check::LineKind::prose || kind == zuv_check::LineKind::table, line});
      if (line == last) break;
    }
  }

  std::vector<std::uint8_t> bytes_ = bundledIssue();
  zuv_check::ArticleLines lines_ = zuv_check::mapLines(bytes_);
};

TEST_F(ReadingWatchTest, TellsEveryLineThatComesIntoTheWindowInTheOrderItComes) {
  const auto told = newsOfRun(
      "at 6 key Down\nat 7 key Up\nat 8 key PgDn\nat 9 key End\nat 11 key Down\nat 12 key Up\n"
      "at 13 key Right\nat 15 key Left\nat 17 key Esc\n");
  std::vector<ReadingNews> expected;
  expected.push_back(shown(1));
  addLines(expected, 1, 27, 43);  // the first page
  addLines(expected, 1, 44, 44);  // Down
  addLines(expected, 1, 27, 27);  // Up: the line above
  addLines(expected, 1, 44, 59);  // Page Down
  addLines(expected, 1, 60, 62);  // End, to the section's end
  expected.push_back(end(1));     // Down at the end brings nothing
  addLines(expected, 1, 45, 45);  // Up
  expected.push_back(shown(2));   // Right: the contents fit the window
  addLines(expected, 2, 66, 72);
  expected.push_back(end(2));
  expected.push_back(shown(1));  // Left: back where the reader left it
  addLines(expected, 1, 45, 61);
  std::vector<ReadingNews> news;
  for (const auto& [seconds, item] : told) news.push_back(item);
  ASSERT_EQ(news.size(), expected.size());
  for (std::size_t i = 0; i < news.size(); ++i) EXPECT_EQ(news[i], expected[i]) << "item " << i;

  // Told as it happens: section 1 when it has faded in, each key's lines
  // within the frames after it, nothing after Esc.
  EXPECT_GT(told.front().first, 4.0);
  EXPECT_LT(told.front().first, 4.5);
  EXPECT_GE(told[18].first, 6.0);
  EXPECT_LT(told[18].first, 6.1);
  EXPECT_LT(told.back().first, 17.0);
}

TEST_F(ReadingWatchTest, ArtAndRulesAreLinesWithoutWords) {
  const auto told = newsOfRun("at 6 key Esc\n");
  ASSERT_GE(told.size(), 4u);
  EXPECT_FALSE(told[1].second.worded);  // " ====...": a rule
  EXPECT_TRUE(told[2].second.worded);   // "  EDITORIAL ..."
  EXPECT_FALSE(told[3].second.worded);
}

TEST_F(ReadingWatchTest, ANewReadingIsToldFromTheArticleAsItIsThen) {
  std::vector<std::uint8_t> article = bundledIssue();
  ReadingWatch watch([&article] { return article; });
  newsOfRun(watch, "at 6 key Esc\n");
  // Section 1's name line, in place.
  const std::size_t at = lines_.start(28);
  const std::string renamed = "  EDITED   ";  // as long as "  EDITORIAL"
  std::copy(renamed.begin(), renamed.end(), article.begin() + static_cast<std::ptrdiff_t>(at));
  const auto told = newsOfRun(watch, "at 6 key Esc\n", article);
  ASSERT_FALSE(told.empty());
  EXPECT_EQ(told.front().second.text, "Section 1 of 8: EDITED ZUV issue #5, 29 Aug 1995");
}

}  // namespace
}  // namespace tools
