// Code page 437: the character set of the IBM PC's display adapters, which the
// VGA shows for every byte of text memory, and its Unicode equivalents.
//
// Every byte 0..255 has a glyph: 01h..1Fh and 7Fh are pictures (faces, card
// suits, arrows, the house), not control codes. Byte 00h and byte FFh show as
// empty cells; they map to U+0020 SPACE and U+00A0 NO-BREAK SPACE, so the
// inverse maps U+0020 to 20h and U+00A0 to FFh.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pc {

// The Unicode character that shows the glyph of a code page 437 byte.
char32_t cp437ToUnicode(std::uint8_t byte);

// The code page 437 byte whose glyph is the character, if there is one.
std::optional<std::uint8_t> unicodeToCp437(char32_t character);

// Whether the character is one that cp437ToUnicode gives for a glyph with no
// ink (bytes 00h, 20h and FFh): a cell of it shows only its background.
constexpr bool isBlankGlyph(char32_t glyph) { return glyph == U' ' || glyph == U'\u00A0'; }

// A byte as the messages write it, in the PC manuals' notation: two
// upper-case hex digits and "h" ("0Dh").
std::string hexByte(std::uint8_t byte);

// Appends the UTF-8 encoding of a Unicode scalar value (U+0000..U+10FFFF,
// surrogates excluded; anything else is written as U+FFFD).
void appendUtf8(std::string& text, char32_t character);

struct DecodedUtf8 {
  char32_t character;
  std::size_t length;  // bytes taken from the text, 1..4
};

// Decodes the first character of the text. Empty text, a truncated sequence,
// an overlong form, a surrogate or a value past U+10FFFF give no result.
std::optional<DecodedUtf8> decodeUtf8(std::string_view text);

}  // namespace pc
