// The tune as the program holds it: the module's shape, and how the
// reference player walks through it.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <tuple>

#include "hsc_oracle.h"
#include "music/music_module.h"
#include "pc/opl2_ports.h"
#include "tune_compiler.h"

namespace {

using tune::ModuleBytes;

// Order list entries in use; the entries after them must hold the end mark. The loop test derives
// its tick numbers from this, so a longer or shorter tune needs it changed.
constexpr int kTunePositions = 16;
constexpr int kTicksPerRow = 2;  // the player's starting speed; the tune keeps it
constexpr int kTicksPerPosition = tune::kRowsPerPattern * kTicksPerRow;

struct Cell {
  std::uint8_t note;
  std::uint8_t effect;
};

// Pattern, row and channel count from 0 and must be in range, since they go straight into the
// offset.
Cell cellAt(const ModuleBytes& module, int pattern, int row, int channel) {
  const std::size_t at = static_cast<std::size_t>(tune::kPatternOffset + pattern * tune::kPatternBytes +
                                                  row * tune::kRowBytes + channel * tune::kCellBytes);
  return {module[at], module[at + 1]};
}

// An undefined instrument is recognised by a record of nothing but zero bytes; one nonzero byte is
// enough to count as defined.
bool instrumentDefined(const ModuleBytes& module, int instrument) {
  for (int b = 0; b < tune::kInstrumentBytes; ++b) {
    if (module[static_cast<std::size_t>(instrument * tune::kInstrumentBytes + b)] != 0) return true;
  }
  return false;
}

// Returns the raw byte, which past the tune's last position is the end mark and no pattern number.
int orderEntry(const ModuleBytes& module, int position) {
  return module[static_cast<std::size_t>(tune::kOrderListOffset + position)];
}

// Eight octaves of twelve notes, C-0 = 1 to B-7 = 96. This leaves out 0 (no note), the pause and
// the instrument change.
bool isPlayedNote(std::uint8_t note) { return note >= 1 && note <= 96; }

// Compiles the source file again and compares it with the bytes built into the program, so a
// change to one without the other fails here.
TEST(TheTune, ProgramDataIsTheCompiledSource) {
  std::ifstream in(ZUV_TUNE_SOURCE, std::ios::binary);
  ASSERT_TRUE(in) << ZUV_TUNE_SOURCE;
  std::ostringstream source;
  source << in.rdbuf();
  EXPECT_TRUE(tune::compileTune(source.str(), ZUV_TUNE_SOURCE) == music::kMusicModule);
}

TEST(TheTune, OrderListPlaysSixteenPositionsThenEnds) {
  const ModuleBytes& module = music::kMusicModule;
  std::set<int> played;
  for (int p = 0; p < kTunePositions; ++p) {
    EXPECT_LT(orderEntry(module, p), tune::kPatternCount) << "position " << p;
    played.insert(orderEntry(module, p));
  }
  // The entries are all below kPatternCount, so having that many different ones means no pattern
  // is left out.
  EXPECT_EQ(played.size(), static_cast<std::size_t>(tune::kPatternCount)) << "every pattern plays";
  for (int p = kTunePositions; p < tune::kOrderListBytes; ++p) {
    EXPECT_EQ(orderEntry(module, p), tune::kOrderEnd) << "position " << p;
  }
}

TEST(TheTune, EndsWithTenZeroBytes) {
  const ModuleBytes& module = music::kMusicModule;
  for (std::size_t i = module.size() - tune::kTrailingZeroBytes; i < module.size(); ++i) {
    EXPECT_EQ(module[i], 0) << "byte " << i;
  }
}

// Walks the tune in playing order, following each channel's instrument from
// its starting one through the instrument changes.
TEST(TheTune, EveryChannelPlaysAndEveryInstrumentItUsesIsDefined) {
  const ModuleBytes& module = music::kMusicModule;
  std::array<int, tune::kChannelCount> instrument{};
  std::array<int, tune::kChannelCount> notesPlayed{};
  // Channel c starts with instrument c. A change stays in force across rows and positions, which
  // is why the walk follows the order list and not the pattern numbers.
  for (int c = 0; c < tune::kChannelCount; ++c) instrument[c] = c;
  for (int p = 0; p < kTunePositions; ++p) {
    const int pattern = orderEntry(module, p);
    for (int r = 0; r < tune::kRowsPerPattern; ++r) {
      for (int c = 0; c < tune::kChannelCount; ++c) {
        const Cell cell = cellAt(module, pattern, r, c);
        SCOPED_TRACE("pattern " + std::to_string(pattern) + " row " + std::to_string(r) + " channel " +
                     std::to_string(c + 1));
        if (cell.note == tune::kNoteLoadInstrument) {
          // Asserted, since the number is used below as an index into the module.
          ASSERT_LT(cell.effect, tune::kInstrumentCount);
          instrument[c] = cell.effect;
        } else if (isPlayedNote(cell.note)) {
          ASSERT_TRUE(instrumentDefined(module, instrument[c])) << "instrument " << instrument[c];
          // A carrier with attack rate 0 never sounds.
          const std::uint8_t carrierAttackDecay =
              module[static_cast<std::size_t>(instrument[c] * tune::kInstrumentBytes + 4)];
          EXPECT_NE(carrierAttackDecay >> 4, 0);
          ++notesPlayed[c];
        } else {
          EXPECT_TRUE(cell.note == tune::kNoteNone || cell.note == tune::kNotePause) << "note byte " << int{cell.note};
        }
      }
    }
  }
  for (int c = 0; c < tune::kChannelCount; ++c) {
    EXPECT_GT(notesPlayed[c], 0) << "channel " << c + 1 << " is silent";
  }
}

// Key-on writes of one tick: channel, F-number low byte and B0h value.
std::set<std::tuple<int, int, int>> keyOns(const std::vector<tune_test::RegisterWrite>& writes) {
  std::set<std::tuple<int, int, int>> notes;
  // Each tick starts from zeros, so a key-on pairs with the low byte written before it in the same
  // tick.
  std::array<int, tune::kChannelCount> frequencyLow{};
  for (const tune_test::RegisterWrite& write : writes) {
    const int frequency_channel = write.reg - pc::kOplFrequencyLow;
    const int key_channel = write.reg - pc::kOplKeyBlock;
    if (frequency_channel >= 0 && frequency_channel < pc::kOplChannels) {
      frequencyLow[static_cast<std::size_t>(frequency_channel)] = write.value;
    }
    // Writes with the key bit clear are releases and are left out. The value kept also holds the
    // octave block and the high F-number bits, so the three numbers together fix the pitch.
    if (key_channel >= 0 && key_channel < pc::kOplChannels && (write.value & pc::kOplKeyOn) != 0) {
      notes.insert({key_channel, frequencyLow[static_cast<std::size_t>(key_channel)], write.value});
    }
  }
  return notes;
}

// The reference player takes each position for 64 rows and, after the last,
// starts the first again one row later, playing the notes it started with.
TEST(TheTune, LoopsBackToTheFirstPositionWithoutAGap) {
  // 16 x 128 = 2048 ticks make one pass; one more position is played to see the restart.
  constexpr int kLoopTicks = kTunePositions * kTicksPerPosition;
  const std::vector<tune_test::OracleTick> ticks =
      tune_test::playWithReference(music::kMusicModule, kLoopTicks + kTicksPerPosition);
  // The position moves on in the tick that plays a pattern's last row.
  const int lastRowTick = kTicksPerPosition - kTicksPerRow;
  // The last position is left out because its move comes later: tick 2047 is still off position 0,
  // and tick 2048 is the first back on it.
  for (int p = 0; p < kTunePositions - 1; ++p) {
    EXPECT_EQ(ticks[static_cast<std::size_t>(p * kTicksPerPosition + lastRowTick - 1)].orderPosition,
              static_cast<unsigned>(p));
    EXPECT_EQ(ticks[static_cast<std::size_t>(p * kTicksPerPosition + lastRowTick)].orderPosition,
              static_cast<unsigned>(p + 1));
  }
  EXPECT_NE(ticks[kLoopTicks - 1].orderPosition, 0u);
  EXPECT_EQ(ticks[kLoopTicks].orderPosition, 0u);
  const auto firstNotes = keyOns(ticks[0].writes);
  // Without this, two empty sets would pass the comparison below.
  EXPECT_FALSE(firstNotes.empty());
  EXPECT_EQ(keyOns(ticks[kLoopTicks].writes), firstNotes);
  EXPECT_TRUE(keyOns(ticks[kLoopTicks - 1].writes).empty()) << "a tick between two rows";
}

}  // namespace
