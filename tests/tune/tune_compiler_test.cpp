// The tune compiler: faults reported at their place, and each named field and
// cell landing in its byte of the module.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hsc_oracle.h"
#include "pc/opl2_ports.h"
#include "tune_compiler.h"
#include "tune_test_sources.h"

namespace {

using tune_test::emptyRow;
using tune_test::joinLines;
using tune_test::patternHeaderLine;
using tune_test::rowLine;
using tune_test::rowWithCell;
using tune_test::validSourceLines;

// Every fault message starts with the name passed here, so ReportsFaultsAtTheirPlace, which looks
// for "test.tune:", must change along with it.
tune::ModuleBytes compile(const std::vector<std::string>& lines) {
  return tune::compileTune(joinLines(lines), "test.tune");
}

// Replaces line `line`, counted from 1 as the compiler reports it. The number of lines stays the
// same, so the places given by rowLine and patternHeaderLine still hold. An empty text leaves a
// blank line, which is how a test drops a row or an operator line without moving what follows.
std::vector<std::string> withLine(int line, const std::string& text) {
  std::vector<std::string> lines = validSourceLines();
  lines[static_cast<std::size_t>(line - 1)] = text;
  return lines;
}

// The source with instrument n's three lines turned into comments.
std::vector<std::string> withoutInstrument(int n) {
  std::vector<std::string> lines = validSourceLines();
  for (int i = 0; i < 3; ++i) lines[static_cast<std::size_t>(3 * n + i)].insert(0, ";");
  return lines;
}

// A full row is 4 + 9 x 9 = 85 characters and a cell with its bar takes 9, so 76 remain. The fault
// is expected at column 77, just past the end.
std::string eightCellRow() {
  const std::string row = emptyRow(0);
  return row.substr(0, row.size() - 9);  // drops the last " --- .. |"
}

// One faulty source and the place where the compiler must stop. Line and column count from 1. Only
// a part of the message is compared, so its wording can change around that part.
struct FaultCase {
  const char* what;
  std::vector<std::string> source;
  int line;
  int column;
  const char* messagePart;
};

// The base source must compile, since the other tests here change it a line or a cell at a time.
// Its single "order 00" must give entry 0 followed directly by the end mark.
TEST(TuneCompiler, AcceptsTheValidSource) {
  const tune::ModuleBytes module = compile(validSourceLines());
  EXPECT_EQ(module[tune::kOrderListOffset], 0x00);
  EXPECT_EQ(module[tune::kOrderListOffset + 1], tune::kOrderEnd);
}

// A wrong value is reported at the value, a wrong or repeated name at the name, and something
// missing from a line just past that line's end. In "  carrier mult=1 level=0 attack=16" the word
// attack starts at column 26 and its value at 33, so the range fault is at 33 while the misspelt
// "atack" is at 26.
TEST(TuneCompiler, ReportsFaultsAtTheirPlace) {
  const int row0 = rowLine(0, 0);
  const std::vector<FaultCase> cases = {
      {"unknown note name", withLine(row0, rowWithCell(0, 2, "H-4", "..")), row0, 24, "expected a note"},
      {"octave above 7", withLine(row0, rowWithCell(0, 0, "C-8", "..")), row0, 6, "octave 8"},
      {"effect not hex", withLine(row0, rowWithCell(0, 8, "C-4", "G1")), row0, 82, "expected an effect"},
      {"undefined instrument", withLine(row0, rowWithCell(0, 1, "ins", "7E")), row0, 19,
       "instrument 7E is not defined"},
      {"instrument number too big", withLine(row0, rowWithCell(0, 1, "ins", "80")), row0, 19, "00..7F"},
      {"row out of order", withLine(row0 + 1, emptyRow(2)), row0 + 1, 1, "row 01 expected"},
      {"row with eight cells", withLine(row0, eightCellRow()), row0, static_cast<int>(eightCellRow().size()) + 1,
       "has 8 channel cells"},
      {"pattern one row short", withLine(rowLine(0, 63), ""), patternHeaderLine(0), 9, "has 63 rows"},
      {"pattern defined twice", withLine(patternHeaderLine(1), "pattern 00"), patternHeaderLine(1), 9, "defined twice"},
      {"attack out of range", withLine(2, "  carrier mult=1 level=0 attack=16 decay=0 sustain=0 release=0"), 2, 33,
       "'attack' takes a whole number 0..15"},
      {"misspelt field", withLine(2, "  carrier mult=1 level=0 atack=15 decay=0 sustain=0 release=0"), 2, 26,
       "unknown operator field 'atack'"},
      {"required field missing", withLine(2, "  carrier mult=1 level=0 attack=15 decay=0 sustain=0"), 2, 53,
       "lacks release="},
      {"field given twice", withLine(2, "  carrier mult=1 level=0 attack=15 decay=0 sustain=0 release=0 level=3"), 2,
       64, "'level' is given twice"},
      {"key-scale level not a chip value",
       withLine(2, "  carrier mult=1 level=0 attack=15 decay=0 sustain=0 release=0 ksl=2"), 2, 68,
       "'ksl' is 0, 1.5, 3 or 6"},
      {"unknown connection", withLine(1, "instrument 00 feedback=0 connection=serial"), 1, 37,
       "'connection' is fm or additive"},
      {"feedback out of range", withLine(1, "instrument 00 feedback=8 connection=fm"), 1, 24,
       "'feedback' takes a whole number 0..7"},
      {"modulator line missing", withLine(3, ""), 1, 12, "lacks its modulator line"},
      {"starting instrument missing", withoutInstrument(5), 1003, 1, "instrument 05 is not defined"},
      {"order names a pattern the module cannot hold", withLine(tune_test::kOrderLine, "order 00 0F"),
       tune_test::kOrderLine, 10, "order entries are pattern numbers 00..0E"},
      {"unknown statement", withLine(tune_test::kOrderLine, "tempo 3"), tune_test::kOrderLine, 1,
       "expected 'instrument', 'pattern', 'order'"},
      {"row outside a pattern", withLine(tune_test::kOrderLine, emptyRow(0)), tune_test::kOrderLine, 1,
       "outside a pattern"},
  };
  for (const FaultCase& fault : cases) {
    SCOPED_TRACE(fault.what);
    try {
      compile(fault.source);
      // Reached only when compile returns normally. The failure is recorded without leaving the
      // loop, so the remaining cases still run.
      ADD_FAILURE() << "compiled without a fault";
    } catch (const tune::SourceError& error) {
      EXPECT_EQ(error.line(), fault.line);
      EXPECT_EQ(error.column(), fault.column);
      EXPECT_NE(error.message().find(fault.messagePart), std::string::npos) << error.message();
      const std::string place = "test.tune:" + std::to_string(fault.line) + ":" + std::to_string(fault.column) + ": ";
      // rfind with start 0 can match only at the very beginning, so this checks that what() starts
      // with the place, for example "test.tune:30:24: ".
      EXPECT_EQ(std::string(error.what()).rfind(place, 0), 0u) << error.what();
    }
  }
}

// Each case changes one field of instrument 00 (lines 1-3) and names the one
// byte of the module that must change, and to what.
struct FieldCase {
  // `byte` is an offset into the whole module. Instrument 00's record begins at offset 0, so it is
  // also the offset within the record. `value` is the complete byte, including the neighbouring
  // fields that share it.
  const char* what;
  int line;
  std::string text;
  int byte;
  std::uint8_t value;
};

// Several fields share a byte, so the expected values include what the unchanged fields put there.
// Attack 12 with decay 0 gives C0h, and decay 3 with attack 15 gives F3h. Tremolo adds 80h to
// mult=1 and gives 81h. Feedback sits above the connection bit, so 5 becomes 0Ah.
TEST(TuneCompiler, EachNamedFieldLandsInItsByte) {
  // These repeat the operator lines of validSourceLines, so that adding one word changes one
  // field. If the base lines change there, these and the written-out cases below must follow, or
  // other bytes will differ from `base`.
  const std::string car = "  carrier mult=1 level=0 attack=15 decay=0 sustain=0 release=0";
  const std::string mod = "  modulator mult=1 level=63 attack=15 decay=0 sustain=0 release=0";
  const std::vector<FieldCase> cases = {
      {"carrier attack", 2, "  carrier mult=1 level=0 attack=12 decay=0 sustain=0 release=0", 4, 0xC0},
      {"carrier decay", 2, "  carrier mult=1 level=0 attack=15 decay=3 sustain=0 release=0", 4, 0xF3},
      {"modulator attack", 3, "  modulator mult=1 level=63 attack=4 decay=0 sustain=0 release=0", 5, 0x40},
      {"carrier sustain", 2, "  carrier mult=1 level=0 attack=15 decay=0 sustain=7 release=0", 6, 0x70},
      {"modulator release", 3, "  modulator mult=1 level=63 attack=15 decay=0 sustain=0 release=13", 7, 0x0D},
      {"carrier multiplier", 2, "  carrier mult=5 level=0 attack=15 decay=0 sustain=0 release=0", 0, 0x05},
      {"carrier tremolo", 2, car + " tremolo", 0, 0x81},
      {"carrier vibrato", 2, car + " vibrato", 0, 0x41},
      {"carrier sustained", 2, car + " sustained", 0, 0x21},
      {"carrier key-scale rate", 2, car + " ksr", 0, 0x11},
      {"modulator multiplier", 3, "  modulator mult=14 level=63 attack=15 decay=0 sustain=0 release=0", 1, 0x0E},
      {"carrier total level", 2, "  carrier mult=1 level=33 attack=15 decay=0 sustain=0 release=0", 2, 0x21},
      {"carrier key-scale 1.5 dB", 2, car + " ksl=1.5", 2, 0x80},
      {"carrier key-scale 3 dB, stored swapped", 2, car + " ksl=3", 2, 0xC0},
      {"carrier key-scale 6 dB, stored swapped", 2, car + " ksl=6", 2, 0x40},
      {"modulator total level", 3, "  modulator mult=1 level=17 attack=15 decay=0 sustain=0 release=0", 3, 0x11},
      {"feedback", 1, "instrument 00 feedback=5 connection=fm", 8, 0x0A},
      {"additive connection", 1, "instrument 00 feedback=0 connection=additive", 8, 0x01},
      {"carrier waveform", 2, car + " wave=2", 9, 0x02},
      {"modulator waveform", 3, mod + " wave=3", 10, 0x03},
      {"fine tune, high nibble", 1, "instrument 00 feedback=0 connection=fm finetune=9", 11, 0x90},
  };
  const tune::ModuleBytes base = compile(validSourceLines());
  for (const FieldCase& field : cases) {
    SCOPED_TRACE(field.what);
    const tune::ModuleBytes changed = compile(withLine(field.line, field.text));
    // Goes through the whole module, so a field that also spills into another instrument, the
    // order list or a pattern is caught.
    for (std::size_t i = 0; i < changed.size(); ++i) {
      if (static_cast<int>(i) == field.byte) {
        EXPECT_EQ(changed[i], field.value) << "byte " << i;
      } else if (changed[i] != base[i]) {
        ADD_FAILURE() << "byte " << i << " changed as well";
      }
    }
  }
}

// A note byte is 12 x octave + semitone + 1: A-4 is 48 + 9 + 1 = 58 = 3Ah, and B-7 is 84 + 11 + 1
// = 96 = 60h. The byte 0 is left for "no note". "^^^" and "off" give the same byte, and after
// "ins" the second byte is the instrument number. The nine cells fill the nine channels of one
// row.
TEST(TuneCompiler, CellsBecomeNoteAndEffectBytes) {
  const struct {
    const char* note;
    const char* effect;
    std::uint8_t noteByte;
    std::uint8_t effectByte;
  } cells[] = {
      {"C-0", "..", 0x01, 0x00}, {"B-7", "1F", 0x60, 0x1F}, {"A-4", "a3", 0x3A, 0xA3},
      {"F#2", "01", 0x1F, 0x01}, {"^^^", "..", 0x7F, 0x00}, {"off", "F5", 0x7F, 0xF5},
      {"ins", "05", 0x80, 0x05}, {"---", "C8", 0x00, 0xC8}, {"---", "..", 0x00, 0x00},
  };
  std::vector<std::string> lines = validSourceLines();
  // Pattern 03, row 2A: one cell per channel.
  std::string row = emptyRow(0x2A);
  for (int c = 0; c < 9; ++c) {
    // Counted from 0, hence 5 where the column is 6. Each replacement is as long as the text it
    // replaces, so the offsets of the later channels stay right.
    const std::size_t at = static_cast<std::size_t>(5 + 9 * c);
    row.replace(at, 3, cells[c].note);
    row.replace(at + 4, 2, cells[c].effect);
  }
  lines[static_cast<std::size_t>(rowLine(3, 0x2A) - 1)] = row;
  const tune::ModuleBytes module = compile(lines);
  for (int c = 0; c < 9; ++c) {
    SCOPED_TRACE(cells[c].note);
    // Patterns, rows and channels are stored one after another, two bytes a cell, the note byte
    // first.
    const std::size_t at =
        static_cast<std::size_t>(tune::kPatternOffset + 3 * tune::kPatternBytes + 0x2A * tune::kRowBytes + 2 * c);
    EXPECT_EQ(module[at], cells[c].noteByte);
    EXPECT_EQ(module[at + 1], cells[c].effectByte);
  }
}

// The reference player flips bit 7 of the level bytes where bit 6 is set when
// it loads a module; the chip must then get the key-scale level the source
// names: bits 7-6 of 40h-55h are 00 none, 10 1.5 dB, 01 3 dB, 11 6 dB per octave.
TEST(TuneCompiler, ReferencePlayerSendsTheNamedKeyScaleLevel) {
  // With ksl=3 and level 5 the module holds C5h. Bit 6 is set, so the player flips bit 7 and sends
  // 45h, whose top bits are 01. With ksl=1.5 it holds 85h, bit 6 is clear and the byte goes out
  // unchanged.
  const struct {
    const char* ksl;
    int chipBits;
  } levels[] = {{"0", 0b00}, {"1.5", 0b10}, {"3", 0b01}, {"6", 0b11}};
  // All sixteen pairs are tried, and the two operators have different levels, 5 and 9, so mixing
  // up carrier and modulator shows even when their key-scale levels are equal.
  for (const auto& carrier : levels) {
    for (const auto& modulator : levels) {
      SCOPED_TRACE(std::string("carrier ksl=") + carrier.ksl + ", modulator ksl=" + modulator.ksl);
      std::vector<std::string> lines = validSourceLines();
      lines[1] = std::string("  carrier mult=1 level=5 attack=15 decay=0 sustain=0 release=0 ksl=") + carrier.ksl;
      lines[2] = std::string("  modulator mult=1 level=9 attack=15 decay=0 sustain=0 release=0 ksl=") + modulator.ksl;
      std::vector<tune_test::RegisterWrite> atLoad;
      // With no ticks played, the writes of loading and starting are all that is needed.
      tune_test::playWithReference(compile(lines), 0, &atLoad);
      // -1 matches no expected value, so a level register that is never written fails the test.
      int carrierLevel = -1;
      int modulatorLevel = -1;
      for (const tune_test::RegisterWrite& write : atLoad) {
        // Channel 1 starts with instrument 00, the one changed above. A later write to the same
        // register replaces the earlier one, so the value left in the chip is what gets compared.
        if (write.reg == pc::kOplLevel + pc::kOplCarrierAfterModulator) carrierLevel = write.value;  // channel 1
        if (write.reg == pc::kOplLevel) modulatorLevel = write.value;
      }
      EXPECT_EQ(carrierLevel, carrier.chipBits << 6 | 5);
      EXPECT_EQ(modulatorLevel, modulator.chipBits << 6 | 9);
    }
  }
}

}  // namespace
