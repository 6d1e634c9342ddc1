// The intro frame by frame: each of its 194 steps is shown in a display
// frame of its own, so frame k of the intro shows the screen and the colour
// registers just after step k + 1.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "numbered_article_test.h"
#include "screen/picture.h"

namespace {

struct Shown {
  pc::TextMemory text;
  pc::DacRegisters dac;
};

constexpr int kDropSteps = 25;
constexpr int kConvergeSteps = 41;
constexpr int kGlowSteps = 64;
constexpr int kFadeSteps = 64;
constexpr int kTitleRowOnScreen = 20;
constexpr std::size_t kRowBytes = 160;

const screen::Picture& introPicture() { return screen::kPictureBank[10]; }

std::size_t rowStart(int row) { return static_cast<std::size_t>(row - 1) * kRowBytes; }

pc::DacColour rgb(int red, int green, int blue) {
  return {pc::Dac6(static_cast<std::uint8_t>(red)), pc::Dac6(static_cast<std::uint8_t>(green)),
          pc::Dac6(static_cast<std::uint8_t>(blue))};
}

class IntroTest : public testing_support::NumberedArticleTest {
 protected:
  // The frames of the run up to the end of the intro, and the index of the
  // one after the intro's first step.
  void run() {
    auto observe = [&](const pc::Frame& frame) { frames_.push_back({frame.text, frame.dacAtEnd()}); };
    auto power_on = [&](pc::Machine& machine) { before_ = {machine.textMemory(), machine.dac().registers()}; };
    testing_support::runViewer(dir_.path(), "until 3.5\n", {}, pc::kPc486Speed, power_on, observe);
    // After its 25th step the screen holds the picture exactly, for the
    // first time in the run.
    const auto& picture = introPicture().bytes;
    const auto whole_picture = std::find_if(frames_.begin(), frames_.end(), [&](const Shown& shown) {
      return std::equal(picture.begin(), picture.end(), shown.text.begin());
    });
    ASSERT_NE(whole_picture, frames_.end());
    first_ = static_cast<int>(whole_picture - frames_.begin()) - (kDropSteps - 1);
    ASSERT_GE(first_, 0);
    // Before it, only the start-up's console and player set-up, which show nothing.
    for (int frame = 0; frame < first_; ++frame) ASSERT_EQ(frames_[static_cast<std::size_t>(frame)].text, before_.text);
    ASSERT_GE(static_cast<int>(frames_.size()), first_ + kDropSteps + kConvergeSteps + kGlowSteps + kFadeSteps);
  }
  const Shown& afterStep(int step) const { return frames_[static_cast<std::size_t>(first_ + step - 1)]; }
  const Shown& beforeIntro() const { return before_; }

  // The screen with the picture in place, row 20 as phase 2 leaves it at k.
  static pc::TextMemory convergedTo(int k) {
    pc::TextMemory text{};
    std::copy(introPicture().bytes.begin(), introPicture().bytes.end(), text.begin());
    const auto& title = screen::kTitleRow.bytes;
    const std::size_t row = rowStart(kTitleRowOnScreen);
    const auto cells = static_cast<std::size_t>(2 * (40 - k));
    std::copy_n(title.begin() + 2 * k, cells, text.begin() + static_cast<std::ptrdiff_t>(row));
    std::copy_n(title.begin() + 80, cells,
                text.begin() + static_cast<std::ptrdiff_t>(row + 80 + 2 * static_cast<std::size_t>(k)));
    return text;
  }

  Shown before_{};
  std::vector<Shown> frames_;
  int first_ = 0;
};

TEST_F(IntroTest, ThePictureDropsInARowAStepBottomRowFirst) {
  run();
  for (int step = 1; step <= kDropSteps; ++step) {
    SCOPED_TRACE(testing::Message() << "step " << step);
    const pc::TextMemory& before = step == 1 ? beforeIntro().text : afterStep(step - 1).text;
    const pc::TextMemory& now = afterStep(step).text;
    const int picture_row = kDropSteps + 1 - step;  // n = 25 down to 1
    EXPECT_TRUE(std::equal(now.begin(), now.begin() + kRowBytes,
                           introPicture().bytes.begin() + static_cast<std::ptrdiff_t>(rowStart(picture_row))));
    EXPECT_TRUE(std::equal(now.begin() + kRowBytes, now.end(), before.begin()));  // rows 1..24 moved down one
  }
}

TEST_F(IntroTest, TheTitleRowsHalvesComeInFromBothEdgesAColumnAStep) {
  run();
  for (int step = 1; step <= kConvergeSteps; ++step) {
    const int k = kConvergeSteps - step;  // 40 down to 0
    SCOPED_TRACE(testing::Message() << "k = " << k);
    EXPECT_EQ(afterStep(kDropSteps + step).text, convergedTo(k));
  }
  // At 40 nothing is written yet; at 0 row 20 is the whole title row.
  EXPECT_EQ(convergedTo(40), afterStep(kDropSteps).text);
  EXPECT_TRUE(std::equal(screen::kTitleRow.bytes.begin(), screen::kTitleRow.bytes.end(),
                         convergedTo(0).begin() + static_cast<std::ptrdiff_t>(rowStart(kTitleRowOnScreen))));
}

TEST_F(IntroTest, TheLabelGlowsUpToRedThenTheScreenFadesToBlack) {
  run();
  const pc::DacRegisters start = beforeIntro().dac;
  for (int i = 0; i < kGlowSteps; ++i) {
    SCOPED_TRACE(testing::Message() << "glow " << i);
    pc::DacRegisters expected = start;
    expected[62] = rgb(i, 0, 0);
    EXPECT_EQ(afterStep(kDropSteps + kConvergeSteps + 1 + i).dac, expected);
  }
  pc::DacRegisters saved = start;
  saved[62] = rgb(63, 0, 0);
  for (int step = 0; step < kFadeSteps; ++step) {
    const int level = 63 - step;
    SCOPED_TRACE(testing::Message() << "level " << level);
    pc::DacRegisters expected = saved;
    for (std::size_t r = 0; r < 64; ++r) {
      const pc::DacColour& c = saved[r];
      expected[r] = rgb(level * c.red.value / 63, level * c.green.value / 63, level * c.blue.value / 63);
    }
    EXPECT_EQ(afterStep(kDropSteps + kConvergeSteps + kGlowSteps + 1 + step).dac, expected);
  }
}

}  // namespace
