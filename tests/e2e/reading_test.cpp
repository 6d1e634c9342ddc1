// Reading through the real main loop: keys at emulated times, the screen
// looked at afterwards.
#include <gtest/gtest.h>

#include "numbered_article_test.h"
#include "screen_reading.h"

namespace {

using e2e::cellsFile;
using e2e::lineOnRow;
using testing_support::runViewer;

class ReadingTest : public testing_support::NumberedArticleTest {
 protected:
  // Runs the script, then returns the cells captured at `capture_time`.
  pc::TextMemory screenAfter(const std::string& keys, const std::string& capture_time) {
    const auto result =
        runViewer(dir_.path(), keys + "at " + capture_time + " cells shot.cells\nuntil " + capture_time + ".5\n");
    EXPECT_TRUE(result.timed_out);
    return cellsFile(dir_ / "shot.cells");
  }
};

constexpr int kSection1FirstRow = 9;  // header rows 8

TEST_F(ReadingTest, SectionOneStartsAtItsFirstLineUnderItsHeader) {
  const pc::TextMemory text = screenAfter("", "8");
  EXPECT_EQ(lineOnRow(text, kSection1FirstRow), 27);
  EXPECT_EQ(lineOnRow(text, 25), 43);
  EXPECT_EQ(text[(24 * 80) * 2], 25);  // the down marker
}

TEST_F(ReadingTest, KeysAndTheirAliasesMoveTheWindow) {
  struct Case {
    std::string keys;
    int top_line;
  };
  const Case cases[] = {
      {"at 10 key Down\n", 28},
      {"at 10 key Alt+F9\n", 28},  // second code 'p'
      {"at 10 key PgDn\n", 43},
      {"at 10 key Alt+F10\n", 43},  // 'q'
      {"at 10 key PgDn\nat 11 key PgDn\nat 12 key PgDn\n", 46},
      {"at 10 key PgDn\nat 11 key PgDn\nat 12 key PgUp\n", 30},
      {"at 10 key End\nat 12 key Alt+F1\n", 45},  // 'h' is Up
      {"at 10 key Ctrl+F10\n", 27},               // 'g' is Home: already there
      {"at 10 key Alt+F8\n", 46},                 // 'o' is End
      {"at 10 key Down Down Down\n", 28},         // only the last code acts
      {"at 10 key Down x\n", 27},                 // neither acts
      {"at 1 key Down\n", 28},                    // pressed during the intro
  };
  for (const Case& c : cases) EXPECT_EQ(lineOnRow(screenAfter(c.keys, "14"), kSection1FirstRow), c.top_line) << c.keys;
}

// A section switch's frames as the beam showed them: the text fades out a
// step each vertical retrace, and the slide's first step, written in the
// blanking after the last fade step, shows in the same frame as that step,
// the one after it was made, never a frame before.
TEST_F(ReadingTest, TheSlidesFirstStepShowsInTheFrameAfterTheLastFadeStep) {
  constexpr std::int64_t kKeyNs = 10 * pc::kNsPerSecond;
  const pc::DacColour faded{pc::Dac6(1), pc::Dac6(1), pc::Dac6(1)};  // the fade's last step
  std::int64_t faded_frame = -1, slide_frame = -1;
  pc::TextMemory previous_text{};
  const auto observe = [&](const pc::Frame& frame) {
    if (frame.start.ns > kKeyNs) {
      if (faded_frame < 0 && frame.dac_at_start[62] == faded) faded_frame = frame.number;
      if (slide_frame < 0 && (!frame.text_writes.empty() || frame.text != previous_text)) slide_frame = frame.number;
    }
    previous_text = frame.text;
  };
  runViewer(dir_.path(), "at 10 key Right\nuntil 11\n", {}, pc::kPc486Speed, {}, observe);
  ASSERT_GE(faded_frame, 0);
  EXPECT_EQ(slide_frame, faded_frame);
}

TEST_F(ReadingTest, ASectionKeepsItsTopLineWhileTheReaderIsElsewhere) {
  const std::string keys =
      "at 10 key Right\nat 12 key Right\nat 14 key Right\nat 16 key PgDn\n"
      "at 17 key Right\nat 19 key Left\n";
  const pc::TextMemory text = screenAfter(keys, "21");
  EXPECT_EQ(lineOnRow(text, 12), 204 + 13);  // section 4, header rows 11
  EXPECT_EQ(text[(11 * 80) * 2], 24);        // up marker
}

TEST_F(ReadingTest, EscPressedLastDuringTheIntroEndsTheRunAfterSectionOneHasFadedIn) {
  const auto result = runViewer(dir_.path(), "at 1 key Down Esc\nuntil 60\n");
  EXPECT_FALSE(result.timed_out);
  EXPECT_EQ(result.status, 0);
}

TEST_F(ReadingTest, EscDuringAnEndRunStopsTheRunButNotTheProgram) {
  const auto result = runViewer(dir_.path(),
                                "at 10 key Right\nat 12 key Right\nat 14 key Right\nat 16 key End\nat 16.5 key Esc\n"
                                "at 22 cells shot.cells\nuntil 23\n");
  EXPECT_TRUE(result.timed_out);
  const int top = lineOnRow(e2e::cellsFile(dir_ / "shot.cells"), 12);
  EXPECT_GT(top, 204);
  EXPECT_LT(top, 641);  // stopped before the end of section 4
}

}  // namespace
