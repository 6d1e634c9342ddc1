// The article file and its line index.
//
// The text lies in one plain-text file, "zuv-05.txt", lines ended by
// CR LF. It is never loaded whole: indexStep records the byte offset of each
// line, three lines a call, and readArticleLine seeks to a line's offset and
// reads it afresh, one byte per DOS read, whenever the text window needs it.
//
// Any failure of the file calls ends the program with the runtime error
// report and the DOS error number as exit status.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "pc/machine.h"

namespace article {

inline constexpr char kArticleFileName[] = "zuv-05.txt";
inline constexpr int kLineIndexRoom = 1048;
inline constexpr int kMaxLineLength = 255;  // a line as read is at most 255 characters
inline constexpr std::uint8_t kCarriageReturn = 13;

// The line index ends a line at each CR and takes the byte after it for its
// LF without looking at it: the next line starts two bytes after the CR (an
// LF on its own ends nothing).
constexpr std::size_t nextLineStart(std::size_t cr_offset) { return cr_offset + 2; }

// The viewer writes every line from column 1 and shows at most 79 of its
// characters: a character in column 80 would move the console's cursor on,
// and on row 25 that scrolls the whole screen.
inline constexpr std::size_t kShownColumns = 79;
constexpr std::string_view shownColumnsOf(std::string_view text) {
  return text.substr(0, text.size() < kShownColumns ? text.size() : kShownColumns);
}

struct LineIndex {
  // lineOffset[n] is the offset of line n, lines numbered from 1; entry 0 is
  // unused. Offsets past 65,535 are kept exact (a valid issue never has any,
  // its shown lines must start within the first 64 KB).
  std::array<std::uint32_t, kLineIndexRoom + 1> lineOffset{};
  std::int16_t lineCount = 1;
  std::uint32_t bytesRead = 0;
};

struct Article {
  pc::Machine* machine = nullptr;
  int handle = 0;
  LineIndex index;
};

// A line as read: its bytes up to and including the CR that ends it, at most
// 255 characters.
struct ArticleLine {
  std::array<char, kMaxLineLength> text{};
  int length = 0;
  std::string_view view() const { return {text.data(), static_cast<std::size_t>(length)}; }
};

void openArticle(Article& article, pc::Machine& machine);
// Scans three more lines into the index; true once the end of the file has
// been reached.
bool indexStep(Article& article);
ArticleLine readArticleLine(Article& article, std::int16_t line_number);
void closeArticle(Article& article);

}  // namespace article
