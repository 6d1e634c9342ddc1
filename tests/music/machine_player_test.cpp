// The player bound to the machine: the user timer tick, the AdLib ports,
// the start-up line, and what stopping leaves behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "module_builder.h"
#include "music/music_player.h"
#include "pc/machine.h"
#include "tools/zuv_music/music_trace.h"

namespace music_test {
namespace {

// Row 0 sets the speed and plays on channel 0; each later row puts one note on channel row % 9, so
// row 10 plays note(3, 10) on channel 1. All nine channels get notes, and each row brings a new
// one.
ModuleBuilder everyTickModule() {
  ModuleBuilder m(1);
  m.cell(0, 0, 0, note(4, 0), 0xF0);  // speed 1: a row every tick
  for (int row = 1; row < 64; ++row) m.cell(0, row, row % 9, note(3, row % 12));
  return m;
}

class MachinePlayerTest : public ::testing::Test {
 protected:
  // The argument list is empty, so start-up writes no version line to the console.
  MachinePlayerTest() : machine(pc::MachineConfig{}, front_end) {
    music::playerStartUp(player, machine, {}, [this](std::string_view text) { console += text; });
  }
  // Declared before the machine, which is built on it: members are initialised in declaration
  // order, whatever order the initialiser list has.
  pc::NullFrontEnd front_end;
  pc::Machine machine;
  music::MusicPlayer player;
  std::string console;
};

// The player's own count, status entry 10, is held against the machine's tick count, so a tick
// lost or served twice would show.
TEST_F(MachinePlayerTest, PlaysFromTheUserTick18Point2TimesAnEmulatedSecond) {
  const ModuleBuilder m = everyTickModule();
  music::startModule(player, m.bytes());
  music::playLoadedModule(player);
  ASSERT_TRUE(machine.hasUserTickHook());
  // Read after the start, while the player's count is still 0, so that both counts cover the same
  // span.
  const std::int64_t first = machine.ticksElapsed();
  machine.wait(10 * pc::kNsPerSecond);
  const std::int64_t ticks = machine.ticksElapsed() - first;
  EXPECT_EQ(ticks, 182);  // 10 s at 1193182 / 65536 Hz
  EXPECT_EQ(music::getPlayerStatus(player)[10], ticks);
}

// About 18 ticks fall due in the second with interrupts off, but no more than one stays pending:
// the count rises by 1 when they come back on, not by 18.
TEST_F(MachinePlayerTest, TicksWaitWhileInterruptsAreDisabled) {
  const ModuleBuilder m = everyTickModule();
  music::startModule(player, m.bytes());
  machine.wait(pc::kNsPerSecond);
  const int before = music::getPlayerStatus(player)[10];
  machine.disableInterrupts();
  machine.wait(pc::kNsPerSecond);
  EXPECT_EQ(music::getPlayerStatus(player)[10], before);
  machine.enableInterrupts();  // the tick held back is served now
  EXPECT_EQ(music::getPlayerStatus(player)[10], before + 1);
}

// The chip's log and its final registers are compared with traces made from the module bytes
// alone.
TEST_F(MachinePlayerTest, WritesTheChipOnlyThroughThePortsAsTheCoreDoes) {
  const ModuleBuilder m = everyTickModule();
  // Logging goes on before the start, or the clearing writes would be missing and the indexes
  // below would be off.
  machine.opl2().setLogging(true);
  music::startModule(player, m.bytes());
  // The start: all 256 registers to 0 through the ports, then the core's writes.
  const std::vector<pc::Opl2Write>& log = machine.opl2().log();
  ASSERT_GE(log.size(), 256u);
  for (int reg = 0; reg < 256; ++reg) {
    EXPECT_EQ(log[static_cast<std::size_t>(reg)].reg, reg);
    EXPECT_EQ(log[static_cast<std::size_t>(reg)].value, 0);
  }
  const std::int64_t start_tick = machine.ticksElapsed();
  machine.wait(3 * pc::kNsPerSecond);
  const auto ticks = static_cast<int>(machine.ticksElapsed() - start_tick);
  // Each write stamped with the tick whose handler made it (0: the start).
  std::vector<std::string> lines;
  // This only moves forward, which relies on the log being in time order. A write made before the
  // first tick after the start keeps 0; one made from that tick's time up to the next gets 1.
  int tick = 0;
  for (std::size_t i = 256; i < log.size(); ++i) {
    while (log[i].time >= pc::tickTime(start_tick + tick + 1)) ++tick;
    lines.push_back(tools::zuv_music::writeLine(tick, log[i].reg, log[i].value));
  }
  std::vector<std::string> expected = tools::zuv_music::traceWrites(m.bytes(), ticks);
  ASSERT_EQ(expected.front(), "0 init");  // the 256 writes above
  // The trace has a single line for the reset where the ports took 256 writes. With it gone, both
  // lists begin at the first write after the reset.
  expected.erase(expected.begin());
  EXPECT_EQ(lines, expected);
  EXPECT_EQ(tools::zuv_music::registerLine(ticks, machine.opl2().registers()),
            tools::zuv_music::traceRegisters(m.bytes(), ticks).back());
}

// Status entry 0 is 2 during the fade and 0 once stopped.
TEST_F(MachinePlayerTest, StopReleasesTheHookAndLeavesNoNoteHanging) {
  const ModuleBuilder m = everyTickModule();
  music::startModule(player, m.bytes());
  machine.wait(pc::kNsPerSecond);
  music::fadeOutMusic(player);
  machine.wait(pc::kNsPerSecond);
  EXPECT_EQ(music::getPlayerStatus(player)[0], 2);
  music::stopMusic(player);
  music::freeLoadedModule(player);
  EXPECT_FALSE(machine.hasUserTickHook());
  const auto& registers = machine.opl2().registers();
  // Each of the nine channels has its own key-on bit; a failure prints the channel.
  for (int c = 0; c < 9; ++c)
    EXPECT_EQ(registers[pc::kOplKeyBlock + static_cast<std::size_t>(c)] & pc::kOplKeyOn, 0) << c;
  EXPECT_EQ(registers[pc::kOplRhythm], 0);
  const music::PlayerStatus stopped = music::getPlayerStatus(player);
  EXPECT_EQ(stopped[0], 0);
  // Another second must leave the whole status as it was, tick count included, since no tick may
  // reach a stopped player.
  machine.wait(pc::kNsPerSecond);
  EXPECT_EQ(music::getPlayerStatus(player), stopped);
  music::stopMusic(player);  // again, as an abnormal end after the exit would
  EXPECT_EQ(machine.opl2().registers(), registers);
}

// The player replaces the hook and does not chain to it: the earlier handler gets 0 ticks while
// music plays, then 18 in the second after the stop, at about 18.2 a second.
TEST_F(MachinePlayerTest, StopGivesTheTickBackToTheHandlerThatWasThere) {
  int earlier_handler_ticks = 0;
  machine.setUserTickHook([&earlier_handler_ticks] { ++earlier_handler_ticks; });
  const ModuleBuilder m = everyTickModule();
  music::startModule(player, m.bytes());
  machine.wait(pc::kNsPerSecond);
  EXPECT_EQ(earlier_handler_ticks, 0);
  music::stopMusic(player);
  machine.wait(pc::kNsPerSecond);
  EXPECT_EQ(earlier_handler_ticks, 18);
}

// The second start comes in mid-fade with no stop before it, so status entry 0 must go back to 1
// and the tick count to 0.
TEST_F(MachinePlayerTest, StartingAgainStopsTheFirstAndStartsAfresh) {
  const ModuleBuilder m = everyTickModule();
  music::startModule(player, m.bytes());
  machine.wait(pc::kNsPerSecond);
  music::fadeOutMusic(player);
  machine.wait(pc::kNsPerSecond);
  music::startModule(player, m.bytes());
  const music::PlayerStatus status = music::getPlayerStatus(player);
  EXPECT_EQ(status[0], 1);
  EXPECT_EQ(status[10], 0);
  // No time has passed since the second start, so the chip must match the trace's tick 0 line,
  // with nothing left of the fade.
  EXPECT_EQ(tools::zuv_music::registerLine(0, machine.opl2().registers()),
            tools::zuv_music::traceRegisters(m.bytes(), 0).front());
}

// The 100 zero bytes are fewer than nine 12-byte instruments take (108); startModule must leave
// the hook free and the status at 0.
TEST_F(MachinePlayerTest, StopBeforeAnyStartAndBytesThatAreNoModuleAreHarmless) {
  music::stopMusic(player);
  EXPECT_FALSE(machine.hasUserTickHook());
  music::startModule(player, std::vector<std::uint8_t>(100, 0));
  EXPECT_FALSE(machine.hasUserTickHook());
  EXPECT_EQ(music::getPlayerStatus(player)[0], 0);
}

// The machine's sound with the chip brought up to each register write as it
// is made, and with the writes kept and played into the chip a batch at a
// time (every frame, and every 1024 samples or more): the same samples, the
// speaker's beep in them included.
TEST(MachineSoundTest, BatchedSynthesisGivesTheSamplesOfTheCatchUpAtEachWrite) {
  // Runs one fixed sequence and returns the samples heard: two seconds of music, a beep over it,
  // two more seconds, then a second after the stop. A batch of 0 gives the reference run.
  const auto play = [](std::int64_t batch_samples) {
    pc::ListeningFrontEnd listener(batch_samples);
    pc::MachineConfig config;
    config.sound = true;
    pc::Machine machine(config, listener);
    music::MusicPlayer player;
    music::playerStartUp(player, machine, {}, [](std::string_view) {});
    const ModuleBuilder m = everyTickModule();
    music::startModule(player, m.bytes());
    machine.wait(2 * pc::kNsPerSecond);
    machine.out(pc::kPortPitControl, pc::kPitChannel2SquareWave);
    // The count goes through one 8-bit port, low byte first, after the control word has set the
    // channel up.
    machine.out(pc::kPortPitChannel2, pc::kBeepCount & 0xFF);
    machine.out(pc::kPortPitChannel2, pc::kBeepCount >> 8);
    // The gate lets channel 2 count and the data bit passes its output to the speaker; the beep
    // needs both, and the 0 written later ends it.
    machine.out(pc::kPortSystemControlB, pc::kPortBTimer2Gate | pc::kPortBSpeakerData);
    machine.wait(pc::kBeepDurationNs);
    machine.out(pc::kPortSystemControlB, 0);
    machine.wait(2 * pc::kNsPerSecond);
    music::stopMusic(player);
    machine.wait(pc::kNsPerSecond);
    return listener.samples;
  };
  const std::vector<std::int16_t> at_each_write = play(0);
  ASSERT_GT(at_each_write.size(), 5u * pc::kAudioSampleRate);
  // The peak check keeps two silent runs from passing as equal.
  ASSERT_GT(*std::max_element(at_each_write.begin(), at_each_write.end()), 1000);
  for (const std::int64_t batch : {1, 1024}) {
    std::vector<std::int16_t> batched = play(batch);
    // The last batch may not be due yet when the run ends.
    ASSERT_GT(batched.size() + static_cast<std::size_t>(batch) + 1000, at_each_write.size()) << "batch " << batch;
    // Must hold before std::equal, which gets only the start of the second range and would read
    // past its end if the batched run were longer.
    ASSERT_LE(batched.size(), at_each_write.size());
    EXPECT_TRUE(std::equal(batched.begin(), batched.end(), at_each_write.begin())) << "batch " << batch;
  }
}

// Only the last argument counts, and it must match whole: "x", "/#" writes the line, while "/#",
// "x" and "/# " with its trailing blank do not.
TEST(PlayerStartUpTest, WritesTheVersionLineOnlyWhenTheLastArgumentIsExactlySlashHash) {
  pc::NullFrontEnd front_end;
  pc::Machine machine(pc::MachineConfig{}, front_end);
  struct Case {
    std::vector<std::string> args;
    bool writes;
  };
  const std::vector<Case> cases = {{{}, false},      {{"/#"}, true},   {{"x", "/#"}, true}, {{"/#", "x"}, false},
                                   {{"/# "}, false}, {{"/#x"}, false}, {{"#"}, false},      {{"-#"}, false}};
  for (const Case& c : cases) {
    // A new player and string for each case keep one case's text out of the next; the machine is
    // shared.
    music::MusicPlayer player;
    std::string written;
    music::playerStartUp(player, machine, c.args, [&](std::string_view text) { written += text; });
    EXPECT_EQ(written, c.writes ? "- " + std::string(music::kPlayerVersion) + "\r\n" : "") << c.args.size();
  }
}

}  // namespace
}  // namespace music_test
