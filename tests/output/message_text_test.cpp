// A user's value in a message: what is shown escaped and what as it is.
#include <gtest/gtest.h>

#include <string>

#include "output/message_text.h"

namespace {

TEST(MessageText, ControlsAndBrokenUtf8AreEscapedAndTextIsKept) {
  struct Case {
    std::string text;
    std::string shown;
  };
  const Case cases[] = {
      {"plain.png", "plain.png"},
      {"caf\xC3\xA9.png", "caf\xC3\xA9.png"},                              // é, UTF-8
      {"\xE2\x82\xAC \xF0\x9F\x8E\xB5", "\xE2\x82\xAC \xF0\x9F\x8E\xB5"},  // € and a four-byte note
      {std::string("a\0b", 3), "a\\x00b"},
      {"\x1B[2J\x07", "\\x1B[2J\\x07"},
      {"\x7F", "\\x7F"},
      {"\x9B"
       "31m",
       "\\x9B31m"},  // a lone C1 byte: CSI to an 8-bit terminal
      {"\xC2\x9B"
       "31m",
       "\\xC2\\x9B31m"},                             // U+009B as UTF-8 is the same control
      {"\xC2\xA0", "\xC2\xA0"},                      // U+00A0, just past the C1 controls
      {"\xC3", "\\xC3"},                             // cut short
      {"\xC3(", "\\xC3("},                           // a lead byte without its continuation
      {"\xC0\xAF", "\\xC0\\xAF"},                    // overlong '/'
      {"\xED\xA0\x80", "\\xED\\xA0\\x80"},           // a surrogate
      {"\xF4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"},  // past U+10FFFF
      {"\xFF\xFE", "\\xFF\\xFE"},
      {"back\\slash", "back\\\\slash"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    EXPECT_EQ(output::escaped(c.text), c.shown);
  }
}

TEST(MessageText, QuotedEscapesItsQuote) {
  EXPECT_EQ(output::quoted("it's \x9B"), "'it\\'s \\x9B'");
  EXPECT_EQ(output::escaped("it's"), "it's");
}

}  // namespace
