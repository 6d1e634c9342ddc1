// The bytes the console acts on instead of showing, and the bytes zuv-check
// warns of inside a shown line, are one set: every byte goes through both.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "console/console.h"
#include "fixture_lines.h"
#include "pc/machine.h"
#include "screen_reading.h"
#include "tools/zuv_check/article_check.h"

namespace console {
namespace {

// Whether the console shows "ab", the byte and "cd" as five glyphs in a row.
bool consoleShows(std::uint8_t byte) {
  pc::NullFrontEnd front_end;
  pc::Machine machine{pc::MachineConfig{}, front_end};
  Console console;
  startConsole(console, machine);
  setCursor(console, 10, 5);
  const std::string written = std::string("ab") + static_cast<char>(byte) + "cd";
  writeText(console, written);
  return testing_support::rowText(machine.textMemory(), 5).substr(9, 5) == written && machine.cursor().column == 14 &&
         machine.cursor().row == 4;
}

// Whether the checker warns of the byte inside a line the viewer shows.
bool checkerWarns(std::uint8_t byte) {
  testing_support::FixtureLines lines = testing_support::validLines(960);
  testing_support::lineAt(lines, 100) = std::string("  li") + static_cast<char>(byte) + "ne 100\r\n";
  const tools::zuv_check::ArticleReport report =
      tools::zuv_check::checkArticle(testing_support::joined(lines), "zuv-05.txt");
  return std::any_of(report.problems.begin(), report.problems.end(), [](const tools::zuv_check::Problem& problem) {
    return problem.line == 100 && problem.kind == tools::zuv_check::ProblemKind::consoleControlByte;
  });
}

TEST(CheckerBytes, TheCheckerWarnsOfExactlyTheBytesTheConsoleActsOn) {
  int acted_on = 0;
  for (int byte = 0; byte < 0x100; ++byte) {
    // CR ends the line in the article file before the console sees it.
    if (byte == '\r') continue;
    const bool acts = !consoleShows(static_cast<std::uint8_t>(byte));
    acted_on += acts ? 1 : 0;
    EXPECT_EQ(checkerWarns(static_cast<std::uint8_t>(byte)), acts) << "byte " << byte;
  }
  EXPECT_GT(acted_on, 0);
}

}  // namespace
}  // namespace console
