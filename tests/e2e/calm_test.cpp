// The calm picture over a whole reading: the intro, every section change,
// the raster bar and the exit, seen through CalmView and compared with the
// faithful frames of the same reading.
#include "frontends/calm_view.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "driver/program.h"
#include "frontends/headless/headless.h"
#include "frontends/same_picture.h"
#include "numbered_article_test.h"
#include "pc/machine.h"
#include "render/renderer.h"

namespace {

using frontends::headless::HeadlessFrontEnd;

// Every section in turn, the bar on (a section change under it) and off
// again, then the exit.
constexpr double kRightAt[] = {6, 8, 10, 12, 14, 16, 18};
constexpr double kLeftAt = 22;
constexpr double kBarOn = 20, kBarOff = 24, kEscAt = 26;
constexpr const char* kScript =
    "at 6 key Right\nat 8 key Right\nat 10 key Right\nat 12 key Right\nat 14 key Right\nat 16 key Right\n"
    "at 18 key Right\nat 20 type quilt\nat 22 key Left\nat 24 key x\nat 26 key Esc\n";

constexpr std::int64_t kNsPerSecond = 1'000'000'000;
std::int64_t ns(double seconds) { return static_cast<std::int64_t>(seconds * static_cast<double>(kNsPerSecond)); }

struct Reading {
  std::vector<pc::Frame> frames;  // every frame shown, in order
  int status = -1;
};

class CalmTest : public testing_support::NumberedArticleTest {
 protected:
  Reading read(bool calm) {
    Reading reading;
    HeadlessFrontEnd headless(frontends::headless::parseCaptureScript(kScript), false);
    headless.setFrameObserver([&reading](const pc::Frame& frame) { reading.frames.push_back(frame); });
    frontends::CalmView calm_view(headless);
    pc::MachineConfig config;
    config.current_directory = dir_.path();
    reading.status = driver::runProgram(config, calm ? static_cast<pc::FrontEnd&>(calm_view) : headless, {});
    return reading;
  }

  // The frame on screen at `seconds`.
  static const pc::Frame& at(const Reading& reading, double seconds) {
    const auto after = std::find_if(reading.frames.begin(), reading.frames.end(),
                                    [&](const pc::Frame& f) { return f.start.ns > ns(seconds); });
    return *(after - 1);
  }

  static bool samePicture(const pc::Frame& a, const pc::Frame& b) {
    return a.text == b.text && a.cursor == b.cursor && a.dac_at_start == b.dac_at_start && a.dac_writes.empty() &&
           b.dac_writes.empty();
  }
};

// From a key that changes the section to the settled new section, every
// frame shows the old screen or the new one, and the change is one cut; the
// faithful reading, for the measure's sake, shows pictures between.
TEST_F(CalmTest, ASectionChangeIsACutFromTheOldScreenToTheNew) {
  const Reading calm = read(true);
  const Reading faithful = read(false);
  ASSERT_EQ(calm.status, 0);
  std::vector<double> changes(std::begin(kRightAt), std::end(kRightAt));
  changes.push_back(kLeftAt);
  for (const double key_at : changes) {
    SCOPED_TRACE(testing::Message() << "the key at " << key_at << " s");
    const auto picturesBetween = [&](const Reading& reading) {
      const pc::Frame& old_screen = at(reading, key_at);
      const pc::Frame& new_screen = at(reading, key_at + 1.9);
      int between = 0;
      int cuts = 0;
      bool shows_new = false;
      for (const pc::Frame& frame : reading.frames) {
        if (frame.start.ns <= ns(key_at) || frame.start.ns > ns(key_at + 1.9)) continue;
        const bool is_new = samePicture(frame, new_screen);
        between += is_new || samePicture(frame, old_screen) ? 0 : 1;
        cuts += is_new != shows_new ? 1 : 0;
        shows_new = is_new;
      }
      return std::pair{between, cuts};
    };
    EXPECT_EQ(picturesBetween(calm), std::pair(0, 1));
    EXPECT_GT(picturesBetween(faithful).first, 10);
  }
}

// With the bar on, the calm picture's colours stay the same frame to frame
// (the faithful frames' register 0 changes line by line).
TEST_F(CalmTest, TheRasterBarShowsAsOneSteadyColour) {
  const Reading calm = read(true);
  const Reading faithful = read(false);
  const auto framesWithTheBar = [](const Reading& reading) {
    std::vector<const pc::Frame*> frames;
    for (const pc::Frame& frame : reading.frames) {
      if (frame.start.ns > ns(kBarOn + 0.5) && frame.start.ns < ns(kLeftAt)) frames.push_back(&frame);
    }
    return frames;
  };
  int faithful_writes = 0;
  for (const pc::Frame* frame : framesWithTheBar(faithful)) faithful_writes += frame->dac_writes.empty() ? 0 : 1;
  EXPECT_GT(faithful_writes, 60);
  auto image = std::make_unique<render::FrameImage>();
  auto first = std::make_unique<render::FrameImage>();
  const std::vector<const pc::Frame*> calm_frames = framesWithTheBar(calm);
  ASSERT_GT(calm_frames.size(), 60u);
  render::renderFrame(*calm_frames.front(), *first);
  for (const pc::Frame* frame : calm_frames) {
    render::renderFrame(*frame, *image);
    ASSERT_EQ(image->pixels, first->pixels) << "frame " << frame->number;
  }
}

// Relative luminance (WCAG 2) of a pixel 0xRRGGBB.
double luminance(std::uint32_t pixel) {
  const auto linear = [](std::uint32_t channel) {
    const double c = static_cast<double>(channel) / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * linear(pixel >> 16 & 0xFF) + 0.7152 * linear(pixel >> 8 & 0xFF) + 0.0722 * linear(pixel & 0xFF);
}

// The most flashes in any second, WCAG 2.3.1's general flash: a flash is a
// pair of opposing changes of relative luminance of 0.1 or more where the
// darker state is below 0.8, over a quarter of the screen at once (about a
// 10 degree field at a usual viewing distance). Measured on nine quarter-
// screen areas half a quarter apart, each by its mean luminance; a change
// counts once the luminance has moved 0.1 back from its last turning point,
// so a fade is one change however many steps it takes.
int mostFlashesInASecond(const std::vector<pc::Frame>& frames) {
  constexpr int kWidth = render::kFrameWidth, kHeight = render::kFrameHeight;
  constexpr int kCells = 4;  // the screen in 4 x 4 cells; an area is 2 x 2 of them
  struct Area {
    double turning = -1;  // the mean luminance at the last turning point
    int direction = 0;    // +1 rising, -1 falling, 0 before the first change
    std::vector<std::int64_t> changes;
  };
  std::array<Area, 9> areas{};
  auto image = std::make_unique<render::FrameImage>();
  std::array<double, kCells * kCells> cells{};
  const pc::Frame* previous = nullptr;
  for (const pc::Frame& frame : frames) {
    // A frame that shows what the one before did has the same luminance.
    if (previous == nullptr || !frontends::showsSamePicture(frame, *previous)) {
      render::renderFrame(frame, *image);
      cells.fill(0);
      std::uint32_t last_pixel = 0;
      double last_luminance = 0;
      for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
          const std::uint32_t pixel = image->pixels[static_cast<std::size_t>(y * kWidth + x)];
          if (pixel != last_pixel) {
            last_pixel = pixel;
            last_luminance = luminance(pixel);
          }
          cells[static_cast<std::size_t>(y * kCells / kHeight * kCells + x * kCells / kWidth)] += last_luminance;
        }
      }
    }
    previous = &frame;
    for (std::size_t a = 0; a < areas.size(); ++a) {
      const std::size_t row = a / 3, column = a % 3;
      double sum = 0;
      for (std::size_t r = row; r < row + 2; ++r) {
        for (std::size_t c = column; c < column + 2; ++c) sum += cells[r * kCells + c];
      }
      const double mean = sum / (kWidth * kHeight / 4);
      Area& area = areas[a];
      if (area.turning < 0) area.turning = mean;
      const double moved = mean - area.turning;
      if (moved * area.direction > 0) {
        area.turning = mean;  // still going the same way: the turning point moves on
      } else if (std::abs(moved) >= 0.1 && std::min(mean, area.turning) < 0.8) {
        area.changes.push_back(frame.start.ns);
        area.direction = moved > 0 ? 1 : -1;
        area.turning = mean;
      }
    }
  }
  int most = 0;
  for (const Area& area : areas) {
    for (std::size_t i = 0, j = 0; i < area.changes.size(); ++i) {
      while (j < area.changes.size() && area.changes[j] - area.changes[i] < kNsPerSecond) ++j;
      most = std::max(most, static_cast<int>(j - i) / 2);
    }
  }
  return most;
}

// No more than three flashes in any second of the calm reading: the intro,
// every section change, the bar and the exit.
TEST_F(CalmTest, NoMoreThanThreeFlashesInAnySecond) {
  const Reading calm = read(true);
  EXPECT_LE(mostFlashesInASecond(calm.frames), 3);
}

// The measure itself, on frames whose whole screen turns white and black:
// five times a second is five flashes; a slow fade up and down is one.
TEST(FlashMeasure, CountsPairsOfOpposingChangesInASecond) {
  const auto frames = [](const std::function<int(int)>& grey_at_frame) {
    std::vector<pc::Frame> out;
    for (int n = 0; n < 140; ++n) {
      pc::Frame frame;
      frame.number = n;
      frame.start = pc::frameStartTime(n);
      for (std::size_t cell = 0; cell < 2000; ++cell) frame.text[cell * 2 + 1] = 0x00;
      const auto grey = static_cast<std::uint8_t>(grey_at_frame(n));
      frame.dac_at_start[0] = pc::DacColour{pc::Dac6(grey), pc::Dac6(grey), pc::Dac6(grey)};
      out.push_back(std::move(frame));
    }
    return out;
  };
  EXPECT_EQ(mostFlashesInASecond(frames([](int n) { return n % 14 < 7 ? 63 : 0; })), 5);
  EXPECT_EQ(mostFlashesInASecond(frames([](int n) { return n < 70 ? n * 63 / 70 : (140 - n) * 63 / 70; })), 1);
  EXPECT_EQ(mostFlashesInASecond(frames([](int n) { return n % 14 < 7 ? 20 : 16; })), 0);
}

// The settled screens of the calm reading, before each key and at the end,
// are the faithful reading's at the same frames.
TEST_F(CalmTest, SettledScreensAreTheFaithfulReadings) {
  const Reading calm = read(true);
  const Reading faithful = read(false);
  ASSERT_EQ(calm.frames.size(), faithful.frames.size());
  std::vector<double> moments;
  for (const double key_at : kRightAt) moments.push_back(key_at - 0.1);
  moments.push_back(kBarOn - 0.1);
  moments.push_back(kEscAt - 0.1);
  ASSERT_EQ(moments.size(), 9u);
  for (const double moment : moments) {
    SCOPED_TRACE(testing::Message() << moment << " s");
    const pc::Frame& calm_frame = at(calm, moment);
    const pc::Frame& faithful_frame = at(faithful, moment);
    EXPECT_EQ(calm_frame.number, faithful_frame.number);
    EXPECT_TRUE(samePicture(calm_frame, faithful_frame));
  }
  // The tenth: the end screen.
  EXPECT_TRUE(samePicture(calm.frames.back(), faithful.frames.back()));
}

}  // namespace
