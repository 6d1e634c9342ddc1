// Our player against AdPlug's, register write for register write and
// register image for register image, tick by tick.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "adplug_oracle.h"
#include "module_builder.h"
#include "tools/zuv_music/music_trace.h"

namespace music_test {
namespace {

void expectSameAsAdplug(const std::vector<std::uint8_t>& module, int ticks) {
  const OracleTrace adplug = runAdplug(module, ticks);
  EXPECT_TRUE(sameTrace(tools::zuv_music::traceWrites(module, ticks), adplug.writes));
  EXPECT_TRUE(sameTrace(tools::zuv_music::traceRegisters(module, ticks), adplug.registers));
}

struct OracleCase {
  std::string name;
  std::function<ModuleBuilder()> build;
  int ticks = 400;
  // The case as test listings and failures show it: its name, never its bytes.
  friend void PrintTo(const OracleCase& c, std::ostream* out) { *out << c.name; }
};

// Notes over every octave and semitone with the nine instruments' fine tunes,
// no-note cells, pauses (7Fh and notes past the eighth octave), and a slower
// and faster speed.
ModuleBuilder notesAndPauses() {
  ModuleBuilder m(2);
  for (int row = 0; row < 64; ++row) {
    for (int c = 0; c < 9; ++c) {
      if ((row + c) % 3 == 0) m.cell(0, row, c, note((row + c) % 8, (row * 5 + c) % 12));
      if ((row + c) % 7 == 1) m.cell(0, row, c, kPause);
      if ((row + c) % 11 == 2) m.cell(0, row, c, static_cast<std::uint8_t>(97 + (row + c) % 30));
    }
  }
  m.cell(1, 0, 0, note(4, 0), 0xF0).cell(1, 1, 1, note(4, 2)).cell(1, 2, 2, note(3, 0), 0xF5);
  m.cell(1, 10, 3, note(2, 0), 0xFF).cell(1, 11, 4, note(2, 4), 0xF1);
  return m;
}

// Instrument cells: every channel changes instrument, including to ones with
// the other key-scale bit order, with no-note cells and notes after them.
ModuleBuilder instrumentChanges() {
  ModuleBuilder m(1);
  m.instrument(20, {0x01, 0x02, 0xC5, 0x46, 0x77, 0x88, 0x99, 0xAA, 0x0B, 0x03, 0x02, 0xF0});
  m.instrument(127, {0x11, 0x12, 0x85, 0x7F, 0xF7, 0xF8, 0x19, 0x1A, 0x0E, 0x01, 0x00, 0x50});
  for (int c = 0; c < 9; ++c) {
    m.cell(0, 0, c, note(4, c));
    m.cell(0, 2, c, static_cast<std::uint8_t>(kInstrumentCell | c), (c % 2) ? 20 : 127);
    m.cell(0, 3, c, 0, 0x10);  // slide without a note after the change
    m.cell(0, 4, c, note(3, c), 0xC8);
    m.cell(0, 6, c, 0xFF, static_cast<std::uint8_t>(8 - c));  // any note byte with bit 7
  }
  return m;
}

ModuleBuilder patternBreaks() {
  ModuleBuilder m(3);
  m.orders({0, 1, 2, 1, 0});
  m.cell(0, 0, 0, note(4, 0)).cell(0, 3, 5, note(4, 7), 0x01);
  m.cell(1, 0, 1, note(3, 0), 0x01).cell(1, 0, 2, note(3, 4));  // break on row 0, rest of the row plays
  m.cell(2, 63, 8, note(5, 0), 0x01);                           // break on the last row moves once
  m.cell(2, 1, 0, 0, 0x01).cell(2, 1, 4, 0, 0xD3);              // break and jump in one row
  return m;
}

ModuleBuilder fadeIns() {
  ModuleBuilder m(2);
  m.cell(0, 0, 0, note(4, 0)).cell(0, 0, 3, note(4, 4), 0x03).cell(0, 0, 5, note(4, 7));
  for (int row = 1; row < 40; row += 3) m.cell(0, row, row % 9, note(3, row % 12), row % 2 ? 0xC5 : 0);
  m.cell(0, 50, 1, note(5, 0), 0x03);  // restarts the count
  m.cell(1, 5, 2, 0x80, 4);            // instrument cell during the fade
  m.cell(1, 6, 2, 0, 0x12);
  return m;
}

ModuleBuilder sixVoice() {
  ModuleBuilder m(2);
  m.cell(0, 0, 0, note(4, 0), 0x05);
  for (int row = 1; row < 64; ++row) {
    const int c = 6 + row % 3;
    m.cell(0, row, c, row % 5 == 4 ? kPause : note(row % 6 + 1, row % 12), row % 4 == 0 ? 0x13 : 0);
    if (row % 8 == 0) m.cell(0, row, row % 6, note(3, row % 12));
  }
  m.cell(1, 0, 0, 0, 0x06);
  for (int row = 1; row < 20; ++row) m.cell(1, row, 6 + row % 3, note(4, row % 12));
  m.cell(1, 30, 8, note(4, 1), 0x05).cell(1, 31, 7, note(2, 3), 0x06).cell(1, 32, 7, note(2, 5));
  return m;
}

// Slides up and down, with and without a note, far enough that the slide
// passes 127 and below -128 and the F-number wraps and spills over bit 9.
ModuleBuilder slides() {
  ModuleBuilder m(3);
  m.orders({0, 1, 2});
  for (int c = 0; c < 9; ++c) m.cell(0, 0, c, note(c % 8, 11 - c));
  for (int row = 1; row < 64; ++row) {
    for (int c = 0; c < 9; ++c) {
      const auto x = static_cast<std::uint8_t>((row + c) % 16);
      m.cell(0, row, c, 0, c < 5 ? static_cast<std::uint8_t>(0x10 | x) : static_cast<std::uint8_t>(0x20 | x));
    }
  }
  for (int row = 0; row < 64; ++row) {
    for (int c = 0; c < 9; ++c) {
      const bool with_note = row % 9 == c;
      const auto effect = static_cast<std::uint8_t>(((row / 8) % 2 ? 0x20 : 0x10) | 0x0F);
      m.cell(1, row, c, with_note ? note(4, c) : 0, effect);
    }
  }
  // A low note slid down past F-number 0, a high one up past 1023.
  m.cell(2, 0, 0, note(0, 0)).cell(2, 0, 1, note(7, 11), 0x1F);
  for (int row = 1; row < 64; ++row) m.cell(2, row, 0, 0, 0x2F).cell(2, row, 1, 0, 0x1F);
  m.cell(2, 40, 0, note(2, 2), 0x21);  // a note after the slides: slide restarts at -1
  return m;
}

ModuleBuilder feedbackAndLevels() {
  ModuleBuilder m(1);
  for (int row = 0; row < 64; ++row) {
    const int c = row % 9;
    const auto x = static_cast<std::uint8_t>(row % 16);
    const std::uint8_t effects[] = {0x60, 0xA0, 0xB0, 0xC0};
    m.cell(0, row, c, row % 2 ? note(4, c) : 0, static_cast<std::uint8_t>(effects[(row / 9) % 4] | x));
  }
  return m;
}

ModuleBuilder positionJumps() {
  ModuleBuilder m(4);
  m.orders({0, 1, 2, 3, 2, 1, 0, 3});
  m.cell(0, 2, 0, note(4, 0), 0xD3);  // to position 4: pattern 2
  m.cell(2, 1, 1, note(4, 4), 0xD0);  // to position 1
  m.cell(1, 4, 2, note(4, 7), 0xD6);  // to position 7: pattern 3
  m.cell(3, 3, 3, note(3, 0), 0xD5);  // to 6: pattern 0 again
  return m;
}

ModuleBuilder speeds() {
  ModuleBuilder m(1);
  const std::uint8_t speed[] = {0xF0, 0xF5, 0xFF, 0xF1, 0xF2, 0xF0, 0xF7};
  for (int row = 0; row < 64; ++row) {
    m.cell(0, row, row % 9, note(4, row % 12), (row % 6 == 0) ? speed[(row / 6) % 7] : 0);
  }
  return m;
}

// Jump entries, followed on the tick that reaches them; jump targets must
// name patterns the file holds as well, or the entry becomes an end marker.
ModuleBuilder jumpEntries() {
  ModuleBuilder m(8);
  m.orders({0, 0x83, 7, 2, 0x86, 7, 1, 0x85, 3});
  for (int p = 0; p < 8; ++p) m.cell(p, 0, p, note(4, p)).cell(p, 1, 8, 0, 0x01);
  m.cell(1, 0, 4, 0, 0xD6);  // onto the jump at position 7: to 5, pattern 7
  return m;
}

// Patterns 0 and 1, then `marker`: an end marker, or an entry that becomes
// one (past 31h, or naming a pattern the file does not hold).
ModuleBuilder endingWith(std::uint8_t marker) {
  ModuleBuilder m(3);
  m.orders({0, 1, marker, 2});
  for (int p = 0; p < 3; ++p) m.cell(p, 0, p, note(4, p)).cell(p, 3, 0, 0, 0x01);
  m.cell(1, 1, 5, 0, 0xF0);  // speed carries over the restart
  return m;
}

ModuleBuilder jumpEntryOfMissingPattern() {
  ModuleBuilder m(2);
  m.orders({0, 1, 0x85, 0, 0, 1});  // 85h names pattern 5: an end marker
  m.cell(0, 0, 0, note(4, 0)).cell(0, 1, 0, 0, 0x01).cell(1, 0, 1, note(4, 5)).cell(1, 1, 0, 0, 0x01);
  return m;
}

ModuleBuilder orderPositionWraps() {
  ModuleBuilder m(2);
  for (int p = 0; p < 51; ++p) m.order(p, static_cast<std::uint8_t>(p % 2));
  m.cell(0, 0, 0, note(4, 0), 0x01).cell(1, 0, 1, note(4, 2), 0x01);
  m.cell(0, 0, 1, 0, 0xF0);
  return m;
}

ModuleBuilder trailingBytes() {
  ModuleBuilder m(2, 10);
  m.cell(0, 0, 0, note(4, 0)).cell(1, 63, 8, note(4, 1));
  std::fill(m.bytes().end() - 10, m.bytes().end(), std::uint8_t{0x99});
  return m;
}

// AdPlug 2.3.3 loads the data of the first 25 patterns only (and plays the
// others as whatever its pattern table held), so it is the oracle for
// modules of up to 25 patterns; larger ones are tested on their own.
ModuleBuilder twentyFivePatterns() {
  ModuleBuilder m(25, 1);
  for (int p = 0; p < 25; ++p) m.cell(p, 0, p % 9, note(p % 8, p % 12), 0x01);
  return m;
}

std::vector<OracleCase> oracleCases() {
  std::vector<OracleCase> cases = {
      {"notes_and_pauses", notesAndPauses},
      {"instrument_changes", instrumentChanges},
      {"pattern_breaks", patternBreaks},
      {"fade_ins", fadeIns, 700},
      {"six_voice", sixVoice},
      {"slides", slides, 500},
      {"feedback_and_levels", feedbackAndLevels},
      {"position_jumps", positionJumps},
      {"speeds", speeds, 600},
      {"jump_entries", jumpEntries},
      {"jump_entry_of_missing_pattern", jumpEntryOfMissingPattern},
      {"order_position_wraps", orderPositionWraps, 250},
      {"trailing_bytes", trailingBytes, 300},
      {"twenty_five_patterns", twentyFivePatterns, 150},
  };
  for (int marker : {0xB2, 0xC7, 0xFE, 0xFF, 0x32, 0x03, 0x45}) {
    char name[32];
    std::snprintf(name, sizeof name, "orders_ending_with_%02x", marker);
    cases.push_back({name, [marker] { return endingWith(static_cast<std::uint8_t>(marker)); }, 120});
  }
  return cases;
}

class OracleTest : public ::testing::TestWithParam<OracleCase> {};

TEST_P(OracleTest, WritesAndRegistersMatchAdplugTickByTick) {
  expectSameAsAdplug(GetParam().build().bytes(), GetParam().ticks);
}

INSTANTIATE_TEST_SUITE_P(Modules, OracleTest, ::testing::ValuesIn(oracleCases()),
                         [](const auto& test_case) { return test_case.param.name; });

// Random valid modules: every cell random, instrument numbers within the
// table, and every order entry a pattern so that any jump lands on one.
TEST(OracleRandomTest, RandomModulesMatchAdplug) {
  std::mt19937 random(1995);
  for (int round = 0; round < 12; ++round) {
    const int patterns = 1 + static_cast<int>(random() % 4);
    ModuleBuilder m(patterns);
    for (std::size_t i = 0; i < 128 * 12; ++i) m.bytes()[i] = static_cast<std::uint8_t>(random());
    for (int p = 0; p < 51; ++p) m.order(p, static_cast<std::uint8_t>(random() % static_cast<unsigned>(patterns)));
    for (int p = 0; p < patterns; ++p) {
      for (int row = 0; row < 64; ++row) {
        for (int c = 0; c < 9; ++c) {
          if (random() % 3 != 0) continue;
          auto note_byte = static_cast<std::uint8_t>(random());
          auto effect = static_cast<std::uint8_t>(random());
          if (note_byte & 0x80) effect &= 0x7F;
          m.cell(p, row, c, note_byte, effect);
        }
      }
    }
    SCOPED_TRACE("round " + std::to_string(round));
    expectSameAsAdplug(m.bytes(), 600);
  }
}

}  // namespace
}  // namespace music_test
