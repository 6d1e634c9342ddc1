// The screen as text: what a reader copies of it, and what a capture's
// screen file holds.
#pragma once

#include <string>

#include "pc/vga_text.h"

namespace frontends {

// Text memory as 25 lines of UTF-8, each ending in a line feed, each code
// page 437 glyph as its Unicode character (pc/cp437.h: box drawing, shades
// and pictures included), trailing blanks kept.
std::string screenAsText(const pc::TextMemory& text);

}  // namespace frontends
