/*
 * Turns the text form of a screen into interleaved character and attribute bytes, filling one
 * buffer in two passes. parseCellSource cuts the text at newlines and feeds the lines to a Parser,
 * which moves from no part to characters to attributes. A keyword line changes the part; a row
 * line fills the even bytes in the first part and the odd bytes in the second. Both parts count
 * rows in the same counter, checked before a part may end. The first fault throws, and finish must
 * come last because it gives the buffer away.
 */
#include "picture_source.h"

#include <cstdio>
#include <optional>

#include "pc/cp437.h"

namespace pictures {

SourceError::SourceError(std::string_view fileName, int line, int column, std::string_view message)
    : std::runtime_error(std::string(fileName) + ":" + std::to_string(line) + ":" + std::to_string(column) + ": " +
                         std::string(message)),
      line_(line),
      column_(column) {}

namespace {

constexpr std::uint8_t kBlankAttribute = 0x0F;

std::string describe(char32_t character) {
  std::string text = "'";
  pc::appendUtf8(text, character);
  // The longest result, with eight hex digits, is 14 characters and the terminator, so 16 bytes
  // hold any char32_t.
  char code[16];
  std::snprintf(code, sizeof code, "' (U+%04X)", static_cast<unsigned>(character));
  return text + code;
}

// Only capitals count as hex letters: 'C' gives 2 + 10 = 12, while 'c' gives nullopt. '.' and 'F'
// give the same byte.
std::optional<std::uint8_t> attributeFor(char32_t letter) {
  if (letter == '.') return kBlankAttribute;
  if (letter >= '0' && letter <= '9') return static_cast<std::uint8_t>(letter - '0');
  if (letter >= 'A' && letter <= 'F') return static_cast<std::uint8_t>(letter - 'A' + 10);
  return std::nullopt;
}

// Reads a source line by line and fills the cells as the rows arrive.
class Parser {
 public:
  Parser(std::string_view fileName, int rowCount)
      : fileName_(fileName),
        rowCount_(rowCount),
        bytes_(static_cast<std::size_t>(rowCount) * kSourceColumns * pc::kBytesPerCell) {}

  void readLine(std::string_view line, int lineNumber) {
    line_ = lineNumber;
    // Lines are cut at '\n', so a CRLF source leaves a '\r' that would spoil the keyword
    // comparisons and the closing '|' check.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line.front() == '#') return;
    if (line == "characters") return beginCharacters();
    if (line == "attributes") return beginAttributes();
    if (line.front() == '|') return readRow(line);
    fail(1, "expected a row between '|', a '#' comment, 'characters' or 'attributes'");
  }

  std::vector<std::uint8_t> finish() {
    if (line_ == 0) line_ = 1;  // an empty source: report its first line
    if (part_ == Part::none) fail(1, "no 'characters' rows");
    if (part_ == Part::characters) fail(1, "no 'attributes' rows");
    // beginAttributes has already checked the character rows and reset the counter, so this counts
    // attribute rows only.
    if (rowsRead_ != rowCount_) {
      fail(1, "expected " + std::to_string(rowCount_) + " attribute rows, found " + std::to_string(rowsRead_));
    }
    return std::move(bytes_);
  }

 private:
  enum class Part { none, characters, attributes };

  [[noreturn]] void fail(int column, const std::string& message) const {
    throw SourceError(fileName_, line_, column, message);
  }

  void beginCharacters() {
    if (part_ != Part::none) fail(1, "'characters' given twice");
    part_ = Part::characters;
    rowsRead_ = 0;
  }

  void beginAttributes() {
    if (part_ == Part::none) fail(1, "'attributes' before 'characters'");
    if (part_ == Part::attributes) fail(1, "'attributes' given twice");
    // readRow refuses surplus rows, so a mismatch here means too few.
    if (rowsRead_ != rowCount_) {
      fail(1, "expected " + std::to_string(rowCount_) + " character rows, found " + std::to_string(rowsRead_));
    }
    part_ = Part::attributes;
    // Attribute rows start again at the top of the same buffer, beside the characters already
    // stored.
    rowsRead_ = 0;
  }

  void readRow(std::string_view line) {
    const char* what = part_ == Part::attributes ? "attribute" : "character";
    if (part_ == Part::none) fail(1, "row before 'characters'");
    // Checked before any cell is stored, which keeps rowStart inside bytes_.
    if (rowsRead_ == rowCount_) fail(1, "more than " + std::to_string(rowCount_) + " " + what + " rows");

    const std::vector<char32_t> cells = cellsOf(line);
    // With 80 columns of two bytes, row 2 starts at 320; its cell 5 has the character at 330 and
    // the attribute at 331.
    const std::size_t rowStart = static_cast<std::size_t>(rowsRead_) * kSourceColumns * pc::kBytesPerCell;
    for (std::size_t cell = 0; cell < cells.size(); ++cell) {
      const int column = static_cast<int>(cell) + 2;  // after the opening '|'
      const char32_t c = cells[cell];
      if (part_ == Part::characters) {
        const std::optional<std::uint8_t> byte = pc::unicodeToCp437(c);
        if (!byte) fail(column, describe(c) + " is not a code page 437 character" + cellName(cell));
        bytes_[rowStart + cell * 2] = *byte;
      } else {
        const std::optional<std::uint8_t> attribute = attributeFor(c);
        if (!attribute) {
          std::string letter;
          pc::appendUtf8(letter, c);
          fail(column, "unknown attribute '" + letter + "'" + cellName(cell));
        }
        bytes_[rowStart + cell * 2 + 1] = *attribute;
      }
    }
    // Counted only after the whole row, because cellName reports rowsRead_ + 1 as the current row.
    ++rowsRead_;
  }

  // " (attribute row 12, column 33)": the cell as the screen counts it.
  std::string cellName(std::size_t cell) const {
    return std::string(" (") + (part_ == Part::attributes ? "attribute" : "character") + " row " +
           std::to_string(rowsRead_ + 1) + ", column " + std::to_string(cell + 1) + ")";
  }

  // The 80 characters between the opening and the closing '|'.
  std::vector<char32_t> cellsOf(std::string_view line) const {
    std::vector<char32_t> characters;
    while (!line.empty()) {
      const std::optional<pc::DecodedUtf8> decoded = pc::decodeUtf8(line);
      // The characters decoded so far precede the bad one, so its column, counted from 1, is their
      // number plus one.
      if (!decoded) fail(static_cast<int>(characters.size()) + 1, "invalid UTF-8");
      characters.push_back(decoded->character);
      line.remove_prefix(decoded->length);
    }
    // The size test rejects a lone '|', which would otherwise serve as both opening and closing
    // bar. readLine has already checked the opening one.
    if (characters.size() < 2 || characters.back() != '|') {
      fail(static_cast<int>(characters.size()) + 1, "row does not end with '|'");
    }
    const std::size_t cellCount = characters.size() - 2;
    if (cellCount != kSourceColumns) {
      fail(static_cast<int>(characters.size()),
           "row has " + std::to_string(cellCount) + " cells, expected " + std::to_string(kSourceColumns));
    }
    // Drops just the outer bars; a '|' inside the row stays as a cell.
    return {characters.begin() + 1, characters.end() - 1};
  }

  // A view, so the caller's name must outlive the parser.
  std::string_view fileName_;
  int rowCount_;
  std::vector<std::uint8_t> bytes_;
  Part part_ = Part::none;
  int rowsRead_ = 0;
  int line_ = 0;
};

}  // namespace

std::vector<std::uint8_t> parseCellSource(std::string_view text, std::string_view fileName, int rowCount) {
  Parser parser(fileName, rowCount);
  int lineNumber = 0;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    parser.readLine(text.substr(0, end), ++lineNumber);
    // A last line without '\n' is still read. Empty text skips the loop, leaving the parser's line
    // number at 0 for finish to handle.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
  }
  return parser.finish();
}

}  // namespace pictures
