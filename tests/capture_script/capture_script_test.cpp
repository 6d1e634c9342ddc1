// The capture script's language as its one table of words gives it: what a
// script's lines build, each message a wrong line gets (word for word: the
// messages are what a script's author reads), and the man page's list of
// words held against the table, read from the man page itself.
#include "frontends/headless/capture_script.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "pc/pc_keys.h"

namespace {

using frontends::headless::parseCaptureScript;
using frontends::headless::ScriptError;
using frontends::headless::ScriptWord;

pc::EmulatedTime seconds(double s) { return pc::EmulatedTime{static_cast<std::int64_t>(s * pc::kNsPerSecond)}; }

TEST(CaptureScript, WordsAreReadInAnyCaseWithCommentsAndCarriageReturns) {
  const auto script = parseCaptureScript(
      "# a reading\r\n"
      "AT 1.5 Key up PGDN x  # two keys and a letter\r\n"
      "at 2 TYPE a b\n"
      "at END Screen end.txt\n"
      "at 3 png three.png\n"
      "Until 9\n"
      "at 4 cells four.bin\n");
  ASSERT_EQ(script.key_events.size(), 4u);
  EXPECT_EQ(script.key_events[0].time, seconds(1.5));
  ASSERT_EQ(script.key_events[0].keys.size(), 3u);
  EXPECT_EQ(script.key_events[0].keys[0].keystroke, pc::kKeyUp);
  EXPECT_EQ(script.key_events[0].keys[1].keystroke, pc::kKeyPageDown);
  // "a b": three characters, a tenth of a second apart, the space kept.
  EXPECT_EQ(script.key_events[2].time, seconds(2.1));
  EXPECT_EQ(script.key_events[2].keys[0].keystroke, *pc::printableKeystroke(' '));
  EXPECT_EQ(script.key_events[3].time, seconds(2.2));
  ASSERT_EQ(script.captures.size(), 3u);
  EXPECT_EQ(script.captures[0].file, "three.png");
  EXPECT_EQ(script.captures[1].file, "four.bin");
  EXPECT_EQ(script.captures[2].file, "end.txt");  // the end's last
  EXPECT_FALSE(script.captures[2].time.has_value());
  EXPECT_EQ(script.until, seconds(9));
}

// Without `until` a run stops at 600 s, or a minute past its last key
// where that is later: a reading cut short before its `until` keeps every
// key, however long. A script's own `until` is kept, later keys or not.
TEST(CaptureScript, WithoutUntilTheRunGoesOnAMinutePastTheLastKey) {
  const struct {
    const char* script;
    double until;
    const char* until_text;
  } cases[] = {
      {"", 600, "600"},
      {"at 539.5 key Up\n", 600, "600"},
      {"at 700.25 key Up\nat 12 key Down\n", 760.25, "760.25"},
      {"at 700 key Up\nuntil 650\n", 650, "650"},
  };
  for (const auto& c : cases) {
    const auto script = parseCaptureScript(c.script);
    EXPECT_EQ(script.until, seconds(c.until)) << c.script;
    EXPECT_EQ(script.until_text, c.until_text) << c.script;
  }
  // A capture is held against that end.
  EXPECT_NO_THROW(parseCaptureScript("at 700 key Up\nat 759 screen a.txt\n"));
  try {
    parseCaptureScript("at 700 key Up\nat 761 screen a.txt\n");
    ADD_FAILURE() << "accepted";
  } catch (const ScriptError& error) {
    EXPECT_STREQ(error.what(), "this capture's time is after the run's default end at 760 s");
  }
}

TEST(CaptureScript, EachWrongLineGetsItsMessageAtItsLine) {
  struct Case {
    std::string script;
    int line;
    std::string message;
  };
  const Case cases[] = {
      {"play 1\n", 1, "unknown command 'play' (at, wav, video, until, endscreen, place, motion)"},
      {"motion still\n", 1, "usage: motion faithful|calm"},
      {"motion calm\nmotion calm\n", 2, "motion given twice"},
      {"until\n", 1, "usage: until T"},
      {"until 1 2\n", 1, "usage: until T"},
      {"until soon\n", 1, "not a time in seconds: 'soon'"},
      {"until 1\nUNTIL 2\n", 2, "until given twice"},
      {"place s=1\nplace s=2\n", 2, "place given twice"},
      {"wav a.wav\nwav b.wav\n", 2, "wav given twice"},
      {"wav\n", 1, "usage: wav FILE"},
      {"at 1\n", 1, "usage: at T key|type|screen|cells|dac|png|video|stop ..."},
      {"at x key Up\n", 1, "not a time in seconds: 'x'"},
      {"at 1 jump\n", 1, "unknown action 'jump' (key, type, screen, cells, dac, png, video, stop)"},
      {"at end key Up\n", 1, "only screen, cells, dac and png can be written at end"},
      {"at end jump x\n", 1, "only screen, cells, dac and png can be written at end"},
      {"at 1 screen\n", 1, "usage: at T screen FILE"},
      {"at 1 PNG a.png b.png\n", 1, "usage: at T png FILE"},
      {"at end dac\n", 1, "usage: at T dac FILE"},
      {"at 1 key\n", 1, "usage: at T key K [K...]"},
      {"at 1 key Up Foo\n", 1, "unknown key 'Foo'"},
      {"at 1 type\n", 1, "usage: at T type TEXT"},
      {"at 1 type # only a comment\n", 1, "usage: at T type TEXT"},
      {"at 1 type a\x01\n", 1, "cannot type this character (code 1)"},
      {"at 2 png a.png\nuntil 1\n", 1, "this capture's time is after `until 1` on line 2"},
      {"at 601 screen a.txt\n", 1, "this capture's time is after the run's default end at 600 s"},
      {"wav a\nat 1 png ./a\n", 2, "'./a' is also written by line 1; a wav or video output needs a path of its own"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    try {
      parseCaptureScript(c.script);
      ADD_FAILURE() << "accepted";
    } catch (const ScriptError& error) {
      EXPECT_EQ(error.line(), c.line);
      EXPECT_EQ(error.what(), c.message);
    }
  }
}

// The bold words of one roff line: a font macro's arguments alternate
// between its two fonts (.BI: bold, italic, bold, ...), and \fB, \fI and
// \fR switch within an argument.
std::vector<std::string> boldWords(const std::string& line) {
  std::istringstream in(line);
  std::string macro;
  in >> macro;
  if (macro.size() < 2 || macro[0] != '.') return {};
  const std::string fonts = macro.substr(1);
  if (fonts.find_first_not_of("BIR") != std::string::npos) return {};
  std::vector<std::string> arguments;
  std::string rest;
  std::getline(in, rest);
  for (std::size_t i = 0; i < rest.size();) {
    if (rest[i] == ' ') {
      ++i;
      continue;
    }
    const bool quoted = rest[i] == '"';
    const std::size_t start = quoted ? i + 1 : i;
    const std::size_t end = rest.find(quoted ? '"' : ' ', start);
    arguments.push_back(rest.substr(start, end == std::string::npos ? std::string::npos : end - start));
    i = end == std::string::npos ? rest.size() : end + 1;
  }
  std::vector<std::string> words;
  std::string word;
  const auto endWord = [&] {
    if (!word.empty()) words.push_back(word);
    word.clear();
  };
  for (std::size_t a = 0; a < arguments.size(); ++a) {
    char font = fonts[fonts.size() == 1 ? 0 : a % 2];
    const std::string& argument = arguments[a];
    for (std::size_t i = 0; i < argument.size(); ++i) {
      if (argument[i] == '\\' && i + 1 < argument.size()) {
        if (argument[i + 1] == 'f' && i + 2 < argument.size()) {
          endWord();
          font = argument[i + 2];
          i += 2;
          continue;
        }
        if (argument[i + 1] == '-') {
          if (font == 'B') word += '-';
          ++i;
          continue;
        }
      }
      const char c = argument[i];
      if (font == 'B' && (std::isalnum(static_cast<unsigned char>(c)) || c == '-')) {
        word += c;
      } else {
        endWord();
      }
    }
    endWord();
  }
  return words;
}

// The words of each item of the man page's SCRIPT section (the line after
// each .TP or .TQ); nullopt when the page has no such section.
std::optional<std::vector<std::vector<std::string>>> manPageItems(const std::string& page) {
  std::istringstream lines(page);
  std::vector<std::vector<std::string>> items;
  bool in_section = false;
  bool found = false;
  bool item_next = false;
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with(".SH ")) {
      in_section = line == ".SH SCRIPT";
      found = found || in_section;
      continue;
    }
    if (!in_section) continue;
    if (item_next) items.push_back(boldWords(line));
    item_next = line == ".TP" || line == ".TQ";
  }
  if (!found) return std::nullopt;
  return items;
}

TEST(CaptureScript, TheManPageListsEveryWordOfTheTableAndNoOther) {
  std::ifstream file(std::filesystem::path(ZUV_SOURCE_ROOT) / "docs/man/zuv-capture.1", std::ios::binary);
  const std::string page((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  const auto items = manPageItems(page);
  ASSERT_TRUE(items) << "docs/man/zuv-capture.1: no SCRIPT section";
  const std::vector<ScriptWord> commands = frontends::headless::scriptCommands();
  const std::vector<ScriptWord> actions = frontends::headless::scriptActions();
  // A command is an item of its own; an action is an `at` item's.
  std::set<std::string> commands_listed;
  std::set<std::string> actions_listed;
  for (const std::vector<std::string>& item : *items) {
    SCOPED_TRACE(testing::PrintToString(item));
    ASSERT_FALSE(item.empty()) << "an item with no word in bold";
    if (item[0] != "at") {
      EXPECT_EQ(item.size(), 1u) << "a command item names one word";
      commands_listed.insert(item[0]);
      continue;
    }
    commands_listed.insert("at");
    for (std::size_t i = 1; i < item.size(); ++i) {
      if (item[i] != frontends::headless::kAtEndWord) actions_listed.insert(item[i]);
    }
  }
  std::set<std::string> command_words;
  for (const ScriptWord& word : commands) command_words.insert(std::string(word.word));
  std::set<std::string> action_words;
  for (const ScriptWord& word : actions) action_words.insert(std::string(word.word));
  EXPECT_EQ(commands_listed, command_words);
  EXPECT_EQ(actions_listed, action_words);
}

}  // namespace
