// The text front end on a pseudo-terminal: a child process runs the real
// program on the bundled issue with the front end on the pty's slave side,
// told by the reading's news; the test types keys on the master side and
// feeds what arrives there to a terminal emulator (libvterm), whose
// scrollback and screen then hold the reading as lines.
#include "frontends/text/text_front_end.h"

#include <gtest/gtest.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "article/layout.h"
#include "driver/program.h"
#include "pc/machine.h"
#include "pty_run.h"
#include "run_viewer.h"
#include "tools/reading_watch.h"
#include "tools/zuv_check/issue_text.h"
#include "virtual_terminal.h"

namespace frontends::text {
namespace {

using testing::VirtualTerminal;

constexpr winsize kSize80x25{25, 80, 0, 0};

std::vector<std::uint8_t> bundledIssue() {
  const std::string text = testing_support::readFile(ZUV_ISSUE_DIR "/zuv-05.txt");
  return {text.begin(), text.end()};
}

// The child: the program on the bundled issue under the text front end, as
// zuv runs it; ends the process with the front end's status.
[[noreturn]] void runIssueAndExit() {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  tools::ReadingWatch watch(bundledIssue);
  std::string error;
  auto front_end = TextFrontEnd::open(STDIN_FILENO, STDOUT_FILENO, watch, &error);
  if (!front_end) _exit(100);
  pc::MachineConfig config;
  config.current_directory = ZUV_ISSUE_DIR;
  const int status = front_end->exitStatus(driver::runProgram(config, *front_end, {}, &watch));
  front_end.reset();
  _exit(status);
}

std::size_t lineEnds(const std::string& output) {
  return static_cast<std::size_t>(std::count(output.begin(), output.end(), '\n'));
}

// The real program's screens come slower than a test program's: each wait
// for its output gives it this long.
constexpr int kOutputWaitMs = 20'000;

struct Key {
  std::string bytes;
  std::size_t lines;  // the lines it brings
  bool switches;      // it changes section: the next key waits for the slide and fades (1.16 s)
};

// Runs the issue on a fresh pty and types each key once the lines the key
// before brought have come (and its section switch is over).
testing_support::PtyRun readOnPty(const std::vector<Key>& keys) {
  int master = -1;
  const pid_t child = forkpty(&master, nullptr, nullptr, &kSize80x25);
  if (child == 0) runIssueAndExit();
  testing_support::PtyRun run;
  testing_support::readUntil(
      master, run.output, [&] { return run.output.find("Section 1 of 8") != std::string::npos; }, kOutputWaitMs);
  // The first page: the keys' lines, a blank line, the heading, 17 lines.
  std::size_t expected = lineEnds(std::string(kKeysText)) + 2 + 17;
  testing_support::readUntil(
      master, run.output, [&] { return lineEnds(run.output) >= expected; }, kOutputWaitMs);
  for (const Key& key : keys) {
    EXPECT_EQ(write(master, key.bytes.data(), key.bytes.size()), static_cast<ssize_t>(key.bytes.size()));
    expected += key.lines;
    testing_support::readUntil(
        master, run.output, [&] { return lineEnds(run.output) >= expected; }, kOutputWaitMs);
    if (key.switches)
      testing_support::readUntil(
          master, run.output, [] { return false; }, 1'500);
  }
  testing_support::finishPtyRun(child, master, run, kOutputWaitMs);
  return run;
}

std::vector<std::string> splitLines(std::string_view text) {
  std::vector<std::string> lines;
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t end = text.find("\r\n", start);
    lines.emplace_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

TEST(TextFrontEnd, TheScrollbackHoldsTheSectionsNamesAndEveryLineReadAsPlainLines) {
  const std::string down = "\x1b[B", right = "\x1b[C";
  std::vector<Key> keys;
  for (int step = 1; step < 19; ++step) keys.push_back({down, 1, false});
  keys.push_back({down, 2, false});          // line 62 and the section's end
  keys.push_back({right, 2 + 7 + 1, true});  // section 2: all of it, and its end
  keys.push_back({right, 2 + 14, true});     // section 3's first page
  keys.push_back({"\x1b", 2, false});        // the end, after the closing sequence
  const testing_support::PtyRun run = readOnPty(keys);
  ASSERT_TRUE(WIFEXITED(run.wait_status));
  EXPECT_EQ(WEXITSTATUS(run.wait_status), 0);

  // Plain lines: text and line ends, no escape sequence nor any other
  // control byte, a CR only before an LF.
  for (std::size_t i = 0; i < run.output.size(); ++i) {
    const auto byte = static_cast<unsigned char>(run.output[i]);
    const bool line_end = byte == '\n' || (byte == '\r' && i + 1 < run.output.size() && run.output[i + 1] == '\n');
    ASSERT_TRUE(line_end || (byte >= 0x20 && byte != 0x7F)) << "byte " << static_cast<int>(byte) << " at " << i;
  }
  // The terminal is given back in the modes it had.
  testing_support::expectFreshPtyModes(run.modes_after);

  const std::vector<std::uint8_t> bytes = bundledIssue();
  const tools::zuv_check::ArticleLines lines = tools::zuv_check::mapLines(bytes);
  std::vector<std::string> expected = splitLines(kKeysText);
  auto section = [&](int number, int first, int last, bool end) {
    expected.push_back("");
    expected.push_back(tools::zuv_check::sectionHeading(number, tools::zuv_check::sectionName(lines, number)));
    for (int line = first; line <= last; ++line) expected.push_back(tools::zuv_check::readerLine(lines.text(line)));
    if (end) expected.push_back("End of section " + std::to_string(number) + " of 8.");
  };
  section(1, 27, 62, true);
  section(2, 66, 72, true);
  section(3, 89, 102, false);
  expected.push_back("");
  expected.push_back("The issue has ended.");
  EXPECT_EQ(splitLines(run.output), expected);

  VirtualTerminal terminal(25, 80);
  terminal.feed(run.output);
  std::vector<std::string> shown = terminal.scrollback();
  for (int row = 0; row < 25; ++row) shown.push_back(terminal.rowText(row, 80));
  while (!shown.empty() && shown.back().empty()) shown.pop_back();
  EXPECT_EQ(shown, expected);
  EXPECT_FALSE(terminal.altScreen());
}

TEST(TextFrontEnd, TheBreakKeyEndsTheIssueWithItsWordsAndTheTerminalAsItWas) {
  const testing_support::PtyRun run = readOnPty({{"\x03", 2, false}});
  ASSERT_TRUE(WIFEXITED(run.wait_status));
  EXPECT_EQ(WEXITSTATUS(run.wait_status), 255);
  const std::vector<std::string> lines = splitLines(run.output);
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[lines.size() - 2], "");
  EXPECT_EQ(lines.back(), "You stopped the issue with Ctrl+Break.");
  const termios fresh = testing_support::freshPtyModes();
  EXPECT_EQ(run.modes_after.c_lflag, fresh.c_lflag);
  EXPECT_EQ(run.modes_after.c_iflag, fresh.c_iflag);
}

// The typing line told as lines: each change once, the word echoed as it is
// typed, anything else a line of its own.
TEST(TextFrontEnd, TellsEachChangeOfTheTypingLineOnce) {
  using Kind = LineWords::Kind;
  const LineWords closed{};
  const LineWords hit2{Kind::choosing, ChoiceList::hits, "hit 2 of 9 \u2014 Section 4, line 3: AdLib"};
  const LineWords bookmark1{Kind::choosing, ChoiceList::bookmarks, "bookmark 1 of 1 \u2014 Section 5 of 8: A"};
  const LineWords told{Kind::told, ChoiceList::hits, "Bookmarked: Section 5 of 8: A"};
  const LineWords nowhere{Kind::said, ChoiceList::hits, "\"Zork\" is nowhere in the issue."};
  auto typing = [](std::string word) { return LineWords{Kind::typing, ChoiceList::hits, std::move(word)}; };
  auto finding = [](std::string word) { return LineWords{Kind::finding, ChoiceList::hits, std::move(word)}; };
  struct Case {
    const char* what;
    LineWords before, after;
    std::string written;
  };
  const Case cases[] = {
      {"Alt+/ opens the line", closed, typing(""), "Find: "},
      {"a character echoed", typing("AdLi"), typing("AdLib"), "b"},
      {"one of code page 437's", typing(""), typing("\u00e4"), "\u00e4"},
      {"Backspace: the word again", typing("AdLix"), typing("AdLi"), "\r\nFind: AdLi"},
      {"Alt+/ again: afresh", typing("AdLib"), typing(""), "\r\nFind: "},
      {"Enter ends the line", typing("AdLib"), finding("AdLib"), "\r\n"},
      {"a hit", finding("AdLib"), hit2, "hit 2 of 9 \u2014 Section 4, line 3: AdLib\r\n"},
      {"found nowhere", finding("Zork"), nowhere, "\"Zork\" is nowhere in the issue.\r\n"},
      {"the word mended from the hits", hit2, typing("AdLibx"), "Find: AdLibx"},
      {"a hit chosen: the news tells where", hit2, {Kind::chosen, ChoiceList::hits, ""}, ""},
      {"Esc while typing", typing("AdL"), closed, "\r\nFind closed.\r\n"},
      {"Esc while finding", finding("AdLib"), closed, "Find closed.\r\n"},
      {"Esc on the hits", hit2, closed, "Find closed.\r\n"},
      {"Esc on the bookmarks", bookmark1, closed, "Bookmarks closed.\r\n"},
      {"a line said goes with the next key", nowhere, closed, ""},
      {"a bookmark added", closed, told, "Bookmarked: Section 5 of 8: A\r\n"},
      {"added while typing", typing("Ad"), told, "\r\nBookmarked: Section 5 of 8: A\r\n"},
      {"what was told goes with the next key", told, closed, ""},
      {"the bookmarks' list", told, bookmark1, "bookmark 1 of 1 \u2014 Section 5 of 8: A\r\n"},
      {"nothing changed", hit2, hit2, ""},
      {"control bytes of a kept name",
       closed,
       {Kind::told, ChoiceList::hits, "Bookmarked: a\x1b[2J\x07"},
       "Bookmarked: a?[2J?\r\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(lineText(c.before, c.after), c.written) << c.what;
}

}  // namespace
}  // namespace frontends::text
