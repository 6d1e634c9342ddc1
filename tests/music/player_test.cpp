// The playing core's own behaviour: triggers, fade-out, stopping, and the
// cases where it deliberately parts from AdPlug's player or where AdPlug is
// no oracle (damaged modules, jumps onto non-patterns, over 25 patterns).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <ostream>
#include <random>
#include <vector>

#include "module_builder.h"
#include "music/hsc_player.h"
#include "music/music_player.h"
#include "pc/opl2_emulator.h"

namespace music_test {
namespace {

using music::HscPlayerState;

// A chip that keeps the register image and counts writes.
struct ImageChip {
  std::array<std::uint8_t, 256> registers{};
  int writes = 0;
  std::vector<std::pair<int, int>> log;
  music::ChipWriter writer() {
    return {this, [](void* self) { static_cast<ImageChip*>(self)->registers.fill(0); },
            [](void* self, std::uint8_t reg, std::uint8_t value) {
              auto& chip = *static_cast<ImageChip*>(self);
              chip.registers[reg] = value;
              ++chip.writes;
              chip.log.emplace_back(reg, value);
            }};
  }
};

struct CoreRun {
  HscPlayerState player;
  ImageChip chip;
  explicit CoreRun(const std::vector<std::uint8_t>& module) {
    started = music::startHsc(player, module, chip.writer());
  }
  void tick(int n = 1) {
    for (int i = 0; i < n; ++i) music::tickHsc(player, chip.writer());
  }
  bool started = false;
};

constexpr int kCarrierLevel = pc::kOplLevel + pc::kOplCarrierAfterModulator;

bool keyOn(const ImageChip& chip, int channel) {
  return (chip.registers[pc::kOplKeyBlock + channel] & pc::kOplKeyOn) != 0;
}

TEST(TriggerTest, TriggersAreTheChannelsThatStartANoteInTheRowOfTheTick) {
  ModuleBuilder m(1);
  m.cell(0, 0, 0, note(4, 0)).cell(0, 0, 8, note(7, 11));      // notes: triggered
  m.cell(0, 0, 3, kPause).cell(0, 0, 4, 100);                  // pauses: not
  m.cell(0, 0, 5, kInstrumentCell, 3).cell(0, 0, 6, 0, 0x12);  // instrument, effect only: not
  m.cell(0, 1, 2, note(0, 0), 0xF0);                           // speed 1 from row 1
  m.cell(0, 2, 2, note(1, 0)).cell(0, 3, 1, note(1, 1));
  m.cell(0, 4, 7, note(2, 0), 0x05);  // six-voice: a drum note triggers too
  CoreRun run(m.bytes());
  using Triggers = std::array<std::uint8_t, 9>;
  const std::vector<Triggers> expected = {
      {255, 0, 0, 0, 0, 0, 0, 0, 255},  // tick 1: row 0
      {},                               // tick 2: no row, cleared
      {0, 0, 255, 0, 0, 0, 0, 0, 0},    // tick 3: row 1 (sets speed 1)
      {0, 0, 255, 0, 0, 0, 0, 0, 0},    // tick 4: row 2
      {0, 255, 0, 0, 0, 0, 0, 0, 0},    // tick 5: row 3
      {0, 0, 0, 0, 0, 0, 0, 255, 0},    // tick 6: row 4
      {},                               // tick 7: row 5, empty
  };
  for (std::size_t t = 0; t < expected.size(); ++t) {
    run.tick();
    EXPECT_EQ(run.player.triggers, expected[t]) << "tick " << t + 1;
    const music::PlayerStatus status = music::playerStatusOf(run.player);
    for (std::size_t c = 0; c < 9; ++c) EXPECT_EQ(status[26 + (c + 1)], expected[t][c]);
  }
}

TEST(StatusTest, TheRecordDescribesThePlayer) {
  ModuleBuilder m(2);
  m.cell(0, 0, 0, note(4, 0), 0xF3).cell(0, 0, 4, kInstrumentCell, 11).cell(0, 1, 1, note(3, 3), 0x01);
  CoreRun run(m.bytes());
  run.tick(5);  // row 0 on tick 1, row 1 on tick 5
  const music::PlayerStatus s = music::playerStatusOf(run.player);
  EXPECT_EQ(s[0], 1);   // playing
  EXPECT_EQ(s[1], 0);   // position of the row
  EXPECT_EQ(s[3], 1);   // row 1
  EXPECT_EQ(s[4], 4);   // speed F3 + 1
  EXPECT_EQ(s[5], 4);   // a full row ahead
  EXPECT_EQ(s[10], 5);  // ticks
  EXPECT_EQ(s[12], 2);  // rows
  EXPECT_EQ(s[16 + 4], 11);
  EXPECT_EQ(s[25], 2);  // patterns
  EXPECT_EQ(s[26], 1);  // one channel started a note
  EXPECT_EQ(s[27 + 1], 255);
  EXPECT_EQ(s[36], note(4, 0));
  EXPECT_EQ(s[37], note(3, 3));
}

TEST(MusicLevelTest, CountsTheStruckChannelsInSevens) {
  for (int struck = 0; struck <= 9; ++struck) {
    music::PlayerStatus status{};
    status.fill(0);
    status[26] = 255;  // the bytes either side of the triggers do not count
    status[36] = 255;
    for (int channel = 0; channel < struck; ++channel) status[static_cast<std::size_t>(27 + channel)] = 255;
    EXPECT_EQ(music::musicLevel(status), 7 * struck) << struck << " channels";
  }
}

// A module with every channel sounding, additive and FM instruments, and
// level effects that keep rewriting the levels during the fade.
ModuleBuilder busyModule() {
  ModuleBuilder m(1);
  for (int row = 0; row < 64; ++row) {
    for (int c = 0; c < 9; ++c) {
      if ((row + c) % 4 == 0) m.cell(0, row, c, note(3 + c % 4, (row + c) % 12), row % 8 == 0 ? 0xC2 : 0);
    }
  }
  return m;
}

int level(const ImageChip& chip, int reg) {
  return chip.registers[static_cast<std::size_t>(reg)] & pc::kOplTotalLevelBits;
}

TEST(FadeOutTest, LevelsRiseTickByTickToSilenceIn63TicksWhileTheTunePlaysOn) {
  const ModuleBuilder m = busyModule();
  CoreRun run(m.bytes());
  run.tick(10);
  music::fadeOutHsc(run.player);
  std::array<int, 9> previous{};
  for (int c = 0; c < 9; ++c)
    previous[static_cast<std::size_t>(c)] =
        level(run.chip, kCarrierLevel + pc::kOplModulatorOffset[static_cast<std::size_t>(c)]);
  bool rose = false;
  for (int t = 1; t < music::kFadeOutTicks; ++t) {
    run.tick();
    for (int c = 0; c < 9; ++c) {
      const int now = level(run.chip, kCarrierLevel + pc::kOplModulatorOffset[static_cast<std::size_t>(c)]);
      const int tune = run.player.tuneRegisters[static_cast<std::size_t>(
                           kCarrierLevel + pc::kOplModulatorOffset[static_cast<std::size_t>(c)])] &
                       pc::kOplTotalLevelBits;
      EXPECT_EQ(now, std::min(63, tune + t)) << "tick " << t << " channel " << c;
      rose = rose || now > previous[static_cast<std::size_t>(c)];
      previous[static_cast<std::size_t>(c)] = now;
    }
    ASSERT_EQ(music::playerStatusOf(run.player)[0], 2) << "still fading at tick " << t;
  }
  EXPECT_TRUE(rose);
  run.tick();  // the 63rd
  EXPECT_EQ(music::playerStatusOf(run.player)[0], 3);
  for (int c = 0; c < 9; ++c) {
    EXPECT_FALSE(keyOn(run.chip, c)) << c;
    const int op = pc::kOplModulatorOffset[static_cast<std::size_t>(c)];
    EXPECT_EQ(level(run.chip, pc::kOplLevel + op), 63);
    EXPECT_EQ(level(run.chip, kCarrierLevel + op), 63);
  }
  EXPECT_EQ(run.chip.registers[pc::kOplRhythm] & (pc::kOplRhythmMode | pc::kOplDrumBits), 0);
  // The tune plays on, unheard: rows and triggers go on, the chip hears nothing.
  const int writes = run.chip.writes;
  const std::uint16_t rows = run.player.rowsPlayed;
  bool triggered = false;
  for (int t = 0; t < 200; ++t) {
    run.tick();
    triggered =
        triggered || std::any_of(run.player.triggers.begin(), run.player.triggers.end(), [](auto v) { return v != 0; });
  }
  EXPECT_EQ(run.chip.writes, writes);
  EXPECT_GT(run.player.rowsPlayed, rows);
  EXPECT_TRUE(triggered);
}

// What the chip makes of it: sound before, nothing soon after the end but
// the rest noise of fully attenuated operators: the chip's operator output is
// sign and magnitude, and a magnitude of 0 on a negative half-wave leaves the
// DAC at -1, a few units of 32768 over all voices (below -80 dB).
constexpr int kRestNoise = 4;

TEST(FadeOutTest, TheEmulatedChipIsExactlySilentAfterTheFade) {
  const ModuleBuilder m = busyModule();
  const auto chip = pc::makeOpl2Emulator();
  const music::ChipWriter writer{
      chip.get(), [](void* c) { static_cast<pc::Opl2Emulator*>(c)->reset(); },
      [](void* c, std::uint8_t reg, std::uint8_t value) { static_cast<pc::Opl2Emulator*>(c)->write(reg, value); }};
  HscPlayerState player;
  ASSERT_TRUE(music::startHsc(player, m.bytes(), writer));
  std::vector<std::int16_t> tick_samples(2423);  // one tick at 44100 Hz
  auto loudest = [&] {
    chip->render(tick_samples);
    int peak = 0;
    for (std::int16_t s : tick_samples) peak = std::max(peak, std::abs(static_cast<int>(s)));
    return peak;
  };
  int before = 0;
  for (int t = 0; t < 20; ++t) {
    music::tickHsc(player, writer);
    before = std::max(before, loudest());
  }
  EXPECT_GT(before, 500);
  music::fadeOutHsc(player);
  for (int t = 0; t < music::kFadeOutTicks; ++t) {
    music::tickHsc(player, writer);
    loudest();
  }
  music::tickHsc(player, writer);
  loudest();  // the fastest release runs out within a tick
  for (int t = 0; t < 40; ++t) {
    music::tickHsc(player, writer);
    ASSERT_LE(loudest(), kRestNoise) << "tick " << t << " after the fade";
  }
}

TEST(StopTest, StoppingKeysEveryChannelOffWithLevelsDown) {
  ModuleBuilder m = busyModule();
  m.cell(0, 0, 0, note(4, 0), 0x05).cell(0, 1, 6, note(4, 0)).cell(0, 1, 7, note(4, 0)).cell(0, 1, 8, note(4, 0));
  CoreRun run(m.bytes());
  run.tick(3);
  ASSERT_NE(run.chip.registers[pc::kOplRhythm] & pc::kOplDrumBits, 0);  // drums struck
  music::stopHsc(run.player, run.chip.writer());
  for (int c = 0; c < 9; ++c) {
    EXPECT_FALSE(keyOn(run.chip, c)) << c;
    const int op = pc::kOplModulatorOffset[static_cast<std::size_t>(c)];
    EXPECT_EQ(level(run.chip, pc::kOplLevel + op), 63);
    EXPECT_EQ(level(run.chip, kCarrierLevel + op), 63);
  }
  EXPECT_EQ(run.chip.registers[pc::kOplRhythm], 0);
  const int writes = run.chip.writes;
  run.tick(20);
  EXPECT_EQ(run.chip.writes, writes);
  EXPECT_EQ(music::playerStatusOf(run.player)[0], 0);
}

// Where AdPlug reads outside its pattern table, our player goes on as the
// list means: an end marker onto a jump follows the jump on the same tick; a
// jump onto an end marker or another jump is the end of the list.
struct OrderCase {
  const char* name;
  std::vector<std::uint8_t> orders;
  std::vector<int> patterns;  // pattern of each row played, 2 rows a pattern
  // The case as test listings and failures show it: its name, never its bytes.
  friend void PrintTo(const OrderCase& c, std::ostream* out) { *out << c.name; }
};

class OrderDeviationTest : public ::testing::TestWithParam<OrderCase> {};

TEST_P(OrderDeviationTest, PlaysThePatternsTheListMeans) {
  ModuleBuilder m(4);
  m.orders({});
  for (std::size_t i = 0; i < GetParam().orders.size(); ++i) m.order(static_cast<int>(i), GetParam().orders[i]);
  for (int p = 0; p < 4; ++p) m.cell(p, 0, p, note(4, p)).cell(p, 1, 8, 0, 0x01);
  CoreRun run(m.bytes());
  std::vector<int> played;
  while (played.size() < GetParam().patterns.size() && run.player.ticksPlayed < 100) {
    const std::uint16_t rows = run.player.rowsPlayed;
    run.tick();
    if (run.player.rowsPlayed != rows) played.push_back(run.player.playedPattern);
  }
  EXPECT_EQ(played, GetParam().patterns);
}

INSTANTIATE_TEST_SUITE_P(Orders, OrderDeviationTest,
                         ::testing::Values(OrderCase{"end_onto_jump", {0x82, 0, 1, 2, 0xFF}, {1, 1, 2, 2, 1, 1, 2, 2}},
                                           OrderCase{"jump_onto_end", {2, 0x83, 1, 0xFF}, {2, 2, 2, 2, 2, 2}},
                                           OrderCase{"jump_onto_jump", {3, 0x82, 0x80, 1}, {3, 3, 3, 3}},
                                           OrderCase{"end_onto_jump_onto_end", {0x83, 2, 1, 0xB5}, {}},
                                           OrderCase{"list_starting_with_end", {0xFF, 0, 1}, {}},
                                           OrderCase{"jumps_in_a_circle", {0x81, 0x80}, {}}),
                         [](const auto& test_case) { return std::string(test_case.param.name); });

TEST(OrderListTest, AListThatLeadsNowhereWritesNothingAfterTheStart) {
  ModuleBuilder m(1);
  m.orders({0xFF}).cell(0, 0, 0, note(4, 0));
  CoreRun run(m.bytes());
  const int writes = run.chip.writes;
  run.tick(500);
  EXPECT_EQ(run.chip.writes, writes);
  EXPECT_EQ(run.player.rowsPlayed, 0);
}

TEST(InstrumentTest, InstrumentNumbersAbove127AreIgnored) {
  ModuleBuilder m(1);
  m.cell(0, 0, 2, kInstrumentCell, 128).cell(0, 0, 3, kInstrumentCell, 255).cell(0, 0, 4, kInstrumentCell, 127);
  CoreRun run(m.bytes());
  const int writes = run.chip.writes;
  run.tick();
  EXPECT_EQ(run.chip.writes - writes, 12);  // instrument 127 on channel 4 only
  EXPECT_EQ(run.chip.log[static_cast<std::size_t>(writes)], (std::pair<int, int>{pc::kOplKeyBlock + 4, 0}));
  EXPECT_EQ(run.player.channels[2].instrument, 2);
  EXPECT_EQ(run.player.channels[3].instrument, 3);
}

TEST(PatternCountTest, AllFiftyPatternsOfAFullFilePlay) {
  ModuleBuilder m(50, 1);
  for (int p = 0; p < 50; ++p) m.cell(p, 0, p % 9, note(p % 8, p % 12), 0x01);
  CoreRun run(m.bytes());
  ASSERT_TRUE(run.started);
  EXPECT_EQ(run.player.patternCount, 50);
  int notes = 0;
  for (int t = 0; t < 100; ++t) {
    run.tick();
    notes += static_cast<int>(std::count(run.player.triggers.begin(), run.player.triggers.end(), 255));
  }
  EXPECT_EQ(notes, 50);
  EXPECT_EQ(run.player.playedPattern, 49);
}

TEST(ModuleCheckTest, SizesOutsideTheFormatAreRefusedWithoutTouchingTheChip) {
  for (std::size_t size : {std::size_t{0}, std::size_t{1587}, music::kMinModuleSize - 1, music::kMaxModuleSize + 1}) {
    const std::vector<std::uint8_t> bytes(size, 0);
    EXPECT_FALSE(music::moduleProblem(bytes).empty()) << size;
    CoreRun run(bytes);
    EXPECT_FALSE(run.started);
    EXPECT_EQ(run.chip.writes, 0);
    run.tick(10);
    EXPECT_EQ(run.chip.writes, 0);
  }
  for (std::size_t size : {music::kMinModuleSize, music::kMaxModuleSize, std::size_t{18877}}) {
    EXPECT_TRUE(music::moduleProblem(std::vector<std::uint8_t>(size, 0)).empty()) << size;
  }
}

// Damaged modules: random bytes of every size the format allows, and valid
// modules with random order lists and instrument cells. The sanitizers
// watch every read; the core must also never play a pattern the file lacks.
TEST(DamagedModuleTest, RandomBytesPlaySafely) {
  std::mt19937 random(5);
  for (int round = 0; round < 60; ++round) {
    const std::size_t size = music::kMinModuleSize + random() % (music::kMaxModuleSize - music::kMinModuleSize + 1);
    std::vector<std::uint8_t> bytes(size);
    for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
    // Often an order list of raw entries of every kind, with jumps.
    if (round % 2 == 0) {
      for (int i = 0; i < 51; ++i)
        bytes[music::kOrderListOffset + static_cast<std::size_t>(i)] =
            static_cast<std::uint8_t>(random() % 4 == 0 ? 0x80 | (random() % 60) : random() % 60);
    }
    CoreRun run(bytes);
    ASSERT_TRUE(run.started);
    for (int t = 0; t < 2000; ++t) {
      run.tick();
      ASSERT_LT(run.player.playedPattern, std::max(1, run.player.patternCount));
      ASSERT_LE(run.player.orderPosition, music::kLastOrderPosition);
      ASSERT_LT(run.player.row, music::kRowsPerPattern);
    }
  }
}

TEST(DamagedModuleTest, ATruncatedTuneStillPlaysItsWholePatterns) {
  ModuleBuilder m(3);
  for (int p = 0; p < 3; ++p) m.cell(p, 0, 0, note(4, p)).cell(p, 0, 1, kInstrumentCell, 200);
  std::vector<std::uint8_t> bytes = m.bytes();
  bytes.resize(music::kPatternsOffset + music::kPatternSize + 700);  // one whole pattern and part of one
  CoreRun run(bytes);
  ASSERT_TRUE(run.started);
  EXPECT_EQ(run.player.patternCount, 1);
  EXPECT_EQ(run.player.orders[0], 0);
  EXPECT_EQ(run.player.orders[1], music::kOrderEnd);
  run.tick(1000);
  EXPECT_EQ(run.player.playedPattern, 0);
  EXPECT_GT(run.player.loopsPlayed, 5);
}

}  // namespace
}  // namespace music_test
