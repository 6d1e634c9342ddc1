#include "console/console.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "console/runtime.h"
#include "pc/pc_keys.h"
#include "screen_reading.h"

namespace console {
namespace {

using testing_support::rowText;

class ConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override { startConsole(console_, machine_); }
  std::uint8_t attributeAt(int column, int row) const {
    // A cell is two bytes, character then attribute, with 80 cells to a row. Column 3 of row 4
    // gives (3 * 80 + 2) * 2 + 1 = 485.
    return machine_.textMemory()[static_cast<std::size_t>(((row - 1) * 80 + column - 1) * 2 + 1)];
  }
  // Must stay above machine_, whose initializer uses it.
  pc::NullFrontEnd front_end_;
  pc::Machine machine_{pc::MachineConfig{}, front_end_};
  Console console_;
};

TEST_F(ConsoleTest, StartUpTakesTheAttributeUnderTheCursorWithoutBlink) {
  const std::uint8_t cell[2] = {'x', 0x9C};
  machine_.writeVideo(0, cell);
  // SetUp has already started the console, so it is started again to pick up the attribute just
  // written. Clearing bit 7, the blink bit, turns 0x9C into 0x1C.
  startConsole(console_, machine_);
  EXPECT_EQ(console_.textAttribute, 0x1C);
  setTextColour(console_, 14);
  EXPECT_EQ(console_.textAttribute, 0x1E);  // background kept
}

TEST_F(ConsoleTest, ControlCodesActAndEveryOtherCodeShowsItsGlyph) {
  setTextColour(console_, 14);
  setCursor(console_, 1, 3);
  writeText(console_, "AB\rC");  // CR back to column 1: C over A
  EXPECT_EQ(rowText(machine_.textMemory(), 3).substr(0, 2), "CB");
  // The cursor is in column 2 after the C: the first BS reaches column 1 and the second has no
  // effect, so D replaces C.
  writeText(console_, "\b\bD");  // BS stops at column 1
  EXPECT_EQ(rowText(machine_.textMemory(), 3).substr(0, 2), "DB");
  writeText(console_, "\n\aE");  // LF down a row, same column; BEL leaves no mark
  EXPECT_EQ(rowText(machine_.textMemory(), 4).substr(0, 3), " E ");
  // The explicit length 5 keeps the zero byte, which would otherwise end the string.
  writeText(console_, std::string("\x18\x19\x1b\x00\xFB", 5));
  EXPECT_EQ(rowText(machine_.textMemory(), 4).substr(2, 5), std::string("\x18\x19\x1b\x00\xFB", 5));
  EXPECT_EQ(attributeAt(3, 4), 0x0E);
}

TEST_F(ConsoleTest, SeventyNineCharactersOnRow25LeaveTheScreenUnscrolledAndTheEightiethScrolls) {
  setCursor(console_, 1, 1);
  writeText(console_, "top");
  setCursor(console_, 1, 25);
  // The 79 characters leave the cursor in column 80 of the same row, and the CR brings it back
  // without a scroll.
  writeText(console_, std::string(79, 'x') + "\r");
  EXPECT_EQ(rowText(machine_.textMemory(), 1).substr(0, 3), "top");
  EXPECT_EQ(machine_.cursor().column, 0);
  EXPECT_EQ(machine_.cursor().row, 24);
  // The eightieth character wraps past row 25, so the full row moves up to row 24 and a blank one
  // takes its place.
  writeText(console_, std::string(80, 'y'));
  EXPECT_EQ(rowText(machine_.textMemory(), 24), std::string(80, 'y'));
  EXPECT_EQ(rowText(machine_.textMemory(), 25), std::string(80, ' '));
  EXPECT_EQ(machine_.cursor().row, 24);
}

TEST_F(ConsoleTest, ExtendedKeysComeAsZeroThenTheirScanCode) {
  machine_.pressKey(pc::kKeyDown);
  machine_.pressKey(pc::Keystroke{'a', 0x1E});
  EXPECT_TRUE(keyWaiting(console_));
  EXPECT_EQ(readKey(console_), 0);
  EXPECT_TRUE(keyWaiting(console_));  // the second code is pending
  EXPECT_EQ(readKey(console_), 0x50);
  EXPECT_EQ(readKey(console_), 'a');
  EXPECT_FALSE(keyWaiting(console_));
}

TEST_F(ConsoleTest, BreakAtTheNextKeyReadOrWriteDropsKeysWritesCaretCAndEnds255) {
  for (bool at_write : {false, true}) {
    // Restarts only the console. The machine is the same in both rounds, so the keyboard must be
    // empty after the first.
    SetUp();
    setCursor(console_, 5, 10);
    machine_.pressKey(pc::Keystroke{'a', 0x1E});
    machine_.pressBreak();
    // One key on each side of the break, so the empty keyboard at the end shows that both are
    // gone.
    machine_.pressKey(pc::Keystroke{'b', 0x30});
    EXPECT_TRUE(keyWaiting(console_));  // the flag itself is not a key
    try {
      if (at_write) {
        writeText(console_, "never");
      } else {
        readKey(console_);
      }
      // Reached only if the call returns instead of throwing.
      FAIL() << "no exit";
    } catch (const pc::ProgramExit& exit) {
      EXPECT_EQ(exit.status, 255);
    }
    EXPECT_EQ(rowText(machine_.textMemory(), 10).substr(4, 3), "^C ");
    EXPECT_EQ(machine_.cursor().row, 10);  // CR LF: next row, column 1
    EXPECT_EQ(machine_.cursor().column, 0);
    EXPECT_TRUE(machine_.keyboard().empty());
  }
}

TEST_F(ConsoleTest, DelayAndModeAndCursorShape) {
  const std::int64_t before = machine_.now().ns;
  delayMs(console_, 30);
  EXPECT_EQ(machine_.now().ns - before, 30 * pc::kNsPerMs);
  // Adds nothing, so the total measured from the same start is still 30 ms.
  delayMs(console_, 0);
  EXPECT_EQ(machine_.now().ns - before, 30 * pc::kNsPerMs);
  setCursorShape(console_, 0x20, 0x20);
  EXPECT_TRUE(machine_.cursor().hidden());
  setTextMode(console_);
  EXPECT_FALSE(machine_.cursor().hidden());  // the mode set shows it again
}

TEST_F(ConsoleTest, RuntimeErrorReportsThreeDigitsAndEndsWithTheNumber) {
  struct Collect final : public pc::NullFrontEnd {
    std::string out;
    void standardOutput(std::string_view bytes) override { out.append(bytes); }
  } collect;
  pc::Machine machine(pc::MachineConfig{}, collect);
  try {
    runtimeError(machine, 2, "openArticle");
  } catch (const pc::ProgramExit& exit) {
    EXPECT_EQ(exit.status, 2);
  }
  EXPECT_EQ(collect.out, "Runtime error 002 at openArticle.\r\n");
}

// BEL does what the BIOS teletype does: an 896 Hz tone on the PC speaker for
// 31/64 s, waited out, then port 61h as it was.
TEST(ConsoleBeepTest, BelSoundsTheSpeakerAndGivesPort61hBack) {
  pc::ListeningFrontEnd listen;
  pc::MachineConfig config;
  config.sound = true;
  pc::Machine machine(config, listen);
  Console console;
  startConsole(console, machine);
  // Sets bits 2 and 3 and leaves bits 0 and 1, the timer gate and speaker data, off. The beep has
  // to switch those two on and then restore them.
  machine.out(pc::kPortSystemControlB, 0x0C);  // bits the beep must leave alone
  const std::int64_t before = machine.now().ns;
  writeText(console, "\a");
  EXPECT_GE(machine.now().ns - before, pc::kBeepDurationNs);
  EXPECT_LT(machine.now().ns - before, pc::kBeepDurationNs + pc::kNsPerMs);
  EXPECT_EQ(machine.in(pc::kPortSystemControlB)&0x0F, 0x0C);
  machine.wait(pc::kNsPerSecond / 10);  // past the next sync points, which hand the samples on

  const std::vector<std::int16_t>& s = listen.samples;
  // Samples above this level count as tone, the rest as silence, which gives the start and end of
  // the beep.
  const auto loud = [](std::int16_t sample) { return std::abs(sample) > 1000; };
  const std::size_t first = static_cast<std::size_t>(std::find_if(s.begin(), s.end(), loud) - s.begin());
  // base() of a reverse iterator points one past the element found, hence the 1 taken off.
  const std::size_t last = static_cast<std::size_t>(std::find_if(s.rbegin(), s.rend(), loud).base() - s.begin()) - 1;
  ASSERT_LT(first, last);
  std::size_t rising = 0;
  // Each period crosses from negative to non-negative once, so the crossings count the periods.
  for (std::size_t i = first + 1; i <= last; ++i) rising += s[i - 1] < 0 && s[i] >= 0 ? 1 : 0;
  const double seconds = static_cast<double>(last - first) / pc::kAudioSampleRate;
  EXPECT_NEAR(seconds, 31.0 / 64.0, 0.001);
  // The timer clock divided by 1331 is about 896.5 Hz, or some 434 periods in 31/64 s. The
  // tolerance of 3 Hz allows a miscount of about one period.
  EXPECT_NEAR(static_cast<double>(rising) / seconds, 1'193'182.0 / 1331.0, 3.0);
}

}  // namespace
}  // namespace console
