/*
 * Checks the key dispatcher's two lookups as plain functions, with no machine or screen behind
 * them. The first test runs a table of second key codes through extendedKeyAction, and the second
 * probes upCase at the edges of the letter range.
 */
#include "driver/dispatch.h"

#include <gtest/gtest.h>

namespace driver {
namespace {

// Each alias is the lower-case letter of a main code: 104 is 'h', which upper-cases to 72, 'H',
// the code for up.
TEST(Dispatch, SecondCodesAndTheirUpperCasedAliases) {
  struct Case {
    std::uint8_t code;
    ExtendedKeyAction action;
  };
  const Case cases[] = {
      {72, ExtendedKeyAction::up},
      {80, ExtendedKeyAction::down},
      {73, ExtendedKeyAction::pageUp},
      {81, ExtendedKeyAction::pageDown},
      {71, ExtendedKeyAction::home},
      {79, ExtendedKeyAction::end},
      {75, ExtendedKeyAction::previousSection},
      {77, ExtendedKeyAction::nextSection},
      // Alt+F1, Alt+F9, Alt+F2, Alt+F10, Ctrl+F10, Alt+F8, Alt+F4, Alt+F6
      {104, ExtendedKeyAction::up},
      {112, ExtendedKeyAction::down},
      {105, ExtendedKeyAction::pageUp},
      {113, ExtendedKeyAction::pageDown},
      {103, ExtendedKeyAction::home},
      {111, ExtendedKeyAction::end},
      {107, ExtendedKeyAction::previousSection},
      {109, ExtendedKeyAction::nextSection},
      // Codes that select nothing: F1, Insert, Delete, Esc as a second code.
      {59, ExtendedKeyAction::none},
      {82, ExtendedKeyAction::none},
      {83, ExtendedKeyAction::none},
      {27, ExtendedKeyAction::none},
      {0, ExtendedKeyAction::none},
      {200, ExtendedKeyAction::none},
  };
  // The cast makes a failure print the code as a number; a std::uint8_t would be streamed as a
  // character.
  for (const Case& c : cases) EXPECT_EQ(extendedKeyAction(c.code), c.action) << int(c.code);
}

TEST(Dispatch, UpCaseChangesOnlyLowerCaseLetters) {
  EXPECT_EQ(upCase('a'), 'A');
  EXPECT_EQ(upCase('z'), 'Z');
  EXPECT_EQ(upCase('A'), 'A');
  // '{' and '`' are the neighbours of 'z' and 'a', so an off-by-one range fails here; 0xE1 is 'a'
  // with the high bit set.
  EXPECT_EQ(upCase('{'), '{');
  EXPECT_EQ(upCase('`'), '`');
  EXPECT_EQ(upCase(0xE1), 0xE1);
  EXPECT_EQ(upCase(27), 27);
}

}  // namespace
}  // namespace driver
