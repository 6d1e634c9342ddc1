// The conversion of a UTF-8 article to CP437: each kind of character to its
// byte or ASCII form, and every refusal with its place and nothing written.

#include "tools/zuv_check/cp437_conversion.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "pc/cp437.h"

namespace {

// The text is measured up to its first NUL, so no case can contain a zero byte. Bytes from 80h up
// keep their value in the conversion to unsigned.
std::vector<std::uint8_t> bytesOf(std::string_view text) { return {text.begin(), text.end()}; }

struct ConvertedCase {
  const char* utf8;
  const char* cp437;
  int changed;
  int lfMadeCrLf = 0;
  bool lastLineEnded = false;
};

void PrintTo(const ConvertedCase& c, std::ostream* out) { *out << c.utf8; }

const ConvertedCase kConvertedCases[] = {
    {"  Caf\u00e9\r\n", "  Caf\x82\r\n", 1},
    {"\u201cquoted\u201d", "\"quoted\"\r\n", 2, 0, true},
    {"\u2018single\u2019 \u201alow\u201b\r\n", "'single' 'low'\r\n", 4},
    {"a\u2014b \u2013 c\u2212d\r\n", "a-b - c-d\r\n", 3},
    {"wait\u2026\r\n", "wait...\r\n", 1},
    // U+00A0 becomes a space, not FFh: the table's choice.
    {"10\u00a0km\r\n", "10 km\r\n", 1},
    {"\u00a3 \u00bd \u2591\u2554\u2550\u00b0 \u03c0\r\n", "\x9C \xAB \xB0\xC9\xCD\xF8 \xE3\r\n", 7},
    {"\u263a\u2302\r\n", "\x01\x7F\r\n", 2},
    {"\xEF\xBB\xBF  text\r\n", "  text\r\n", 1},
    // Line ends as the viewer reads them, whatever the editor wrote.
    {"  one\n  two\r\n\n  four\n", "  one\r\n  two\r\n\r\n  four\r\n", 0, 3},
    {"\n", "\r\n", 0, 1},
    {"  last\n  open", "  last\r\n  open\r\n", 0, 1, true},
    // Other ASCII control bytes are themselves: the check reports what needs it.
    {"  plain\tascii\a\r\n", "  plain\tascii\a\r\n", 0},
    {"", "", 0},
};

class Converted : public testing::TestWithParam<ConvertedCase> {};

TEST_P(Converted, ToItsBytes) {
  const ConvertedCase& c = GetParam();
  const tools::zuv_check::Cp437Conversion result = tools::zuv_check::convertUtf8ToCp437(bytesOf(c.utf8));
  ASSERT_TRUE(result.converted()) << tools::zuv_check::describeRefusal(result.refusals.front());
  EXPECT_EQ(std::string(result.bytes.begin(), result.bytes.end()), c.cp437);
  EXPECT_EQ(result.changed, c.changed);
  EXPECT_EQ(result.lfMadeCrLf, c.lfMadeCrLf);
  EXPECT_EQ(result.lastLineEnded, c.lastLineEnded);
}

INSTANTIATE_TEST_SUITE_P(Cp437Conversion, Converted, testing::ValuesIn(kConvertedCases));

// Every byte whose glyph the reader sees comes back from its character.
TEST(Cp437Conversion, EveryShownGlyphToItsByte) {
  for (int byte = 1; byte < 0xFF; ++byte) {
    if ((byte >= 7 && byte <= 10) || byte == 13) continue;
    std::string utf8;
    pc::appendUtf8(utf8, pc::cp437ToUnicode(static_cast<std::uint8_t>(byte)));
    const tools::zuv_check::Cp437Conversion result = tools::zuv_check::convertUtf8ToCp437(bytesOf(utf8));
    ASSERT_TRUE(result.converted()) << "byte " << byte;
    EXPECT_EQ(result.bytes, (std::vector<std::uint8_t>{static_cast<std::uint8_t>(byte), 13, 10})) << "byte " << byte;
  }
}

// Line and column count from 1, and columns count characters, not bytes. For a byte that is not
// UTF-8, `character` holds the byte itself, as there is no code point.
struct RefusedCase {
  const char* name;
  const char* utf8;
  int line, column;
  tools::zuv_check::RefusalKind kind;
  char32_t character;
  const char* description;
};

void PrintTo(const RefusedCase& c, std::ostream* out) { *out << c.name; }

const RefusedCase kRefusedCases[] = {
    {"a snowman", "  line 1\r\n  a \u2603 b\r\n", 2, 5, tools::zuv_check::RefusalKind::noCp437Form, U'\u2603',
     "U+2603 '\u2603' has no CP437 form and no ASCII one"},
    {"after LF line ends", "x\n\ny\u20ac", 3, 2, tools::zuv_check::RefusalKind::noCp437Form, U'\u20ac',
     "U+20AC '\u20ac' has no CP437 form"},
    // The viewer would take the 'y' for the CR's LF.
    {"a lone CR", "  x\ry\r\n", 1, 4, tools::zuv_check::RefusalKind::loneCr, U'\r',
     "CR not followed by LF: the viewer takes the byte after a CR for its LF and never shows it"},
    {"a CR ending the text", "  x\r\n  y\r", 2, 4, tools::zuv_check::RefusalKind::loneCr, U'\r', "end the line"},
    {"columns in characters", "\u00e9\u00e9\u00e9\U0001F600", 1, 4, tools::zuv_check::RefusalKind::noCp437Form,
     U'\U0001F600', "U+1F600"},
    {"a bullet, CP437's BEL", "  \u2022 item", 1, 3, tools::zuv_check::RefusalKind::controlByte, U'\u2022',
     "U+2022 '\u2022' is CP437 only as byte 07h, which the viewer's console acts on instead of showing"},
    {"a note, CP437's CR", "\u266a", 1, 1, tools::zuv_check::RefusalKind::controlByte, U'\u266a', "byte 0Dh"},
    {"a circle, CP437's tab", "o\u25cb", 1, 2, tools::zuv_check::RefusalKind::controlByte, U'\u25cb',
     "byte 09h, which editors and the check take for a tab"},
    {"a C1 control, named by its code alone", "\u0085", 1, 1, tools::zuv_check::RefusalKind::noCp437Form, U'\u0085',
     "U+0085 has no CP437 form"},
    {"a CP437 byte", "  Caf\x82\r\n", 1, 6, tools::zuv_check::RefusalKind::notUtf8, 0x82,
     "byte 82h is not UTF-8 (a file already in CP437 or another code page?)"},
};

class Refused : public testing::TestWithParam<RefusedCase> {};

TEST_P(Refused, WithItsPlaceAndNoBytes) {
  const RefusedCase& c = GetParam();
  const tools::zuv_check::Cp437Conversion result = tools::zuv_check::convertUtf8ToCp437(bytesOf(c.utf8));
  // Must be fatal, since front() on an empty list is undefined.
  ASSERT_EQ(result.refusals.size(), 1u);
  const tools::zuv_check::Cp437Refusal& refusal = result.refusals.front();
  EXPECT_EQ(refusal.line, c.line);
  EXPECT_EQ(refusal.column, c.column);
  EXPECT_EQ(refusal.kind, c.kind);
  EXPECT_EQ(refusal.character, c.character);
  EXPECT_THAT(tools::zuv_check::describeRefusal(refusal), testing::HasSubstr(c.description));
  // A refusal leaves no partial result that a caller could write by mistake.
  EXPECT_TRUE(result.bytes.empty());
}

INSTANTIATE_TEST_SUITE_P(Cp437Conversion, Refused, testing::ValuesIn(kRefusedCases));

TEST(Cp437Conversion, NamesEveryRefusedCharacterInOrder) {
  const tools::zuv_check::Cp437Conversion result =
      tools::zuv_check::convertUtf8ToCp437(bytesOf("\u2603 \u00e9\r\n\u2603\u2603"));
  ASSERT_EQ(result.refusals.size(), 3u);
  EXPECT_EQ(result.refusals[0].line, 1);
  EXPECT_EQ(result.refusals[0].column, 1);
  EXPECT_EQ(result.refusals[1].line, 2);
  EXPECT_EQ(result.refusals[1].column, 1);
  EXPECT_EQ(result.refusals[2].column, 2);
  EXPECT_TRUE(result.bytes.empty());
}

}  // namespace
