/*
 * Checks the colour register routines on an emulated PC, both by the final register values and by
 * the log of register writes. Each test builds its own ScreenMachine, calls the routines and then
 * reads the DAC directly or filters the recorded writes. The fades need the log: it shows in which
 * frame, line and character clock a step took effect, while the registers keep just the last
 * colour.
 */
#include "screen/palette.h"

#include <gtest/gtest.h>

#include <array>
#include <ostream>
#include <string>

#include "machine_fixture.h"

namespace screen_test {
namespace {

pc::DacColour registerColour(const pc::Machine& machine, int index) {
  return machine.dac().registers()[static_cast<std::size_t>(index)];
}

pc::DacColour rgb(int red, int green, int blue) {
  return {pc::Dac6(static_cast<std::uint8_t>(red)), pc::Dac6(static_cast<std::uint8_t>(green)),
          pc::Dac6(static_cast<std::uint8_t>(blue))};
}

TEST(DacColourTest, SetThenGetGivesTheColourBack) {
  ScreenMachine pc;
  screen::setDacColour(pc.machine, 20, 11, 22, 33);
  EXPECT_EQ(registerColour(pc.machine, 20), rgb(11, 22, 33));
  EXPECT_EQ(screen::getDacColour(pc.machine, 20), rgb(11, 22, 33));
}

TEST(PaletteLevelTest, ScalesTheSavedRegistersZeroToSixtyThreeAndNoOthers) {
  ScreenMachine pc;
  const pc::DacRegisters before = pc.machine.dac().registers();
  screen::Palette saved{};
  screen::savePalette(pc.machine, saved);
  for (int index = 0; index < screen::kPaletteSize; ++index) {
    ASSERT_EQ(saved[static_cast<std::size_t>(index)], registerColour(pc.machine, index)) << index;
  }

  // The order matters: level 0 blacks out the registers, so 63 can bring them back only if scaling
  // starts from the saved palette, not from the current contents.
  for (const std::uint8_t level : std::array<std::uint8_t, 3>{32, 0, 63}) {
    SCOPED_TRACE(static_cast<int>(level));
    screen::setPaletteLevel(pc.machine, saved, level);
    for (int index = 0; index < screen::kPaletteSize; ++index) {
      const pc::DacColour& s = saved[static_cast<std::size_t>(index)];
      // Integer division truncates: level 32 turns 21 into 672 / 63 = 10.
      const pc::DacColour expected =
          rgb(level * s.red.value / 63, level * s.green.value / 63, level * s.blue.value / 63);
      ASSERT_EQ(registerColour(pc.machine, index), expected) << index;
    }
  }
  // Level 63 gives every register back exactly, registers 64..255 were
  // never written.
  EXPECT_EQ(pc.machine.dac().registers(), before);
  // Comparing registers would miss a write that stores the same value again; the log does not.
  for (const FrameWrite& w : pc.dacWrites()) EXPECT_LT(w.write.index, 64);
}

TEST(PaletteLevelTest, HalfLevelOfTheDefaultColours) {
  ScreenMachine pc;
  screen::Palette saved{};
  screen::savePalette(pc.machine, saved);
  screen::setPaletteLevel(pc.machine, saved, 32);
  EXPECT_EQ(registerColour(pc.machine, 63), rgb(32, 32, 32));  // white 63 -> 32
  EXPECT_EQ(registerColour(pc.machine, 56), rgb(10, 10, 10));  // dark grey 21 -> 10
  EXPECT_EQ(registerColour(pc.machine, 0), rgb(0, 0, 0));
}

// One fade: step n writes firstValue + increment * n to all three channels, so In runs 0, 2 ... 62
// and Out runs 63, 61 ... 1.
struct Fade {
  const char* name;
  void (*run)(pc::Machine&);
  int firstValue;
  int increment;
  // The case as test listings and failures show it: its name, never a pointer.
  friend void PrintTo(const Fade& fade, std::ostream* out) { *out << fade.name; }
};

class TextFadeTest : public ::testing::TestWithParam<Fade> {};

// Each of the 32 steps changes TextColour once, at its blue write, in the
// vertical retrace of a frame of its own, just after the retrace began: red
// and green were already in the DAC's latch.
TEST_P(TextFadeTest, StepsOncePerRetraceWithTheBlueWriteInsideIt) {
  const Fade& fade = GetParam();
  ScreenMachine pc;
  GetParam().run(pc.machine);
  // This also covers the frame still being scanned, where the last step may sit until that frame
  // is presented.
  const std::vector<FrameWrite> writes = pc.dacWritesTo(screen::kTextColour);
  ASSERT_EQ(writes.size(), 32u);
  // Converts the time of two port accesses into character clocks, with one clock of slack.
  const std::int64_t latest_column = pc::characterClockAt(pc::EmulatedTime{2 * pc.machine.speed().port_access_ns}) + 1;
  for (std::size_t step = 0; step < writes.size(); ++step) {
    SCOPED_TRACE(step);
    const auto value = static_cast<std::uint8_t>(fade.firstValue + fade.increment * static_cast<int>(step));
    EXPECT_EQ(writes[step].write.colour, rgb(value, value, value));
    // The first poll that sees the retrace, then the blue write: within
    // two port accesses of the retrace's start. Red and green sent after
    // the wait would put it three accesses in.
    EXPECT_EQ(writes[step].write.line, pc::kRetraceFirstLine);
    EXPECT_LE(writes[step].write.column, latest_column);
    if (step > 0) {
      // Exactly one frame apart: no retrace is skipped and none gets two steps.
      EXPECT_EQ(writes[step].frame, writes[step - 1].frame + 1);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Fades, TextFadeTest,
                         ::testing::Values(Fade{"In", screen::fadeTextIn, 0, 2},
                                           Fade{"Out", screen::fadeTextOut, 63, -2}),
                         [](const ::testing::TestParamInfo<Fade>& param_info) {
                           // This becomes part of the test's name, where googletest accepts only
                           // letters, digits and underscores, so a new Fade's name must keep to
                           // them.
                           return std::string(param_info.param.name);
                         });

TEST(TextFadeTest, EndsNearWhiteAndNearBlack) {
  ScreenMachine pc;
  screen::fadeTextIn(pc.machine);
  EXPECT_EQ(registerColour(pc.machine, screen::kTextColour), rgb(62, 62, 62));
  // The fade out starts at 63 although the register holds 62, and its 32nd step is 63 - 31 * 2 =
  // 1, so it stops short of black.
  screen::fadeTextOut(pc.machine);
  EXPECT_EQ(registerColour(pc.machine, screen::kTextColour), rgb(1, 1, 1));
}

TEST(TextFadeTest, AFadeEnteredDuringARetraceWaitsForTheNextOne) {
  ScreenMachine pc;
  screen::setDacColour(pc.machine, screen::kTextColour, 5, 5, 5);
  // Returns with the beam inside the retrace, so the fade starts while the status bit is already
  // set.
  pc.machine.waitInputStatus(pc::kStatusVerticalRetrace, pc::kStatusVerticalRetrace);
  const std::int64_t frame_in_retrace = pc.machine.currentFrame().number;
  screen::fadeTextIn(pc.machine);
  const std::vector<FrameWrite> writes = pc.dacWritesTo(screen::kTextColour);
  ASSERT_EQ(writes.size(), 33u);  // the (5, 5, 5) and the fade's 32
  EXPECT_EQ(writes[1].write.colour, rgb(0, 0, 0));
  // Had the fade used the retrace already running, its first write would carry frame_in_retrace
  // itself.
  EXPECT_EQ(writes[1].frame, frame_in_retrace + 1);
}

TEST(RasterColourTest, OneChannelAtTheIntensityTheOthersZero) {
  struct Case {
    std::uint8_t channel;
    std::uint8_t intensity;
    pc::DacColour expected;
  };
  const Case cases[] = {
      {screen::kRasterRed, 63, rgb(63, 0, 0)},
      {screen::kRasterGreen, 40, rgb(0, 40, 0)},
      {screen::kRasterBlue, 7, rgb(0, 0, 7)},
      {screen::kRasterGreen, 0, rgb(0, 0, 0)},
  };
  // One machine serves the cases in turn, so each must also clear the channel the previous one
  // set: green 40 has to remove red 63.
  ScreenMachine pc;
  for (const Case& c : cases) {
    screen::setRasterColour(pc.machine, c.channel, c.intensity);
    EXPECT_EQ(registerColour(pc.machine, screen::kRasterRegister), c.expected) << int{c.channel};
  }
}

}  // namespace
}  // namespace screen_test
