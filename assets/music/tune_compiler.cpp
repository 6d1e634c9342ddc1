/*
 * Turns the text of a tune source into the module's byte image, and prints such an image as C++
 * source. compileTune cuts the text into lines, tokenize splits each line into words with their
 * columns, and a TuneParser takes the lines in order and fills one byte array. Pattern cells and
 * order entries go into the array as they are read, while an instrument is gathered over several
 * lines and written when its block closes. finish has to come last: it closes the final block and
 * makes the checks that need the whole source. The first fault throws SourceError, so a caller
 * gets either a complete module or none.
 */
#include "tune_compiler.h"

#include <cstdio>
#include <optional>
#include <vector>

namespace tune {

// The base class gets the text with its place in front; message_ keeps the bare text so that
// message() can return it without the prefix.
SourceError::SourceError(const std::string& file, int line, int column, const std::string& message)
    : std::runtime_error(file + ":" + std::to_string(line) + ":" + std::to_string(column) + ": " + message),
      line_(line),
      column_(column),
      message_(message) {}

namespace {

// One word of a source line and the column (from 1) where it starts.
struct Token {
  // A view into the source text, not a copy, so the source has to outlive the token. The parser
  // keeps numbers and columns from one line to the next, not tokens.
  std::string_view text;
  int column;
};

// Splits a line into words at blanks; '|' is a word of its own, ';' starts a
// comment that runs to the end of the line.
std::vector<Token> tokenize(std::string_view line) {
  std::vector<Token> tokens;
  std::size_t i = 0;
  // Carriage return counts as a blank because lines are split at '\n' alone; a file with CRLF line
  // ends thus gives the same words.
  auto isBlank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
  while (i < line.size()) {
    const char c = line[i];
    if (c == ';') break;
    if (isBlank(c)) {
      ++i;
      continue;
    }
    const std::size_t start = i;
    // A bar needs no blanks around it: "|C-4 00|" gives the words |, C-4, 00, | at columns 1, 2, 6
    // and 8.
    if (c == '|') {
      ++i;
    } else {
      while (i < line.size() && !isBlank(line[i]) && line[i] != '|' && line[i] != ';') ++i;
    }
    // A tab counts as one column, since the column is the character's index plus one.
    tokens.push_back({line.substr(start, i - start), static_cast<int>(start) + 1});
  }
  return tokens;
}

std::optional<int> hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return std::nullopt;
}

// Two hex digits, as the tracker shows instrument, pattern, row and effect numbers.
std::optional<int> twoHexDigits(std::string_view text) {
  // The length must be exactly two, so "5" and "100" are both refused; "7F" gives 7 * 16 + 15 =
  // 127.
  if (text.size() != 2) return std::nullopt;
  const auto high = hexDigit(text[0]);
  const auto low = hexDigit(text[1]);
  if (!high || !low) return std::nullopt;
  return *high * 16 + *low;
}

std::optional<int> decimal(std::string_view text) {
  // At most three digits keeps the value within 999, so the sum below cannot overflow. Leading
  // zeros are accepted: "063" is 63.
  if (text.empty() || text.size() > 3) return std::nullopt;
  int value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

std::string hex2(int value) {
  // Room for two digits and the terminating zero; masking to one byte keeps the output at exactly
  // two digits.
  char text[3];
  std::snprintf(text, sizeof text, "%02X", static_cast<unsigned>(value & 0xFF));
  return text;
}

std::string quoted(std::string_view text) { return "'" + std::string(text) + "'"; }

// Key-scale level. The chip holds it in bits 7-6 of registers 40h-55h with
// the two bits in this order: 00 none, 10 1.5 dB/octave, 01 3 dB/octave,
// 11 6 dB/octave (YM3812 manual). An HSC file stores the two bits the other
// way round for the levels with bit 6 set, and the loader flips bit 7
// wherever bit 6 is set (01 <-> 11) before the bytes reach the chip. Flipping
// bit 7 where bit 6 is set undoes itself, so the compiler applies the same
// flip to the chip's bits: the file holds 00, 10, 11, 01 for 0, 1.5, 3,
// 6 dB/octave, and after the loader's flip the chip gets the level the
// source names.
struct KeyScaleLevel {
  std::string_view name;
  std::uint8_t chipBits;
};
constexpr KeyScaleLevel kKeyScaleLevels[] = {{"0", 0b00}, {"1.5", 0b10}, {"3", 0b01}, {"6", 0b11}};

std::uint8_t fileKeyScaleBits(std::uint8_t chipBits) {
  return (chipBits & 0b01) != 0 ? static_cast<std::uint8_t>(chipBits ^ 0b10) : chipBits;
}

// One operator's fields as the source names them.
struct Operator {
  int multiplier = 0;
  bool tremolo = false;
  bool vibrato = false;
  bool sustained = false;
  bool keyScaleRate = false;
  // Held in the chip's bit order; levelByte converts it to the file's order when the record is
  // built.
  std::uint8_t keyScaleChipBits = 0;
  int level = 0;
  int attack = 0;
  int decay = 0;
  int sustain = 0;
  int release = 0;
  int waveform = 0;
};

std::uint8_t characterByte(const Operator& op) {
  // The multiplier must stay within 0..15 or it would spill into the flag bits. With tremolo,
  // sustained and mult=2 the byte is 80h + 20h + 2 = A2h.
  return static_cast<std::uint8_t>((op.tremolo ? 0x80 : 0) | (op.vibrato ? 0x40 : 0) | (op.sustained ? 0x20 : 0) |
                                   (op.keyScaleRate ? 0x10 : 0) | op.multiplier);
}
std::uint8_t levelByte(const Operator& op) {
  // Key scale fills the top two bits and level the lower six. For ksl=3 level=20 the chip bits 01
  // become 11 in the file, giving C0h + 14h = D4h.
  return static_cast<std::uint8_t>(fileKeyScaleBits(op.keyScaleChipBits) << 6 | op.level);
}
std::uint8_t attackDecayByte(const Operator& op) { return static_cast<std::uint8_t>(op.attack << 4 | op.decay); }
std::uint8_t sustainReleaseByte(const Operator& op) { return static_cast<std::uint8_t>(op.sustain << 4 | op.release); }

// An instrument while its lines are being read. The two operators may come in either order, and an
// empty optional marks one not yet given. The header's line and column are kept because a missing
// operator is noticed only when the block closes, by which time the parser is on a later line.
struct Instrument {
  int number = 0;
  int headerLine = 0;
  int numberColumn = 0;
  std::optional<Operator> carrier;
  std::optional<Operator> modulator;
  int feedback = 0;
  bool additive = false;
  int fineTune = 0;
};

// The 12 bytes of a record go to the chip's registers 23h, 20h, 43h, 40h,
// 63h, 60h, 83h, 80h (each plus the channel's operator offset), C0h (plus
// the channel), E3h, E0h; the twelfth is the fine tune, whose high nibble the
// player adds to every F-number.
std::array<std::uint8_t, kInstrumentBytes> instrumentRecord(const Instrument& ins) {
  // Both operators must be present here; closeBlock checks that before it asks for the record.
  const Operator& car = *ins.carrier;
  const Operator& mod = *ins.modulator;
  // Carrier comes before modulator in each pair. In the ninth byte feedback sits above the
  // connection bit, so feedback=5 with connection=additive gives 0Bh; finetune=3 gives 30h in the
  // twelfth.
  return {characterByte(car),
          characterByte(mod),
          levelByte(car),
          levelByte(mod),
          attackDecayByte(car),
          attackDecayByte(mod),
          sustainReleaseByte(car),
          sustainReleaseByte(mod),
          static_cast<std::uint8_t>(ins.feedback << 1 | (ins.additive ? 1 : 0)),
          static_cast<std::uint8_t>(car.waveform),
          static_cast<std::uint8_t>(mod.waveform),
          static_cast<std::uint8_t>(ins.fineTune << 4)};
}

// A "key=value" word split in two, each part with its column.
struct Field {
  Token key;
  Token value;
};

// Ties a field name to its largest value and to the Operator member it sets, so parseOperator
// handles all of them in one branch. The maxima match the bit widths the byte functions pack: four
// bits for 15, six for 63, two for 3. A larger maximum would let a value run into its neighbour's
// bits.
struct NumericField {
  std::string_view key;
  int maximum;
  int Operator::*member;
};
constexpr NumericField kOperatorNumbers[] = {{"mult", 15, &Operator::multiplier}, {"level", 63, &Operator::level},
                                             {"attack", 15, &Operator::attack},   {"decay", 15, &Operator::decay},
                                             {"sustain", 15, &Operator::sustain}, {"release", 15, &Operator::release},
                                             {"wave", 3, &Operator::waveform}};
// Fields an operator line must give; the others default to 0 / off.
constexpr std::string_view kRequiredOperatorFields[] = {"mult", "level", "attack", "decay", "sustain", "release"};

// A word that stands alone, without "=value", and switches one member on.
struct FlagWord {
  std::string_view word;
  bool Operator::*member;
};
constexpr FlagWord kOperatorFlags[] = {{"tremolo", &Operator::tremolo},
                                       {"vibrato", &Operator::vibrato},
                                       {"sustained", &Operator::sustained},
                                       {"ksr", &Operator::keyScaleRate}};

// The index is the semitone within the octave, which noteByte uses in its sum, so the order
// matters. Each name is two characters long, leaving the third for the octave.
constexpr std::string_view kNoteNames[] = {"C-", "C#", "D-", "D#", "E-", "F-", "F#", "G-", "G#", "A-", "A#", "B-"};

// A place where a pattern loads an instrument. It is kept until finish because the instrument may
// be defined further down the source.
struct InstrumentUse {
  int instrument;
  int line;
  int column;
};

// Reads the source line by line. block_ records which block is open and so which lines are
// allowed; instrument_, or pattern_ with nextRow_, describes that block. Lines must arrive in
// source order, with finish called once after the last.
class TuneParser {
 public:
  explicit TuneParser(const std::string& fileName) : fileName_(fileName) { module_.fill(0); }

  void parseLine(int lineNumber, const std::vector<Token>& tokens) {
    // Set before anything can fail, because fail and failAfter report this line.
    line_ = lineNumber;
    // Blank and comment lines leave the open block open, so they may stand between pattern rows or
    // operator lines.
    if (tokens.empty()) return;
    const std::string_view word = tokens[0].text;
    if (word == "instrument") {
      // The old block is closed first: opening a new one overwrites the state that closing still
      // has to check and write.
      closeBlock();
      openInstrument(tokens);
    } else if (word == "pattern") {
      closeBlock();
      openPattern(tokens);
    } else if (word == "order") {
      closeBlock();
      addOrderEntries(tokens);
    } else if (word == "carrier" || word == "modulator") {
      if (block_ != Block::Instrument) fail(tokens[0], quoted(word) + " line outside an instrument");
      parseOperator(tokens);
    } else if (twoHexDigits(word)) {
      if (block_ != Block::Pattern) fail(tokens[0], "a pattern row outside a pattern");
      parseRow(tokens);
    } else {
      fail(tokens[0],
           "expected 'instrument', 'pattern', 'order', 'carrier', 'modulator' or a "
           "row number, found " +
               quoted(word));
    }
  }

  ModuleBytes finish(int lastLine) {
    line_ = lastLine;
    // The last instrument is written and marked as defined only here, so this has to precede the
    // checks below.
    closeBlock();
    for (int c = 0; c < kChannelCount; ++c) {
      if (!instrumentDefined_[c]) {
        failAt(lastLine, 1,
               "instrument " + hex2(c) +
                   " is not defined; the player loads it on "
                   "channel " +
                   std::to_string(c + 1) + " at the start");
      }
    }
    // Uses are checked in the order they were read, and the error points at the cell that names
    // the instrument rather than at the end of the source.
    for (const InstrumentUse& use : instrumentUses_) {
      if (!instrumentDefined_[use.instrument]) {
        failAt(use.line, use.column, "instrument " + hex2(use.instrument) + " is not defined");
      }
    }
    for (int p = 0; p < kPatternCount; ++p) {
      if (patternLine_[p] == 0) {
        failAt(lastLine, 1,
               "pattern " + hex2(p) + " is not defined; the module holds " + std::to_string(kPatternCount) +
                   " patterns, 00.." + hex2(kPatternCount - 1));
      }
    }
    if (orderCount_ == 0) failAt(lastLine, 1, "no 'order' line: the order list is empty");
    // At most 50 of the 51 places hold entries, so at least one end marker is written. With 3
    // entries, places 3..50 are filled.
    for (int i = orderCount_; i < kOrderListBytes; ++i) module_[kOrderListOffset + i] = kOrderEnd;
    return module_;
  }

 private:
  enum class Block { None, Instrument, Pattern };

  // Being noreturn, this and the two helpers below let callers use a checked value straight after
  // the test, and let keyScaleBits and noteByte end without a return.
  [[noreturn]] void failAt(int line, int column, const std::string& message) const {
    throw SourceError(fileName_, line, column, message);
  }
  [[noreturn]] void fail(const Token& token, const std::string& message) const { failAt(line_, token.column, message); }
  // Reports something missing at the end of the line, one column past the last word: after a
  // ten-character word at column 15 the error stands at column 25. The token list must not be
  // empty.
  [[noreturn]] void failAfter(const std::vector<Token>& tokens, const std::string& message) const {
    const Token& last = tokens.back();
    failAt(line_, last.column + static_cast<int>(last.text.size()), message);
  }

  Field splitField(const Token& token) const {
    // Splits at the first '=', and both sides must be non-empty. For "feedback=5" at column 20 the
    // key is at column 20 and the value at 29.
    const std::size_t equals = token.text.find('=');
    if (equals == std::string_view::npos || equals == 0 || equals + 1 == token.text.size()) {
      fail(token, "expected a field written name=value, found " + quoted(token.text));
    }
    return {{token.text.substr(0, equals), token.column},
            {token.text.substr(equals + 1), token.column + static_cast<int>(equals) + 1}};
  }

  int fieldNumber(const Field& field, int maximum) const {
    const auto value = decimal(field.value.text);
    if (!value || *value > maximum) {
      fail(field.value, quoted(field.key.text) + " takes a whole number 0.." + std::to_string(maximum) + ", found " +
                            quoted(field.value.text));
    }
    return *value;
  }

  // Reads the number after the block's keyword. count is exclusive, so 15 patterns allow 00..0E.
  int blockNumber(const std::vector<Token>& tokens, std::string_view what, int count) const {
    if (tokens.size() < 2) failAfter(tokens, std::string(what) + " number missing");
    const auto number = twoHexDigits(tokens[1].text);
    if (!number || *number >= count) {
      fail(tokens[1], std::string(what) + " numbers are two hex digits 00.." + hex2(count - 1) + ", found " +
                          quoted(tokens[1].text));
    }
    return *number;
  }

  void openInstrument(const std::vector<Token>& tokens) {
    const int number = blockNumber(tokens, "instrument", kInstrumentCount);
    // The flag is set when a block closes, and parseLine has closed the previous one by now, so
    // two definitions in a row are caught as well.
    if (instrumentDefined_[number]) {
      fail(tokens[1], "instrument " + hex2(number) + " is defined twice (first on line " +
                          std::to_string(instrumentLine_[number]) + ")");
    }
    Instrument ins;
    ins.number = number;
    ins.headerLine = line_;
    ins.numberColumn = tokens[1].column;
    std::size_t i = 2;
    // The optional name is skipped, not stored. It is one word without '='; a second such word
    // reaches splitField and is refused.
    if (i < tokens.size() && tokens[i].text.find('=') == std::string_view::npos) ++i;  // its name
    bool gaveFeedback = false;
    bool gaveConnection = false;
    bool gaveFineTune = false;
    for (; i < tokens.size(); ++i) {
      const Field field = splitField(tokens[i]);
      const std::string_view key = field.key.text;
      if (key == "feedback") {
        once(gaveFeedback, field);
        ins.feedback = fieldNumber(field, 7);
      } else if (key == "connection") {
        once(gaveConnection, field);
        if (field.value.text == "fm") {
          ins.additive = false;
        } else if (field.value.text == "additive") {
          ins.additive = true;
        } else {
          fail(field.value, "'connection' is fm or additive, found " + quoted(field.value.text));
        }
      } else if (key == "finetune") {
        once(gaveFineTune, field);
        ins.fineTune = fieldNumber(field, 15);
      } else {
        fail(field.key, "unknown instrument field " + quoted(key) +
                            "; an instrument line takes feedback=, connection=, finetune=");
      }
    }
    // Feedback and connection are required; a missing finetune stays 0.
    if (!gaveFeedback) failAfter(tokens, "instrument " + hex2(number) + " lacks feedback=");
    if (!gaveConnection) failAfter(tokens, "instrument " + hex2(number) + " lacks connection=");
    // Replacing the whole struct also clears the previous instrument's operators, which
    // parseOperator would otherwise report as duplicates.
    instrument_ = ins;
    block_ = Block::Instrument;
  }

  void once(bool& given, const Field& field) const {
    if (given) fail(field.key, quoted(field.key.text) + " is given twice");
    given = true;
  }

  void parseOperator(const std::vector<Token>& tokens) {
    const bool isCarrier = tokens[0].text == "carrier";
    // A reference into the pending instrument, so the assignment at the end of this method stores
    // the operator there.
    std::optional<Operator>& slot = isCarrier ? instrument_.carrier : instrument_.modulator;
    if (slot)
      fail(tokens[0], "instrument " + hex2(instrument_.number) + " has two " + quoted(tokens[0].text) + " lines");
    Operator op;
    std::vector<std::string_view> given;
    // Flags and fields share one list of seen words, which serves both the duplicate test and the
    // test for required fields below.
    auto markGiven = [&](const Token& key) {
      for (const std::string_view seen : given) {
        if (seen == key.text) fail(key, quoted(key.text) + " is given twice");
      }
      given.push_back(key.text);
    };
    for (std::size_t i = 1; i < tokens.size(); ++i) {
      const Token& token = tokens[i];
      // Flags are looked up first because splitField refuses a word without '='.
      if (const FlagWord* flag = findFlag(token.text)) {
        markGiven(token);
        op.*(flag->member) = true;
        continue;
      }
      const Field field = splitField(token);
      markGiven(field.key);
      if (field.key.text == "ksl") {
        op.keyScaleChipBits = keyScaleBits(field);
      } else if (const NumericField* number = findNumeric(field.key.text)) {
        op.*(number->member) = fieldNumber(field, number->maximum);
      } else {
        fail(field.key, "unknown operator field " + quoted(field.key.text) +
                            "; an operator takes mult= level= attack= decay= sustain= release= "
                            "ksl= wave= and the flags tremolo vibrato sustained ksr");
      }
    }
    for (const std::string_view required : kRequiredOperatorFields) {
      bool found = false;
      for (const std::string_view seen : given) found = found || seen == required;
      if (!found) failAfter(tokens, quoted(tokens[0].text) + " line lacks " + std::string(required) + "=");
    }
    slot = op;
  }

  static const FlagWord* findFlag(std::string_view word) {
    for (const FlagWord& flag : kOperatorFlags) {
      if (flag.word == word) return &flag;
    }
    return nullptr;
  }
  static const NumericField* findNumeric(std::string_view key) {
    for (const NumericField& field : kOperatorNumbers) {
      if (field.key == key) return &field;
    }
    return nullptr;
  }

  std::uint8_t keyScaleBits(const Field& field) const {
    // The value is compared as text, so "1.5" needs no fraction parsing, and other spellings such
    // as "3.0" are refused.
    for (const KeyScaleLevel& level : kKeyScaleLevels) {
      if (level.name == field.value.text) return level.chipBits;
    }
    fail(field.value, "'ksl' is 0, 1.5, 3 or 6 (dB per octave), found " + quoted(field.value.text));
  }

  void openPattern(const std::vector<Token>& tokens) {
    const int number = blockNumber(tokens, "pattern", kPatternCount);
    if (patternLine_[number] != 0) {
      fail(tokens[1], "pattern " + hex2(number) + " is defined twice (first on line " +
                          std::to_string(patternLine_[number]) + ")");
    }
    if (tokens.size() > 3) fail(tokens[3], "a pattern line holds its number and one name");
    // Recorded on opening, unlike an instrument's line, which is recorded on closing. A pattern
    // with too few rows still stops the compile in closeBlock.
    patternLine_[number] = line_;
    pattern_ = number;
    patternNumberColumn_ = tokens[1].column;
    nextRow_ = 0;
    block_ = Block::Pattern;
  }

  // A row: its number, then nine cells "| note effect", then an optional "|".
  void parseRow(const std::vector<Token>& tokens) {
    const int row = *twoHexDigits(tokens[0].text);
    // Tested before the order of rows, since nextRow_ is then 64 and the next message would ask
    // for a row 40 that does not exist.
    if (nextRow_ == kRowsPerPattern) {
      fail(tokens[0], "pattern " + hex2(pattern_) + " already has its 64 rows, 00..3F");
    }
    if (row != nextRow_) {
      fail(tokens[0], "row " + hex2(nextRow_) + " expected here, found row " + hex2(row));
    }
    std::size_t i = 1;
    for (int channel = 0; channel < kChannelCount; ++channel) {
      const std::string cellName = "channel " + std::to_string(channel + 1);
      // A bar that is the last word closes the row and does not open another cell, so a short row
      // gets the message that counts its cells.
      const bool rowEnds = i >= tokens.size() || (tokens[i].text == "|" && i + 1 == tokens.size());
      if (rowEnds) {
        failAfter(tokens, "row " + hex2(row) + " has " + std::to_string(channel) +
                              " channel cells; a row has 9, each '| note effect'");
      }
      if (tokens[i].text != "|") fail(tokens[i], "expected '|' before " + cellName);
      // A bar in either place means the cell is incomplete, as in "| C-4 | ..". The error points
      // at the word after the opening bar if there is one, otherwise at the bar.
      if (i + 2 >= tokens.size() || tokens[i + 1].text == "|" || tokens[i + 2].text == "|") {
        const Token& at = i + 1 < tokens.size() ? tokens[i + 1] : tokens[i];
        fail(at, cellName + " needs a note and an effect, e.g. 'C-4 ..'");
      }
      writeCell(row, channel, tokens[i + 1], tokens[i + 2]);
      // A cell is three words: bar, note, effect. A full row has 28 words with its number, or 29
      // with the closing bar.
      i += 3;
    }
    if (i < tokens.size() && tokens[i].text == "|") ++i;
    if (i < tokens.size()) fail(tokens[i], "a row has 9 channel cells; this is a tenth");
    ++nextRow_;
  }

  void writeCell(int row, int channel, const Token& note, const Token& effect) {
    // Cells lie by pattern, then row, then channel, all counted from 0. Pattern 1, row 2, channel
    // 3 is at 1587 + 1152 + 2 * 18 + 3 * 2 = 2781.
    const std::size_t offset =
        static_cast<std::size_t>(kPatternOffset + pattern_ * kPatternBytes + row * kRowBytes + channel * kCellBytes);
    // For "ins" the effect column holds the instrument number, so such a cell carries neither a
    // note nor an effect.
    if (note.text == "ins") {
      const auto instrument = twoHexDigits(effect.text);
      if (!instrument || *instrument >= kInstrumentCount) {
        fail(effect, "'ins' takes an instrument number 00..7F, found " + quoted(effect.text));
      }
      instrumentUses_.push_back({*instrument, line_, effect.column});
      module_[offset] = kNoteLoadInstrument;
      module_[offset + 1] = static_cast<std::uint8_t>(*instrument);
      return;
    }
    module_[offset] = noteByte(note);
    module_[offset + 1] = effectByte(effect);
  }

  std::uint8_t noteByte(const Token& note) const {
    const std::string_view text = note.text;
    if (text == "---") return kNoteNone;
    if (text == "^^^" || text == "off") return kNotePause;
    if (text.size() == 3) {
      for (int semitone = 0; semitone < 12; ++semitone) {
        if (text.substr(0, 2) != kNoteNames[semitone]) continue;
        const char octave = text[2];
        // Octaves 8 and 9 get a message of their own; any other wrong third character leaves the
        // loop for the general one.
        if (octave >= '8' && octave <= '9') {
          fail(note, "octave " + std::string(1, octave) +
                         " is too high: the player plays "
                         "octaves 0..7 and takes higher notes as a pause (write ^^^)");
        }
        if (octave < '0' || octave > '9') break;
        // The added 1 keeps C-0 apart from 0, which means no note. C-4 gives 12 * 4 + 0 + 1 = 49,
        // and the highest note, B-7, gives 96, still below the pause value 7Fh.
        return static_cast<std::uint8_t>(12 * (octave - '0') + semitone + 1);
      }
    }
    fail(note,
         "expected a note (C-4, F#2: C- C# D- D# E- F- F# G- G# A- A# B- and octave 0..7), "
         "--- (none), ^^^ or off (pause) or ins (instrument change), found " +
             quoted(text));
  }

  std::uint8_t effectByte(const Token& effect) const {
    if (effect.text == "..") return 0;
    const auto value = twoHexDigits(effect.text);
    if (!value) fail(effect, "expected an effect: two hex digits or .., found " + quoted(effect.text));
    return static_cast<std::uint8_t>(*value);
  }

  // Entries are appended, so several order lines make one list in source order. A pattern named
  // here may be defined later, as finish requires every pattern to exist.
  void addOrderEntries(const std::vector<Token>& tokens) {
    if (tokens.size() < 2) failAfter(tokens, "an 'order' line lists pattern numbers");
    for (std::size_t i = 1; i < tokens.size(); ++i) {
      const auto pattern = twoHexDigits(tokens[i].text);
      if (!pattern || *pattern >= kPatternCount) {
        fail(tokens[i],
             "order entries are pattern numbers 00.." + hex2(kPatternCount - 1) + ", found " + quoted(tokens[i].text));
      }
      if (orderCount_ == kMaxOrderEntries) {
        fail(tokens[i],
             "the order list holds at most " + std::to_string(kMaxOrderEntries) + " entries before its end marker");
      }
      module_[static_cast<std::size_t>(kOrderListOffset + orderCount_)] = static_cast<std::uint8_t>(*pattern);
      ++orderCount_;
    }
  }

  // Checks that the open block is complete and, for an instrument, writes its record. With no
  // block open it does nothing, so finish and each block keyword can call it freely.
  void closeBlock() {
    if (block_ == Block::Instrument) {
      const Instrument& ins = instrument_;
      if (!ins.carrier || !ins.modulator) {
        failAt(ins.headerLine, ins.numberColumn,
               "instrument " + hex2(ins.number) + " lacks its " + (ins.carrier ? "modulator" : "carrier") + " line");
      }
      const auto record = instrumentRecord(ins);
      for (int b = 0; b < kInstrumentBytes; ++b) {
        // Records are placed by instrument number, not by order in the source: instrument 2 fills
        // bytes 24..35.
        module_[static_cast<std::size_t>(ins.number * kInstrumentBytes + b)] = record[b];
      }
      instrumentDefined_[ins.number] = true;
      instrumentLine_[ins.number] = ins.headerLine;
    } else if (block_ == Block::Pattern && nextRow_ != kRowsPerPattern) {
      failAt(patternLine_[pattern_], patternNumberColumn_,
             "pattern " + hex2(pattern_) + " has " + std::to_string(nextRow_) +
                 " rows; a pattern has 64, numbered 00..3F");
    }
    block_ = Block::None;
  }

  std::string fileName_;
  int line_ = 0;
  // Bytes that no line writes stay zero, which gives the unused instruments and the ten bytes
  // after the patterns their contents.
  ModuleBytes module_{};
  Block block_ = Block::None;
  Instrument instrument_;
  std::array<bool, kInstrumentCount> instrumentDefined_{};
  std::array<int, kInstrumentCount> instrumentLine_{};
  std::vector<InstrumentUse> instrumentUses_;
  // Lines count from 1, which leaves 0 free as the mark.
  std::array<int, kPatternCount> patternLine_{};  // 0: not defined yet
  int pattern_ = 0;
  int patternNumberColumn_ = 0;
  // The row number due next, and so also the count of rows read in the open pattern.
  int nextRow_ = 0;
  int orderCount_ = 0;
};

}  // namespace

ModuleBytes compileTune(std::string_view source, const std::string& fileName) {
  TuneParser parser(fileName);
  int lineNumber = 0;
  std::size_t start = 0;
  // A newline at the end of the source adds no empty line, and a last line without one is still
  // read.
  while (start < source.size()) {
    std::size_t end = source.find('\n', start);
    if (end == std::string_view::npos) end = source.size();
    ++lineNumber;
    parser.parseLine(lineNumber, tokenize(source.substr(start, end - start)));
    start = end + 1;
  }
  return parser.finish(lineNumber == 0 ? 1 : lineNumber);
}

std::string moduleDefinitionCpp(const ModuleBytes& module, std::string_view sourceName) {
  std::string out;
  out += "// Generated by zuv_tune_compile from " + std::string(sourceName) + ". Edit the source, not this file.\n";
  out += "#include \"music/music_module.h\"\n\nnamespace music {\n\n";
  out += "const std::array<std::uint8_t, kMusicModuleSize> kMusicModule = {{\n";
  constexpr std::size_t kBytesPerLine = 16;
  // The inner loop's bound on module.size() handles a short last line: 18877 bytes make 1179 full
  // lines and one of 13.
  for (std::size_t i = 0; i < module.size(); i += kBytesPerLine) {
    out += "   ";
    for (std::size_t j = i; j < module.size() && j < i + kBytesPerLine; ++j) {
      // The comma after the last byte is allowed in a C++ initializer list, so the last value
      // needs no special case.
      out += " 0x" + hex2(module[j]) + ",";
    }
    out += "\n";
  }
  out += "}};\n\n}  // namespace music\n";
  return out;
}

}  // namespace tune
