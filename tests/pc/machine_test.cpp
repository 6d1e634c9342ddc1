// The machine's timing and devices: the facts of the hardware the viewer
// relies on, each checked here because comments drift and tests do not.
#include "pc/machine.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <vector>

namespace pc {
namespace {

TEST(VgaTiming, FrameLineAndRetraceComeOutAsMode3ProgramsThem) {
  // 449 lines of 100 character clocks at 28.322 MHz / 9: 14.268 ms, 70.09 Hz.
  EXPECT_EQ(frameStartTime(1).ns, 14'268'061);  // 14,268,060.2 ns, rounded up
  EXPECT_EQ(frameStartTime(70).ns / kNsPerMs, 998);
  EXPECT_EQ(timeOfCharacterClock(kCharacterClocksPerLine).ns, 31'778);  // 31.47 kHz lines
  EXPECT_EQ(beamAt(frameStartTime(3)).frame, 3);
  EXPECT_EQ(beamAt(frameStartTime(3)).line, 0);

  struct Case {
    int line, column;
    std::uint8_t status;
  };
  const Case cases[] = {
      {0, 0, 0},
      {0, 79, 0},
      {0, 80, kStatusDisplayDisabled},
      {399, 99, kStatusDisplayDisabled},
      {400, 0, kStatusDisplayDisabled},
      {411, 99, kStatusDisplayDisabled},
      {412, 0, kStatusDisplayDisabled | kStatusVerticalRetrace},
      {413, 99, kStatusDisplayDisabled | kStatusVerticalRetrace},
      {414, 0, kStatusDisplayDisabled},
      {448, 99, kStatusDisplayDisabled},
  };
  for (const Case& c : cases) {
    const EmulatedTime t = timeOfCharacterClock(10 * kCharacterClocksPerFrame + c.line * 100 + c.column);
    EXPECT_EQ(inputStatusAt(t), c.status) << c.line << ":" << c.column;
  }
}

// The first match of the status bits, found kind of line by kind of line,
// is where reading 3DAh at every character clock first finds it.
TEST(VgaTiming, NextStatusMatchIsTheFirstClockThatShowsIt) {
  const auto first_by_clock = [](EmulatedTime t, std::uint8_t mask, std::uint8_t expected) {
    if ((inputStatusAt(t) & mask) == expected) return t;
    for (std::int64_t clock = characterClockAt(t) + 1;; ++clock) {
      if ((inputStatusAt(timeOfCharacterClock(clock)) & mask) == expected) return timeOfCharacterClock(clock);
    }
  };
  const std::uint8_t both = kStatusDisplayDisabled | kStatusVerticalRetrace;
  const std::pair<std::uint8_t, std::uint8_t> waits[] = {
      {kStatusDisplayDisabled, 0},
      {kStatusDisplayDisabled, kStatusDisplayDisabled},
      {kStatusVerticalRetrace, 0},
      {kStatusVerticalRetrace, kStatusVerticalRetrace},
      {both, 0},
      {both, kStatusDisplayDisabled},
      {both, both},
  };
  const std::pair<int, int> points[] = {{0, 0},   {0, 79},   {0, 80},  {5, 99},   {398, 85}, {399, 79}, {399, 80},
                                        {400, 0}, {411, 99}, {412, 0}, {412, 80}, {413, 99}, {414, 0},  {448, 99}};
  for (const auto& [line, column] : points) {
    for (const std::int64_t past : {std::int64_t{0}, std::int64_t{200}}) {
      const EmulatedTime t = timeOfCharacterClock(3 * kCharacterClocksPerFrame + line * 100 + column) + past;
      for (const auto& [mask, expected] : waits) {
        SCOPED_TRACE(testing::Message() << line << ":" << column << " +" << past << " mask " << int{mask} << " = "
                                        << int{expected});
        EXPECT_EQ(nextInputStatusMatch(t, mask, expected), first_by_clock(t, mask, expected));
      }
    }
  }
}

// A colour write shows from its own point while the line is displayed, and
// from the next line when 3DAh reports the display disabled at the write.
TEST(VgaTiming, AWriteInHorizontalBlankingShowsFromTheNextLine) {
  struct Case {
    int line, column;
    ScreenPoint shown;
  };
  const Case cases[] = {
      {10, 0, {10, 0}}, {10, 79, {10, 79}}, {10, 80, {11, 0}}, {10, 99, {11, 0}}, {399, 85, {400, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.line << ":" << c.column);
    const ScreenPoint shown = firstShownAt(DacWrite{c.line, c.column, 0, {}});
    EXPECT_EQ(shown.line, c.shown.line);
    EXPECT_EQ(shown.column, c.shown.column);
    const std::uint8_t status = inputStatusAt(timeOfCharacterClock(c.line * kCharacterClocksPerLine + c.column));
    EXPECT_EQ((status & kStatusDisplayDisabled) != 0, shown.line > c.line);
  }
}

TEST(VgaTiming, WaitingOnTheStatusRegisterStopsAtTheFirstReadThatSeesTheBits) {
  NullFrontEnd fe;
  Machine m(MachineConfig{}, fe);
  m.waitInputStatus(kStatusVerticalRetrace, kStatusVerticalRetrace);
  EXPECT_EQ(beamAt(m.now()).line, kRetraceFirstLine);
  const EmulatedTime retrace_start = m.now();
  // The reads are 1 us apart: the loop sees the retrace within 1 us of its start.
  EXPECT_LT(m.now() - timeOfCharacterClock(kRetraceFirstLine * 100), kNsPerUs + 1);
  m.waitInputStatus(kStatusVerticalRetrace, 0);
  EXPECT_EQ(beamAt(m.now()).line, kRetraceLastLine + 1);
  EXPECT_GT(m.now() - retrace_start, 2 * 31'000);
  m.waitInputStatus(kStatusDisplayDisabled, 0);
  EXPECT_EQ(beamAt(m.now()).line, 0);
  EXPECT_EQ(beamAt(m.now()).frame, 1);
}

TEST(VgaDac, ThreeDataWritesCompleteARegisterAndTheIndexMovesOn) {
  NullFrontEnd fe;
  Machine m(MachineConfig{}, fe);
  m.out(kPortDacWriteIndex, 62);
  m.out(kPortDacData, 10);
  m.out(kPortDacData, 20);
  // Red and green wait in the latch until blue arrives.
  EXPECT_EQ(m.dac().registers()[62], (DacColour{Dac6(63), Dac6(63), Dac6(21)}));
  m.out(kPortDacData, 0xFF);  // only 6 bits are kept
  EXPECT_EQ(m.dac().registers()[62], (DacColour{Dac6(10), Dac6(20), Dac6(63)}));
  m.out(kPortDacData, 1);
  m.out(kPortDacData, 2);
  m.out(kPortDacData, 3);
  EXPECT_EQ(m.dac().registers()[63], (DacColour{Dac6(1), Dac6(2), Dac6(3)}));
  ASSERT_EQ(m.currentFrame().dac_writes.size(), 2u);
  EXPECT_EQ(m.currentFrame().dac_writes[0].index, 62);

  m.out(kPortDacReadIndex, 62);
  EXPECT_EQ(m.in(kPortDacData), 10);
  EXPECT_EQ(m.in(kPortDacData), 20);
  EXPECT_EQ(m.in(kPortDacData), 63);
  EXPECT_EQ(m.in(kPortDacData), 1);  // register 63 follows
}

TEST(VgaDac, DefaultPaletteShowsTheSixteenTextColours) {
  const DacRegisters p = defaultVgaPalette();
  auto at = [&p](int c) { return p[kAttributeColourRegister[static_cast<std::size_t>(c)]]; };
  EXPECT_EQ(at(0), (DacColour{Dac6(0), Dac6(0), Dac6(0)}));
  EXPECT_EQ(at(6), (DacColour{Dac6(42), Dac6(21), Dac6(0)}));  // brown
  EXPECT_EQ(at(7), (DacColour{Dac6(42), Dac6(42), Dac6(42)}));
  EXPECT_EQ(at(8), (DacColour{Dac6(21), Dac6(21), Dac6(21)}));
  EXPECT_EQ(at(14), (DacColour{Dac6(63), Dac6(63), Dac6(21)}));  // yellow, register 62
  EXPECT_EQ(at(15), (DacColour{Dac6(63), Dac6(63), Dac6(63)}));
  EXPECT_EQ(Dac6(63).to8Bit(), 255);
  EXPECT_EQ(Dac6(21).to8Bit(), 85);
  EXPECT_EQ(Dac6(1).to8Bit(), 4);
}

TEST(Timer, TicksFallDueAt18Point2HzAndWaitWhileInterruptsAreOff) {
  NullFrontEnd fe;
  Machine m(MachineConfig{}, fe);
  std::vector<std::int64_t> tick_times;
  m.setUserTickHook([&] { tick_times.push_back(m.now().ns); });
  m.wait(kNsPerSecond);
  ASSERT_EQ(tick_times.size(), 18u);
  EXPECT_EQ(tick_times[0], 54'925'402);  // 65536 / 1193182 s = 54,925,401.6 ns, rounded up
  EXPECT_EQ(tickTime(1193182).ns, 65'536 * kNsPerSecond);

  tick_times.clear();
  m.disableInterrupts();
  m.wait(200 * kNsPerMs);
  EXPECT_TRUE(tick_times.empty());
  m.enableInterrupts();
  // A held-back tick is served at once; the interrupt controller latches only one.
  ASSERT_EQ(tick_times.size(), 1u);
  EXPECT_EQ(tick_times[0], m.now().ns);
}

TEST(Keyboard, FifteenKeysFitAndBreakLeavesOneEmptyKeystroke) {
  NullFrontEnd fe;
  Machine m(MachineConfig{}, fe);
  for (int i = 0; i < 16; ++i) m.pressKey(Keystroke{static_cast<std::uint8_t>('a' + i), 0});
  EXPECT_EQ(m.keyboard().size(), BiosKeyboard::kCapacity);
  EXPECT_EQ(m.readKeystroke().ascii, 'a');
  m.pressBreak();
  EXPECT_TRUE(m.keyboard().breakFlag());
  EXPECT_TRUE(m.keyAvailable());
  EXPECT_EQ(m.readKeystroke(), (Keystroke{0, 0}));
  EXPECT_FALSE(m.keyAvailable());
}

TEST(Machine, ACloseRequestEndsTheProgramAtTheNextOperationOnce) {
  NullFrontEnd fe;
  Machine m(MachineConfig{}, fe);
  m.requestClose();
  try {
    m.in(kPortInputStatus);
    FAIL() << "no exit";
  } catch (const ProgramExit& exit) {
    EXPECT_EQ(exit.status, 255);
  }
  EXPECT_NO_THROW(m.out(kPortAdlibIndex, 0xB0));  // clean-up after the end still works
}

// A key that reaches the host while an interactive front end sleeps in its
// hold at a sync point is taken at that same sync point, so the program sees
// it at once in the frame that follows, not a frame later.
TEST(Machine, AKeyArrivingDuringTheHoldActsInTheFrameThatFollows) {
  class SleepingFrontEnd final : public NullFrontEnd {
   public:
    void holdTime(EmulatedTime now) override {
      if (now == frameStartTime(5)) key_arrived_ = true;
    }
    void pollInput(EmulatedTime, HostInput& input) override {
      if (key_arrived_) input.pressKey({'a', 0x1E});
      key_arrived_ = false;
    }

   private:
    bool key_arrived_ = false;
  } fe;
  Machine m(MachineConfig{}, fe);
  m.wait(frameStartTime(5).ns - 1);
  EXPECT_TRUE(m.keyAvailable());  // the poll that crosses the sync point of frame 5
  EXPECT_EQ(beamAt(m.now()).frame, 5);
  EXPECT_EQ(m.readKeystroke(), (Keystroke{'a', 0x1E}));
  EXPECT_EQ(beamAt(m.now()).frame, 5);
}

// The front end hears of a file read from its start at the sync points
// where its progress changed, before the frame: how far, and the emulated
// time the reads took; and once when the read is over.
TEST(Machine, AFileReadFromItsStartIsToldAtEachSyncPointWhereItMovedOn) {
  struct Told {
    std::int64_t frames_before;
    std::optional<FileProgress> progress;
  };
  class ProgressFrontEnd final : public NullFrontEnd {
   public:
    void presentFrame(const Frame&) override { ++presented_; }
    void fileProgress(const std::optional<FileProgress>& progress) override { told.push_back({presented_, progress}); }
    std::vector<Told> told;

   private:
    std::int64_t presented_ = 0;  // frames presented so far
  } fe;
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("zuv-progress-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "long.txt", std::ios::binary) << std::string(1000, 'x');
  {
    MachineConfig config;
    config.current_directory = dir;
    Machine m(config, fe);
    const int handle = m.dosOpen("long.txt").value;
    std::uint8_t byte = 0;
    // 40 us a read: a frame's worth is 357 reads, the file's 1,000 and the
    // one that finds the end take three frames.
    while (m.dosReadByte(handle, &byte).value == 1) {
    }
    m.wait(frameStartTime(4).ns - m.now().ns);
    m.dosClose(handle);
  }
  std::filesystem::remove_all(dir);
  ASSERT_EQ(fe.told.size(), 3u);
  for (std::size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    const Told& told = fe.told[i];
    EXPECT_EQ(told.frames_before, static_cast<std::int64_t>(i));
    ASSERT_TRUE(told.progress);
    EXPECT_EQ(told.progress->name, "long.txt");
    EXPECT_EQ(told.progress->size, 1000u);
    // The sync point falls within a read's charge, before the read is made.
    EXPECT_EQ(told.progress->read_ns, static_cast<std::int64_t>(told.progress->position) * kPc486Speed.dos_call_ns);
  }
  EXPECT_LT(fe.told[0].progress->position, fe.told[1].progress->position);
  EXPECT_EQ(fe.told[2].frames_before, 2);
  EXPECT_FALSE(fe.told[2].progress);
}

// An idle loop's keyboard polls charged at once end where the polls run one
// by one would have found something new: the first poll that serves a frame
// or a tick, or finds the key pressed at frame 8's sync point.
TEST(Machine, IdlePollsChargedAtOnceEndWhereTheLoopOfPollsWould) {
  class KeyAtFrameEight final : public NullFrontEnd {
   public:
    void presentFrame(const Frame&) override { ++frames; }
    void pollInput(EmulatedTime now, HostInput& input) override {
      if (now == frameStartTime(8)) input.pressKey({'a', 0x1E});
    }
    int frames = 0;
  };
  struct Seen {
    std::int64_t ns;
    bool key;
    int frames, ticks;
    bool operator==(const Seen&) const = default;
  };
  const auto run = [](std::int64_t start_ns, bool at_once) {
    KeyAtFrameEight fe;
    Machine m(MachineConfig{}, fe);
    int ticks = 0;
    m.setUserTickHook([&ticks] { ++ticks; });
    m.wait(start_ns);
    std::vector<Seen> seen;
    for (;;) {
      const int events = fe.frames + ticks;
      const bool key = at_once ? m.keyAvailableAfterIdlePolls() : m.keyAvailable();
      if (at_once || key || fe.frames + ticks != events) seen.push_back({m.now().ns, key, fe.frames, ticks});
      if (key) return seen;
    }
  };
  // From a frame's start, from a nanosecond before the next event, and from
  // points that are and are not a whole number of polls before it.
  for (const std::int64_t start_ns :
       {std::int64_t{0}, frameStartTime(1).ns - 1, frameStartTime(1).ns, tickTime(1).ns - 30'000,
        tickTime(1).ns - 30'001, frameStartTime(2).ns + 12'345}) {
    SCOPED_TRACE(start_ns);
    const std::vector<Seen> one_by_one = run(start_ns, false);
    EXPECT_EQ(run(start_ns, true), one_by_one);
    EXPECT_GE(one_by_one.size(), 2u);
    EXPECT_EQ(beamAt(EmulatedTime{one_by_one.back().ns}).frame, 8);
    EXPECT_EQ(one_by_one.back().ticks, 2);
  }
}

TEST(Machine, ModeSetBlanksTheScreenAndReloadsThePalette) {
  NullFrontEnd fe;
  Machine m(MachineConfig{}, fe);
  const std::uint8_t cell[2] = {'X', 0x1E};
  m.writeVideo(100, cell);
  m.out(kPortDacWriteIndex, 0);
  for (int i = 0; i < 3; ++i) m.out(kPortDacData, 50);
  m.setCursorPosition(10, 10);
  m.setVideoMode3();
  EXPECT_EQ(m.textMemory()[100], 0x20);
  EXPECT_EQ(m.textMemory()[101], 0x07);
  EXPECT_EQ(m.dac().registers()[0], (DacColour{}));
  EXPECT_EQ(m.cursor().row, 0);
  m.setCursorShape(6, 7);  // the CGA underline, as the BIOS turns it for the 16-line cell
  EXPECT_EQ(m.cursor().start_line, 13);
  EXPECT_EQ(m.cursor().end_line, 14);
  EXPECT_EQ(m.cursor(), CursorState{});  // the same as the mode's own cursor
  m.setCursorShape(0x20, 0x20);
  EXPECT_TRUE(m.cursor().hidden());
}

// Text memory written while the frame's lines are displayed is noted with
// the beam's line, the bytes taken in one by one at their cost (a long copy
// reaches lines further down as it goes); what is written in vertical
// blanking shows in the next frame, never in the one just scanned.
TEST(Machine, TextWritesAreRecordedWithTheBeamLineAndBlankingWritesShowNextFrame) {
  class FrameKeeper final : public NullFrontEnd {
   public:
    std::vector<Frame> frames;
    void presentFrame(const Frame& frame) override { frames.push_back(frame); }
  } keeper;
  Machine m(MachineConfig{.speed = kPc486Speed}, keeper);
  const auto waitUntilLine = [&](std::int64_t frame, int line) {
    m.wait(timeOfCharacterClock(frame * kCharacterClocksPerFrame + line * kCharacterClocksPerLine) - m.now());
  };
  waitUntilLine(2, 100);
  const std::uint8_t cell[2] = {'X', 0x1E};
  m.writeVideo(0, cell);  // row 0, on line 100
  const std::vector<std::uint8_t> rows(4 * 160, 'R');
  m.writeVideo(5 * 160, rows);  // rows 5-8, over several lines
  waitUntilLine(2, 420);
  const std::uint8_t late[2] = {'Y', 0x1E};
  m.writeVideo(2, late);  // in vertical blanking
  waitUntilLine(3, 10);
  ASSERT_GE(keeper.frames.size(), 3u);
  const Frame& frame = keeper.frames[2];
  ASSERT_EQ(frame.number, 2);
  EXPECT_EQ(frame.text[0], 'X');
  EXPECT_EQ(frame.text[2], 0x20) << "the blanking's write is not in the frame it follows";
  ASSERT_GE(frame.text_writes.size(), 2u);
  EXPECT_EQ(frame.text_writes.front().line, 100);
  EXPECT_EQ(frame.text_writes.front().row, 0);
  EXPECT_EQ(frame.text_at_start[0], 0x20);
  const int bytes_a_line =
      static_cast<int>(timeOfCharacterClock(kCharacterClocksPerLine).ns / kPc486Speed.video_write_byte_ns);
  EXPECT_GE(frame.text_writes.back().line - 100, 4 * 160 / bytes_a_line - 1) << "the copy ran down the lines";
  EXPECT_EQ(frame.text_writes.back().row, 8);
  waitUntilLine(4, 10);
  const Frame& next = keeper.frames[3];
  EXPECT_EQ(next.text[2], 'Y');
  EXPECT_TRUE(next.text_writes.empty());
}

TEST(VideoBios, CgaCursorShapesBecomeTheShapesIbmsVgaBiosGivesA16LineCell) {
  struct Case {
    const char* what;
    std::uint8_t start, end;
    std::uint8_t emulated_start, emulated_end;
  };
  const Case cases[] = {
      {"the underline", 6, 7, 13, 14},
      {"one line at the bottom", 7, 7, 14, 14},
      {"a short shape keeps its height", 5, 7, 12, 14},
      {"and its distance from the bottom", 4, 5, 13, 14},
      {"a short shape in the middle", 4, 6, 12, 14},
      {"a full block", 0, 7, 0, 15},
      {"a tall shape from the top lines", 2, 7, 2, 15},
      {"a tall shape below them: the lower half", 3, 7, 8, 15},
      {"the lower half", 4, 7, 8, 15},
      {"an end in the top four lines", 0, 3, 0, 3},
      {"a line at the top", 1, 1, 1, 1},
      {"a wrapped shape runs from its end to the bottom", 6, 2, 2, 15},
      {"a wrapped shape ending on line 0", 7, 0, 7, 0},
      {"a VGA underline given again", 13, 14, 13, 14},
      {"a VGA block", 0, 15, 0, 15},
      {"the cursor hidden", 0x20, 0x00, 0x20, 0x00},
      {"bits 6 and 7", 0x46, 0x87, 0x46, 0x87},
  };
  for (const Case& c : cases) {
    const CursorShape shape = emulateCgaCursorShape(c.start, c.end);
    EXPECT_EQ(int{shape.start_line}, int{c.emulated_start}) << c.what;
    EXPECT_EQ(int{shape.end_line}, int{c.emulated_end}) << c.what;
  }
}

TEST(AdLib, PortsHoldTheRegistersAndLogTimedWrites) {
  NullFrontEnd fe;
  Machine m(MachineConfig{}, fe);
  m.opl2().setLogging(true);
  m.out(kPortAdlibIndex, 0xA0);
  m.out(kPortAdlibData, 0x41);
  EXPECT_EQ(m.opl2().registers()[0xA0], 0x41);
  ASSERT_EQ(m.opl2().log().size(), 1u);
  EXPECT_EQ(m.opl2().log()[0].time.ns, 2 * m.speed().port_access_ns);
}

// Every emulator ZUV_OPL can pick plays the same note at about the same
// level and at the same pitch.
TEST(AdLib, EachFmEmulatorSoundsTheNoteAtTheSameLevelAndPitch) {
  struct Sound {
    double rms;
    double crossings_per_second;
  };
  const auto play = [](FmEmulator emulator) {
    ListeningFrontEnd listener;
    MachineConfig config;
    config.sound = true;
    config.fm_emulator = emulator;
    Machine m(config, listener);
    // Channel 0: a plain sine on the carrier (no modulation, no feedback),
    // full level, sustained; F-number 345, block 4: 345 * 49716 / 2^16 = 261.7 Hz.
    const std::uint8_t writes[][2] = {{0x20, 0x21}, {0x23, 0x21}, {0x40, 0x3F}, {0x43, 0x00},
                                      {0x60, 0xF0}, {0x63, 0xF0}, {0x80, 0x00}, {0x83, 0x00},
                                      {0xC0, 0x01}, {0xA0, 0x59}, {0xB0, 0x31}};
    for (const auto& w : writes) {
      m.out(kPortAdlibIndex, w[0]);
      m.out(kPortAdlibData, w[1]);
    }
    m.wait(kNsPerSecond / 2);
    const std::span<const std::int16_t> s = std::span(listener.samples).subspan(2205);  // past the attack
    double sum = 0;
    int crossings = 0;
    for (std::size_t i = 1; i < s.size(); ++i) {
      sum += static_cast<double>(s[i]) * s[i];
      crossings += (s[i - 1] < 0) != (s[i] < 0) ? 1 : 0;
    }
    const double seconds = static_cast<double>(s.size()) / kAudioSampleRate;
    return Sound{std::sqrt(sum / static_cast<double>(s.size())), crossings / seconds};
  };
  const Sound nuked = play(FmEmulator::nuked);
  EXPECT_GT(nuked.rms, 1000);
  EXPECT_NEAR(nuked.crossings_per_second, 2 * 261.7, 2 * 2.0);
  for (const FmEmulator other : {FmEmulator::woody, FmEmulator::mame}) {
    const Sound sound = play(other);
    EXPECT_NEAR(sound.rms / nuked.rms, 1.0, 0.15) << static_cast<int>(other);
    EXPECT_NEAR(sound.crossings_per_second, nuked.crossings_per_second, 8.0) << static_cast<int>(other);
  }
  EXPECT_EQ(MachineConfig{}.fm_emulator, FmEmulator::nuked);
}

}  // namespace
}  // namespace pc
