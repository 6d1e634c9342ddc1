#include "screen/raster.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "machine_fixture.h"

namespace screen_test {
namespace {

TEST(SineTableTest, HoldsTheStoredValuesAndLeavesThePhaseAt127) {
  screen::RasterState raster;
  screen::buildSineTable(raster);
  EXPECT_EQ(raster.rasterPhase, 127);
  // The entries where the original's arithmetic and double precision part.
  EXPECT_EQ(raster.sineTable[16], 159);
  EXPECT_EQ(raster.sineTable[80], 159);
  EXPECT_EQ(raster.sineTable[64], 80);
  const std::array<std::uint16_t, 64> period = {
      80,  87,  95,  103, 110, 117, 124, 130, 136, 141, 146, 150, 153, 156, 158, 159, 159, 159, 158, 156, 153, 150,
      146, 141, 136, 130, 124, 117, 110, 103, 95,  87,  80,  72,  64,  56,  49,  42,  35,  29,  23,  18,  13,  9,
      6,   3,   1,   0,   0,   0,   1,   3,   6,   9,   13,  18,  23,  29,  35,  42,  49,  56,  64,  72,
  };
  for (std::size_t entry = 0; entry < raster.sineTable.size(); ++entry) {
    ASSERT_EQ(raster.sineTable[entry], period[entry % 64]) << entry;
  }
}

// The bar's register writes in the frame being scanned: register 0 in the
// raster channel, then the final black.
std::vector<pc::DacWrite> barWrites(const pc::Machine& machine) {
  std::vector<pc::DacWrite> writes;
  for (const pc::DacWrite& w : machine.currentFrame().dac_writes) {
    if (w.index == screen::kRasterRegister) writes.push_back(w);
  }
  return writes;
}

class RasterFrameTest : public ::testing::Test {
 protected:
  RasterFrameTest() { screen::buildSineTable(raster); }
  ScreenMachine pc;
  screen::RasterState raster;
};

// The bar starts after SineTable[entry] + (63 - level) + 1 counted scanlines,
// the last of which is line SineTable[entry] + 63 - level of the frame after
// the retrace, and is 2 * (level + 1) lines tall, one colour change in the
// horizontal blanking of each.
TEST_F(RasterFrameTest, BarHeightAndPlaceFollowLevelAndTable) {
  struct Case {
    std::int16_t level;
    int entry;         // the entry this frame uses
    int firstBarLine;  // the line whose blanking carries the first change
  };
  const Case cases[] = {
      {63, 127, 72},    // the first frame after buildSineTable: entry 127 = 72
      {63, 0, 80},      // the next: entry 0 = 80
      {0, 1, 87 + 63},  // level 0: two lines at intensity 0
      {28, 2, 95 + 35},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    ASSERT_EQ(raster.rasterPhase & 127, c.entry);
    screen::drawRasterFrame(pc.machine, raster, c.level);
    const std::vector<pc::DacWrite> writes = barWrites(pc.machine);
    const int bar_lines = 2 * (c.level + 1);
    ASSERT_EQ(static_cast<int>(writes.size()), bar_lines + 1);
    for (int i = 0; i < bar_lines; ++i) {
      const pc::DacWrite& w = writes[static_cast<std::size_t>(i)];
      const int intensity = i <= c.level ? i : bar_lines - 1 - i;
      EXPECT_EQ(w.line, c.firstBarLine + i) << i;
      EXPECT_GE(w.column, pc::kDisplayedCharacterClocks) << i;
      EXPECT_EQ(w.colour, (pc::DacColour{pc::Dac6(static_cast<std::uint8_t>(intensity)), pc::Dac6(0), pc::Dac6(0)}))
          << i;
    }
    EXPECT_EQ(writes.back().colour, pc::DacColour{});
    EXPECT_EQ(pc.machine.dac().registers()[0], pc::DacColour{});
    EXPECT_TRUE(pc.machine.interruptsEnabled());
  }
}

TEST_F(RasterFrameTest, ThePhaseWrapsAfter256Frames) {
  for (int frame = 0; frame < 256; ++frame) screen::drawRasterFrame(pc.machine, raster, 0);
  EXPECT_EQ(raster.rasterPhase, 127);
}

TEST_F(RasterFrameTest, TheBarShowsInTheChannelSpaceSelects) {
  screen::cycleRasterChannel(raster);  // green
  screen::drawRasterFrame(pc.machine, raster, 14);
  const std::vector<pc::DacWrite> writes = barWrites(pc.machine);
  ASSERT_GT(writes.size(), 15u);
  EXPECT_EQ(writes[14].colour, (pc::DacColour{pc::Dac6(0), pc::Dac6(14), pc::Dac6(0)}));
}

// The frame runs with interrupts disabled: a tick that falls due during it
// is served when it ends, not before.
TEST_F(RasterFrameTest, TicksFallingDueDuringAFrameAreHeldUntilItsEnd) {
  std::vector<pc::EmulatedTime> tick_calls;
  pc.machine.setUserTickHook([&] { tick_calls.push_back(pc.machine.now()); });
  int frames_with_a_tick = 0;
  for (int frame = 0; frame < 20; ++frame) {
    const std::int64_t ticks_before = pc.machine.ticksElapsed();
    const std::size_t calls_before = tick_calls.size();
    screen::drawRasterFrame(pc.machine, raster, 63);
    const pc::EmulatedTime end = pc.machine.now();
    if (pc.machine.ticksElapsed() == ticks_before) {
      EXPECT_EQ(tick_calls.size(), calls_before);
      continue;
    }
    ++frames_with_a_tick;
    ASSERT_EQ(tick_calls.size(), calls_before + 1);
    EXPECT_EQ(tick_calls.back(), end);
    EXPECT_LT(pc::tickTime(pc.machine.ticksElapsed()), end);
  }
  EXPECT_GT(frames_with_a_tick, 0);
}

// KeyWordBuffer as a string, oldest key first.
std::string keyWords(const screen::RasterState& raster) {
  return std::string(raster.keyWordBuffer.begin(), raster.keyWordBuffer.end());
}

class TypedWordsTest : public ::testing::Test {
 protected:
  void type(std::string_view keys) {
    for (char c : keys) screen::pushTypedKey(raster, pc.console, static_cast<std::uint8_t>(c));
  }
  std::uint8_t characterAt(int column, int row) const {
    return pc.machine.textMemory()[static_cast<std::size_t>(((row - 1) * 80 + column - 1) * 2)];
  }
  std::uint8_t attributeAt(int column, int row) const {
    return pc.machine.textMemory()[static_cast<std::size_t>(((row - 1) * 80 + column - 1) * 2 + 1)];
  }
  ScreenMachine pc;
  screen::RasterState raster;
};

TEST_F(TypedWordsTest, TheRasterWordIsOnUntilTheNextKey) {
  EXPECT_EQ(keyWords(raster), "irock");
  EXPECT_FALSE(screen::rasterWordTyped(raster));
  type("quilt");  // the caller upper-cases: lower case as it stands never matches
  EXPECT_FALSE(screen::rasterWordTyped(raster));
  type("QUILT");
  EXPECT_TRUE(screen::rasterWordTyped(raster));
  type("\x1b");  // Esc enters the buffer like a letter
  EXPECT_EQ(keyWords(raster), "UILT\x1b");
  EXPECT_FALSE(screen::rasterWordTyped(raster));
}

TEST_F(TypedWordsTest, SpaceCyclesTheChannelRedGreenBlue) {
  EXPECT_EQ(raster.rasterChannel, screen::kRasterRed);
  const std::uint8_t expected[] = {screen::kRasterGreen, screen::kRasterBlue, screen::kRasterRed};
  for (std::uint8_t channel : expected) {
    screen::cycleRasterChannel(raster);
    EXPECT_EQ(raster.rasterChannel, channel);
  }
  EXPECT_EQ(keyWords(raster), "irock");
}

TEST_F(TypedWordsTest, TheReplyWordWritesTheLettersAtTheScreenEdges) {
  console::setTextColour(pc.console, 14);
  const pc::TextMemory before = pc.machine.textMemory();
  type("QUILT");
  type("FABL");
  EXPECT_EQ(pc.machine.textMemory(), before);
  type("E");
  EXPECT_FALSE(screen::rasterWordTyped(raster));  // typing the reply word switched the bar off
  struct Letter {
    int column, row;
    char character;
  };
  const Letter letters[] = {{1, 1, 'Y'},  {1, 2, 'o'},  {1, 3, 'u'},  {80, 1, 'r'},
                            {80, 2, 'a'}, {80, 3, 'n'}, {80, 4, 'g'}, {80, 5, '?'}};
  pc::TextMemory expected = before;
  for (const Letter& l : letters) {
    const auto at = static_cast<std::size_t>(((l.row - 1) * 80 + l.column - 1) * 2);
    expected[at] = static_cast<std::uint8_t>(l.character);
    expected[at + 1] = pc.console.textAttribute;
    EXPECT_EQ(characterAt(l.column, l.row), l.character) << l.column << "," << l.row;
    EXPECT_EQ(attributeAt(l.column, l.row), pc.console.textAttribute);
  }
  EXPECT_EQ(pc.machine.textMemory(), expected);  // and nothing else, no scrolling
}

}  // namespace
}  // namespace screen_test
