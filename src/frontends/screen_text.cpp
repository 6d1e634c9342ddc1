/*
 * Walks text memory cell by cell, turning each character byte into UTF-8 and skipping its
 * attribute byte.
 */
#include "frontends/screen_text.h"

#include "pc/cp437.h"

namespace frontends {

std::string screenAsText(const pc::TextMemory& text) {
  std::string out;
  // Room for 80 glyphs and a line feed per row, at most 3 bytes each: 6075 bytes.
  out.reserve(25 * 81 * 3);
  for (int row = 0; row < pc::kTextRows; ++row) {
    for (int column = 0; column < pc::kTextColumns; ++column) {
      pc::appendUtf8(out, pc::cp437ToUnicode(text[static_cast<std::size_t>((row * pc::kTextColumns + column) * 2)]));
    }
    out.push_back('\n');
  }
  return out;
}

}  // namespace frontends
