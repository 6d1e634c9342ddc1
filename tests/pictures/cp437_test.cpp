// Code page 437 and UTF-8, as the picture sources and the front ends use them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>

#include "pc/cp437.h"

namespace {

using pc::cp437ToUnicode;
using pc::unicodeToCp437;

// Bytes below 0x20 and 0x7F must give their screen glyphs, not control characters. 0x00 and 0x20
// both show a space, while 0xFF is the separate no-break space.
TEST(Cp437, ShowsTheIbmPcGlyphs) {
  const std::pair<std::uint8_t, char32_t> glyphs[] = {
      {0x00, U' '},      {0x01, U'\u263A'}, {0x0F, U'\u263C'}, {0x1B, U'\u2190'}, {0x1F, U'\u25BC'},
      {0x20, U' '},      {0x41, U'A'},      {0x7E, U'~'},      {0x7F, U'\u2302'}, {0x80, U'\u00C7'},
      {0x9E, U'\u20A7'}, {0xB0, U'\u2591'}, {0xC5, U'\u253C'}, {0xDB, U'\u2588'}, {0xE1, U'\u00DF'},
      {0xEE, U'\u03B5'}, {0xF9, U'\u2219'}, {0xFA, U'\u00B7'}, {0xFB, U'\u221A'}, {0xFF, U'\u00A0'},
  };
  for (const auto& [byte, glyph] : glyphs) EXPECT_EQ(cp437ToUnicode(byte), glyph) << int{byte};
}

// Zero is left out because it shares the space with 0x20, so the set insertion would fail on the
// duplicate.
TEST(Cp437, EveryByteButZeroHasItsOwnCharacterAndMapsBack) {
  std::set<char32_t> seen;
  for (int byte = 1; byte <= 255; ++byte) {
    const char32_t glyph = cp437ToUnicode(static_cast<std::uint8_t>(byte));
    EXPECT_TRUE(seen.insert(glyph).second) << byte;
    EXPECT_EQ(unicodeToCp437(glyph), byte) << byte;
  }
  // The way back from a space has to pick one of its two bytes, and that is 0x20.
  EXPECT_EQ(unicodeToCp437(cp437ToUnicode(0x00)), 0x20);
}

// U+007F has no byte although byte 0x7F exists, since that byte shows U+2302.
TEST(Cp437, CharactersWithoutAGlyphHaveNoByte) {
  for (const char32_t character : {U'\0', U'\t', U'\n', U'\x7F', U'\u2603', U'\u00C0', U'\U0001F600'}) {
    EXPECT_EQ(unicodeToCp437(character), std::nullopt) << static_cast<unsigned>(character);
  }
}

TEST(Utf8, EncodesAndDecodesEveryLength) {
  const std::pair<char32_t, const char*> encodings[] = {
      {U'A', "A"},
      {U'\u00A0', "\xC2\xA0"},
      {U'\u221A', "\xE2\x88\x9A"},
      {U'\U0001F600', "\xF0\x9F\x98\x80"},
  };
  for (const auto& [character, bytes] : encodings) {
    std::string text;
    pc::appendUtf8(text, character);
    EXPECT_EQ(text, bytes);
    // The extra text shows that decoding stops after one character: the length must count its own
    // bytes only.
    const auto decoded = pc::decodeUtf8(text + "tail");
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->character, character);
    EXPECT_EQ(decoded->length, text.size());
  }
}

TEST(Utf8, WritesAReplacementForNonCharacters) {
  // A surrogate and the first value past U+10FFFF; both come out as U+FFFD, EF BF BD in UTF-8.
  for (const char32_t bad : {char32_t{0xD800}, char32_t{0x110000}}) {
    std::string text;
    pc::appendUtf8(text, bad);
    EXPECT_EQ(text, "\xEF\xBF\xBD");
  }
}

TEST(Utf8, RejectsMalformedSequences) {
  // Empty input, a stray continuation byte, overlong forms (C0 80 would be U+0000), a surrogate, a
  // value past U+10FFFF, a cut-off sequence, a wrong second byte and invalid lead bytes.
  for (const char* bad : {"", "\x80", "\xC0\x80", "\xC1\xBF", "\xE0\x80\x80", "\xED\xA0\x80", "\xF4\x90\x80\x80",
                          "\xE2\x88", "\xE2\x41\x9A", "\xF8\x88\x80\x80\x80", "\xFF"}) {
    EXPECT_FALSE(pc::decodeUtf8(bad).has_value()) << testing::PrintToString(std::string(bad));
  }
}

}  // namespace
