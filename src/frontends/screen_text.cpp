#include "frontends/screen_text.h"

#include "pc/cp437.h"

namespace frontends {

std::string screenAsText(const pc::TextMemory& text) {
  std::string out;
  // Every CP437 character is at most 3 bytes of UTF-8; each row ends in a newline.
  constexpr int kMostUtf8Bytes = 3;
  out.reserve(static_cast<std::size_t>(pc::kTextRows * (pc::kTextColumns * kMostUtf8Bytes + 1)));
  for (int row = 0; row < pc::kTextRows; ++row) {
    for (int column = 0; column < pc::kTextColumns; ++column) {
      pc::appendUtf8(out, pc::cp437ToUnicode(text[static_cast<std::size_t>((row * pc::kTextColumns + column) * 2)]));
    }
    out.push_back('\n');
  }
  return out;
}

bool sameCharacters(const pc::TextMemory& a, const pc::TextMemory& b) {
  for (std::size_t cell = 0; cell < a.size(); cell += 2) {
    if (a[cell] != b[cell]) return false;
  }
  return true;
}

}  // namespace frontends
