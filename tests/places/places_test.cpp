#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "frontends/headless/capture_script.h"
#include "frontends/places/place_front_end.h"
#include "pc/pc_keys.h"
#include "run_viewer.h"
#include "virtual_terminal.h"

namespace frontends::places {
namespace {

using testing_support::readFile;
using testing_support::TempDir;
using testing_support::writeFile;

TEST(ReadingScript, KeysAndTimesReadBackAsTheyWere) {
  const headless::ScriptKey keys[] = {
      {pc::kKeyUp},
      {pc::kKeyEscape},
      {pc::kKeySpace},
      {pc::Keystroke{'a', 0x1E}},
      {pc::Keystroke{'#', 0x04}},   // would start a comment
      {pc::Keystroke{0x01, 0x1E}},  // Ctrl+A: no name
      {pc::functionKey(5, pc::KeyModifier::alt)},
      {pc::Keystroke{}, true},
  };
  const std::int64_t times_ns[] = {0, 1'000'000'001, 5 * pc::kNsPerSecond, 5'200'000'000, 14'268'550'000};
  std::vector<headless::KeyEvent> reading;
  for (const std::int64_t ns : times_ns) reading.push_back({pc::EmulatedTime{ns}, {std::begin(keys), std::end(keys)}});

  const headless::CaptureScript script =
      headless::parseCaptureScript(headless::readingScript(reading, pc::EmulatedTime{20'000'000'007}));
  ASSERT_EQ(script.key_events.size(), reading.size());
  for (std::size_t i = 0; i < reading.size(); ++i) {
    EXPECT_EQ(script.key_events[i].time, reading[i].time);
    ASSERT_EQ(script.key_events[i].keys.size(), std::size(keys));
    for (std::size_t k = 0; k < std::size(keys); ++k) {
      EXPECT_EQ(script.key_events[i].keys[k].keystroke, keys[k].keystroke) << headless::keyName(keys[k]);
      EXPECT_EQ(script.key_events[i].keys[k].is_break, keys[k].is_break);
    }
  }
  EXPECT_EQ(script.until, pc::EmulatedTime{20'000'000'007});
  EXPECT_EQ(headless::keyName({pc::Keystroke{0x01, 0x1E}}), "01:1E");
  EXPECT_EQ(headless::secondsText(pc::EmulatedTime{5'200'000'000}), "5.2");
  EXPECT_EQ(headless::secondsText(pc::EmulatedTime{18'756'234'567}, 3), "18.756");
  EXPECT_EQ(headless::secondsText(pc::EmulatedTime{12'000'900'000}, 3), "12");
}

TEST(ReadingText, KeepsTheKeysAndTheirSyncPointsInAFewCharacters) {
  const std::vector<headless::KeyEvent> reading = {
      {pc::EmulatedTime{4'224'567'891}, {{pc::kKeyRight}}},
      {pc::EmulatedTime{5'400'000'000}, {{pc::kKeyDown}, {pc::kKeyDown}}},
      {pc::EmulatedTime{3'600'000'000'000}, {{pc::Keystroke{'Q', 0x10}}, {pc::Keystroke{}, true}}},
  };
  const std::string text = readingAsText(reading);
  EXPECT_EQ(text, "39c~004d.wo~0050~0050.251m0~5110~b");
  const auto read = readingFromText(text);
  ASSERT_TRUE(read.has_value());
  ASSERT_EQ(read->size(), reading.size());
  for (std::size_t i = 0; i < reading.size(); ++i) {
    // Cut to the millisecond: after the sync point before, at or before its own.
    EXPECT_LE((*read)[i].time, reading[i].time);
    EXPECT_GT((*read)[i].time.ns, reading[i].time.ns - pc::kNsPerMs);
    ASSERT_EQ((*read)[i].keys.size(), reading[i].keys.size());
    for (std::size_t k = 0; k < reading[i].keys.size(); ++k) {
      EXPECT_EQ((*read)[i].keys[k].keystroke, reading[i].keys[k].keystroke);
      EXPECT_EQ((*read)[i].keys[k].is_break, reading[i].keys[k].is_break);
    }
  }
  const auto nothing = readingFromText("");
  ASSERT_TRUE(nothing.has_value());
  EXPECT_TRUE(nothing->empty());
  for (const char* broken :
       {"39c", "39c~004", "39c~00g0", "~004d", "39c~004d.", "-1~004d", "39c~004dx", "zzzzzzzz~0050"}) {
    EXPECT_FALSE(readingFromText(broken).has_value()) << broken;
  }
}

// zuv on a pseudo-terminal of 80x25 in a folder of the test's own, its
// screen kept in a terminal emulator.
class ViewerOnPty {
 public:
  ViewerOnPty(const std::filesystem::path& folder, const std::vector<std::string>& environment) {
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    child_ = forkpty(&master_, nullptr, nullptr, &size);
    if (child_ == 0) {
      if (chdir(folder.c_str()) != 0) _exit(100);
      setenv("TERM", "xterm-256color", 1);
      setenv("ZUV_FRONTEND", "terminal", 1);
      setenv("SDL_AUDIODRIVER", "dummy", 1);
      for (const std::string& setting : environment) putenv(const_cast<char*>(setting.c_str()));
      execl(ZUV_PROGRAM, "zuv", static_cast<char*>(nullptr));
      _exit(101);
    }
  }
  ~ViewerOnPty() {
    if (child_ > 0 && !exited_) {
      kill(child_, SIGKILL);
      waitpid(child_, nullptr, 0);
    }
    if (master_ >= 0) close(master_);
  }
  ViewerOnPty(const ViewerOnPty&) = delete;
  ViewerOnPty& operator=(const ViewerOnPty&) = delete;

  void type(std::string_view bytes) { ASSERT_EQ(write(master_, bytes.data(), bytes.size()), ssize_t(bytes.size())); }

  // Reads the terminal's output until `done` holds or `timeout_ms` passes;
  // whether it held.
  bool readUntil(const std::function<bool()>& done, int timeout_ms = 15'000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      pollfd fd{master_, POLLIN, 0};
      if (poll(&fd, 1, 20) <= 0) continue;
      char buffer[8192];
      const ssize_t got = read(master_, buffer, sizeof buffer);
      if (got <= 0) return done();
      terminal_.feed({buffer, static_cast<std::size_t>(got)});
    }
    return true;
  }
  // Reads until the screen has stayed as it is for `quiet_ms`.
  void settle(int quiet_ms = 700) {
    std::string last = screen();
    auto since = std::chrono::steady_clock::now();
    readUntil([&] {
      const std::string now = screen();
      if (now != last) {
        last = now;
        since = std::chrono::steady_clock::now();
      }
      return std::chrono::steady_clock::now() - since > std::chrono::milliseconds(quiet_ms);
    });
  }
  bool shows(std::string_view text) const { return screen().find(text) != std::string::npos; }
  // The 25 rows, trailing blanks dropped, a line each.
  std::string screen() const {
    std::string rows;
    for (int row = 0; row < 25; ++row) rows += terminal_.rowText(row, 80) + "\n";
    return rows;
  }
  int waitForExit() {
    int status = 0;
    bool reaped = false;
    readUntil([&] { return reaped = waitpid(child_, &status, WNOHANG) == child_; });
    // The terminal closes as the child ends, a moment before it can be reaped.
    for (int waited_ms = 0; !reaped && waited_ms < 2'000; waited_ms += 10) {
      usleep(10'000);
      reaped = waitpid(child_, &status, WNOHANG) == child_;
    }
    exited_ = reaped;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  int master_ = -1;
  pid_t child_ = -1;
  bool exited_ = false;
  frontends::testing::VirtualTerminal terminal_{25, 80};
};

// A capture's screen text with each row's trailing blanks dropped.
std::string trimmedRows(const std::string& screen) {
  std::istringstream lines(screen);
  std::string rows, line;
  while (std::getline(lines, line)) {
    while (!line.empty() && line.back() == ' ') line.pop_back();
    rows += line + "\n";
  }
  return rows;
}

constexpr char kDown[] = "\x1b[B";

// One key acts per pass and the keys typed meanwhile are dropped: each Down
// waits for the one before to show.
void scrollDown(ViewerOnPty& viewer, int lines) {
  for (int i = 0; i < lines; ++i) {
    viewer.type(kDown);
    viewer.settle(150);
  }
}

TEST(KeptReading, ZuvCaptureReplaysItToTheSameScreens) {
  TempDir dir;
  std::filesystem::copy_file(std::filesystem::path(ZUV_ISSUE_DIR) / "zuv-05.txt", dir / "zuv-05.txt");
  const std::string record = "ZUV_RECORD=" + (dir / "reading.zuv").string();
  std::string middle;
  {
    ViewerOnPty viewer(dir.path(), {record});
    ASSERT_TRUE(viewer.readUntil([&] { return viewer.shows("Hello again"); }));
    viewer.settle();
    scrollDown(viewer, 5);
    middle = viewer.screen();
    ASSERT_EQ(middle.find("Hello again"), std::string::npos) << middle;
    viewer.type("\x1b");
    ASSERT_EQ(viewer.waitForExit(), 0);
    // The end screen, less zuv's own word after it that no sound device
    // was there.
    std::string last = viewer.screen();
    if (const std::size_t said = last.find("zuv: no sound device"); said != std::string::npos) {
      last.erase(said, last.find('\n', said) - said);
    }

    // The kept reading, with the screen just before its last key (Esc) and
    // at its end.
    std::string script = readFile(dir / "reading.zuv");
    const std::size_t esc = script.rfind("at ");
    const std::string esc_time = script.substr(esc + 3, script.find(' ', esc + 3) - esc - 3);
    script += "at " + esc_time + " screen middle.txt\nat end screen end.txt\n";
    writeFile(dir / "replay.zuv", script);
    const std::string command =
        "cd '" + dir.path().string() + "' && '" + ZUV_CAPTURE_PROGRAM + "' replay.zuv >/dev/null 2>&1";
    ASSERT_EQ(WEXITSTATUS(std::system(command.c_str())), 0) << script;
    EXPECT_EQ(trimmedRows(readFile(dir / "middle.txt")), middle);
    EXPECT_EQ(trimmedRows(readFile(dir / "end.txt")), last);
  }
}

// ZUV_RECORD's file is written as the reading grows: through a FIFO the
// test reads, a key's line arrives while the viewer still runs, once the
// next key has begun an event of its own; the rest and `until` at the end.
TEST(KeptReading, IsWrittenAsTheReadingGrows) {
  TempDir dir;
  std::filesystem::copy_file(std::filesystem::path(ZUV_ISSUE_DIR) / "zuv-05.txt", dir / "zuv-05.txt");
  ASSERT_EQ(mkfifo((dir / "reading.zuv").c_str(), 0600), 0);
  // Open before the viewer, so that its open finds a reader.
  const int fifo = open((dir / "reading.zuv").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(fifo, 0);
  std::string kept;
  const auto readKept = [&] {
    char buffer[4096];
    for (ssize_t got; (got = read(fifo, buffer, sizeof buffer)) > 0;)
      kept.append(buffer, static_cast<std::size_t>(got));
  };
  const auto count = [&](std::string_view text) {
    std::size_t found = 0;
    for (std::size_t at = kept.find(text); at != std::string::npos; at = kept.find(text, at + 1)) ++found;
    return found;
  };
  ViewerOnPty viewer(dir.path(), {"ZUV_RECORD=" + (dir / "reading.zuv").string()});
  ASSERT_TRUE(viewer.readUntil([&] { return viewer.shows("Hello again"); }));
  viewer.settle();
  scrollDown(viewer, 2);
  readKept();
  EXPECT_EQ(count(" key Down\n"), 1u) << kept;
  EXPECT_EQ(count("until"), 0u) << kept;
  viewer.type("\x1b");
  EXPECT_EQ(viewer.waitForExit(), 0);
  readKept();
  close(fifo);
  EXPECT_EQ(count(" key Down\n"), 2u) << kept;
  EXPECT_EQ(count(" key Esc\n"), 1u) << kept;
  EXPECT_EQ(count("\nuntil "), 1u) << kept;
}

TEST(WatchingViewer, ShowsTheChangedArticleAtTheSamePlaceAndReadsOn) {
  TempDir dir;
  const std::string article = readFile(std::filesystem::path(ZUV_ISSUE_DIR) / "zuv-05.txt");
  writeFile(dir / "zuv-05.txt", article);
  ViewerOnPty viewer(dir.path(), {"ZUV_WATCH=1"});
  ASSERT_TRUE(viewer.readUntil([&] { return viewer.shows("Hello again"); }));
  viewer.settle();
  scrollDown(viewer, 5);
  const std::string before = viewer.screen();
  ASSERT_NE(before.find("same thing"), std::string::npos) << before;

  // An editor saves the article with one line changed, by writing a new
  // file and renaming it over the old one.
  std::string changed = article;
  changed.replace(changed.find("same thing"), 10, "SAME THING");
  writeFile(dir / "zuv-05.txt.new", changed);
  std::filesystem::rename(dir / "zuv-05.txt.new", dir / "zuv-05.txt");
  ASSERT_TRUE(viewer.readUntil([&] { return viewer.shows("SAME THING"); }, 10'000)) << viewer.screen();
  viewer.settle();
  std::string expected = before;
  expected.replace(expected.find("same thing"), 10, "SAME THING");
  EXPECT_EQ(viewer.screen(), expected);

  // The reading goes on from there.
  viewer.type(kDown);
  ASSERT_TRUE(viewer.readUntil([&] { return viewer.screen() != expected; }, 3'000));
  viewer.type("\x1b");
  EXPECT_EQ(viewer.waitForExit(), 0);
}

// An article put in place under the watching viewer that is not a regular
// file (a FIFO nobody writes, a link to /dev/zero) is refused by the run
// that follows, as at the start: the runtime error, within two seconds.
TEST(WatchingViewer, AnArticleReplacedByAFifoOrADeviceEndsWithTheRuntimeError) {
  const std::string article = readFile(std::filesystem::path(ZUV_ISSUE_DIR) / "zuv-05.txt");
  const std::function<void(const std::filesystem::path&)> replacements[] = {
      [](const std::filesystem::path& path) { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); },
      [](const std::filesystem::path& path) { std::filesystem::create_symlink("/dev/zero", path); },
  };
  for (const auto& replace : replacements) {
    TempDir dir;
    writeFile(dir / "zuv-05.txt", article);
    ViewerOnPty viewer(dir.path(), {"ZUV_WATCH=1"});
    ASSERT_TRUE(viewer.readUntil([&] { return viewer.shows("Hello again"); }));
    replace(dir / "zuv-05.new");
    std::filesystem::rename(dir / "zuv-05.new", dir / "zuv-05.txt");
    const auto replaced = std::chrono::steady_clock::now();
    EXPECT_EQ(viewer.waitForExit(), 5);
    EXPECT_LT(std::chrono::steady_clock::now() - replaced, std::chrono::seconds(2));
    EXPECT_TRUE(viewer.shows("Runtime error 005 at openArticle.")) << viewer.screen();
  }
}

}  // namespace
}  // namespace frontends::places
