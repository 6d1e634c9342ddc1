// The screen's characters as text: what the `screen` capture writes and what
// the page lays over its canvas for selection, find and screen readers.
#pragma once

#include <string>

#include "pc/vga_text.h"

namespace frontends {

// Text memory as 25 lines of UTF-8, each code page 437 glyph as its Unicode
// character, trailing blanks kept, each line ended by '\n'.
std::string screenAsText(const pc::TextMemory& text);

// Whether two screens hold the same characters (attributes aside).
bool sameCharacters(const pc::TextMemory& a, const pc::TextMemory& b);

}  // namespace frontends
