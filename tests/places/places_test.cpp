#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <filesystem>
#include <functional>
#include <span>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "driver/program.h"
#include "frontends/headless/capture_script.h"
#include "frontends/places/place_front_end.h"
#include "frontends/places/reading_runs.h"
#include "pc/machine.h"
#include "pc/pc_keys.h"
#include "run_viewer.h"
#include "tools/issue_find.h"
#include "tools/place_text.h"
#include "tools/zuv/bookmarks.h"
#include "tools/zuv/kept_reading.h"
#include "tools/zuv_check/issue_text.h"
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
  // The times range from zero and whole seconds to a single nanosecond past a second, so the
  // script text must keep up to nine decimals to read back equal.
  const std::int64_t times_ns[] = {0, 1'000'000'001, 5 * pc::kNsPerSecond, 5'200'000'000, 14'268'550'000};
  std::vector<headless::KeyEvent> reading;
  for (const std::int64_t ns : times_ns) reading.push_back({pc::EmulatedTime{ns}, {std::begin(keys), std::end(keys)}});

  const headless::CaptureScript script =
      headless::parseCaptureScript(headless::readingScript(reading, pc::EmulatedTime{20'000'000'007}));
  // A fatal check, because the loop below indexes both lists by the same position.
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
  // A key without a name is written as its character and scan code in hex.
  EXPECT_EQ(headless::keyName({pc::Keystroke{0x01, 0x1E}}), "01:1E");
  EXPECT_EQ(headless::secondsText(pc::EmulatedTime{5'200'000'000}), "5.2");
  EXPECT_EQ(headless::secondsText(pc::EmulatedTime{18'756'234'567}, 3), "18.756");
  // With three decimals 12.0009 s is cut, not rounded, to 12.000, and the trailing zeros then go;
  // rounding would have given 12.001.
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
  const std::vector<headless::KeyEvent> read = readingFromText(text);
  ASSERT_EQ(read.size(), reading.size());
  for (std::size_t i = 0; i < reading.size(); ++i) {
    // Cut to the millisecond: after the sync point before, at or before its own.
    EXPECT_LE(read[i].time, reading[i].time);
    EXPECT_GT(read[i].time.ns, reading[i].time.ns - pc::kNsPerMs);
    ASSERT_EQ(read[i].keys.size(), reading[i].keys.size());
    for (std::size_t k = 0; k < reading[i].keys.size(); ++k) {
      EXPECT_EQ(read[i].keys[k].keystroke, reading[i].keys[k].keystroke);
      EXPECT_EQ(read[i].keys[k].is_break, reading[i].keys[k].is_break);
    }
  }
  EXPECT_TRUE(readingFromText("").empty());
}

// Grown as the reading grows (a key at a new sync point, or one more at the
// last one's), the text is the one made from the whole reading at once.
TEST(ReadingText, GrownKeyByKeyIsTheWholeReadingsText) {
  const std::vector<headless::KeyEvent> whole = {
      {pc::EmulatedTime{4'224'567'891}, {{pc::kKeyRight}}},
      {pc::EmulatedTime{5'400'000'000}, {{pc::kKeyDown}, {pc::kKeyDown}, {pc::Keystroke{}, true}}},
      {pc::EmulatedTime{3'600'000'000'000}, {{pc::Keystroke{'Q', 0x10}}}},
  };
  ReadingText grown;
  std::vector<headless::KeyEvent> reading;
  for (const headless::KeyEvent& event : whole) {
    reading.push_back({event.time, {}});
    for (const headless::ScriptKey& key : event.keys) {
      reading.back().keys.push_back(key);
      grown.grow(reading);
      EXPECT_EQ(grown.text(), readingAsText(reading));
    }
  }
}

// A text that is no reading, or holds more than a reading can, is refused
// with a line the page can show, however large its numbers.
TEST(ReadingText, RefusesBrokenTextsAndReadingsPastItsBounds) {
  const std::string four_hours = [] {
    char digits[16];
    return std::string(digits, std::to_chars(digits, digits + sizeof digits, kMostReadingMs, 36).ptr);
  }();
  const std::string past_four_hours = [] {
    char digits[16];
    return std::string(digits, std::to_chars(digits, digits + sizeof digits, kMostReadingMs + 1, 36).ptr);
  }();
  std::string most_keys = "1";
  for (std::size_t k = 0; k < kMostReadingKeys; ++k) most_keys += "~0050";
  struct Case {
    std::string text;
    const char* refusal;  // empty: the reading is taken
  };
  const Case cases[] = {
      {"39c", "broken at key event 1"},
      {"39c~004", "broken at key event 1"},
      {"39c~00g0", "broken at key event 1"},
      {"~004d", "broken at key event 1"},
      {"39c~004d.", "broken at key event 2"},
      {"-1~004d", "broken at key event 1"},
      {"39c~004dx", "broken at key event 1"},
      {four_hours + "~0050", ""},
      {past_four_hours + "~0050", "past 4 hours at key event 1"},
      {"1~0050." + four_hours + "~0050", "past 4 hours at key event 2"},
      {"zzzzzzzzzzzzzzzzzzzz~0050", "past 4 hours at key event 1"},  // more than 64 bits
      {"gjdgxs~0050", "past 4 hours at key event 1"},                // 10^9 ms
      {most_keys, ""},
      {most_keys + "~0050", "more than 20000 keys"},
  };
  for (const Case& c : cases) {
    const std::string shown = c.text.substr(0, 40);
    if (*c.refusal == '\0') {
      EXPECT_NO_THROW(readingFromText(c.text)) << shown;
      continue;
    }
    try {
      readingFromText(c.text);
      ADD_FAILURE() << shown << " was taken";
    } catch (const ReadingTextError& error) {
      EXPECT_NE(std::string(error.what()).find(c.refusal), std::string::npos) << shown << ": " << error.what();
    }
  }
}

// A shown front end that listens: it keeps every frame's screen and every
// sample, presses its keys at the first sync point at or after their
// times, and closes the program at `close_at`. Its needs are none of the
// defaults, so that a front end standing before it that drops one shows.
class Listener final : public pc::FrontEnd {
 public:
  struct Shown {
    std::int64_t number;
    pc::TextMemory text;
    pc::DacRegisters dac;
  };
  Listener(std::vector<headless::KeyEvent> keys, pc::EmulatedTime close_at)
      : keys_(std::move(keys)), close_at_(close_at) {}
  static constexpr pc::FrontEndNeeds kNeeds{true, 256};

  std::vector<Shown> frames;
  std::vector<std::int16_t> samples;
  int serves = 0;

  pc::FrontEndNeeds needs() const override { return kNeeds; }
  void presentFrame(const pc::Frame& frame) override { frames.push_back({frame.number, frame.text, frame.dacAtEnd()}); }
  void playAudio(std::span<const std::int16_t> s) override { samples.insert(samples.end(), s.begin(), s.end()); }
  void pollInput(pc::EmulatedTime now, pc::HostInput& input) override {
    for (; next_ < keys_.size() && keys_[next_].time <= now; ++next_) {
      for (const headless::ScriptKey& key : keys_[next_].keys) input.pressKey(key.keystroke);
    }
    if (now >= close_at_) input.requestClose();
  }
  void holdTime(pc::EmulatedTime) override {}
  void standardOutput(std::string_view) override {}
  void fileProgress(const std::optional<pc::FileProgress>&) override {}
  bool shown() const override { return true; }
  bool serveHost() override { return ++serves >= serves_before_close_; }
  void programEnded(const pc::Frame&, int) override {}
  void closeOnServe(int serve) { serves_before_close_ = serve; }

 private:
  std::vector<headless::KeyEvent> keys_;
  std::size_t next_ = 0;
  pc::EmulatedTime close_at_;
  int serves_before_close_ = 1 << 30;
};

// Back: the reading without its last key, run up to the sync point where
// that key came in; keys that came in there before it stay.
TEST(ReadingRuns, BackDropsTheLastKeyAndStopsWhereItCameIn) {
  const pc::EmulatedTime at7{7 * pc::kNsPerSecond}, at9{9 * pc::kNsPerSecond};
  const struct {
    const char* what;
    std::vector<headless::KeyEvent> reading;
    std::vector<headless::KeyEvent> replay;
    pc::EmulatedTime until;
  } cases[] = {
      {"no keys: from the start", {}, {}, {}},
      {"one key: none left, up to where it came in", {{at7, {{pc::kKeyRight}}}}, {}, at7},
      {"the last event's only key",
       {{at7, {{pc::kKeyRight}}}, {at9, {{pc::kKeyEscape}}}},
       {{at7, {{pc::kKeyRight}}}},
       at9},
      {"the last of two keys at one sync point",
       {{at7, {{pc::kKeyRight}}}, {at9, {{pc::kKeyDown}, {pc::kKeyEscape}}}},
       {{at7, {{pc::kKeyRight}}}, {at9, {{pc::kKeyDown}}}},
       at9},
  };
  for (const auto& c : cases) {
    const PlaceOptions options = beforeLastKey(c.reading);
    EXPECT_EQ(headless::readingScript(options.replay, options.replay_until), headless::readingScript(c.replay, c.until))
        << c.what;
    EXPECT_EQ(options.replay_until, c.until) << c.what;
  }
}

// A point of the page's timeline: the reading's keys before it, run up to
// the sync point where it came in; a key past the last keeps them all.
TEST(ReadingRuns, BeforeKeyKeepsTheKeysBeforeItAndStopsWhereItCameIn) {
  const pc::EmulatedTime at7{7 * pc::kNsPerSecond}, at9{9 * pc::kNsPerSecond}, at11{11 * pc::kNsPerSecond};
  const std::vector<headless::KeyEvent> reading = {
      {at7, {{pc::kKeyRight}}}, {at9, {{pc::kKeyDown}, {pc::kKeyEscape}}}, {at11, {{pc::kKeyLeft}}}};
  const struct {
    const char* what;
    std::size_t key;
    std::vector<headless::KeyEvent> replay;
    pc::EmulatedTime until;
  } cases[] = {
      {"the first key: none left, up to where it came in", 0, {}, at7},
      {"the first of two keys at one sync point", 1, {{at7, {{pc::kKeyRight}}}}, at9},
      {"the second of two keys at one sync point", 2, {{at7, {{pc::kKeyRight}}}, {at9, {{pc::kKeyDown}}}}, at9},
      {"the last key", 3, {reading[0], reading[1]}, at11},
      {"past the last key: the whole reading", 4, reading, at11},
  };
  for (const auto& c : cases) {
    const PlaceOptions options = beforeKey(reading, c.key);
    EXPECT_EQ(headless::readingScript(options.replay, options.replay_until), headless::readingScript(c.replay, c.until))
        << c.what;
    EXPECT_EQ(options.replay_until, c.until) << c.what;
  }
}

// Every part of the door a PlaceFrontEnd stands in: the needs reach the
// machine whole (the shown front end's batch of samples included), the
// shown front end is served while the reading is replayed unseen and its
// answer ends the run, and the replay is unseen to the machine.
TEST(PlaceFrontEnd, PassesOnEveryPartOfTheDoor) {
  const std::vector<headless::KeyEvent> replay = {{pc::EmulatedTime{2 * pc::kNsPerSecond}, {{pc::kKeyDown}}}};
  Listener shown({}, pc::EmulatedTime{60 * pc::kNsPerSecond});
  PlaceFrontEnd place(shown, {replay, pc::EmulatedTime{3 * pc::kNsPerSecond}, {}, {}});
  EXPECT_EQ(place.needs(), Listener::kNeeds);
  EXPECT_FALSE(place.shown());
  shown.closeOnServe(40);
  pc::MachineConfig config;
  config.current_directory = ZUV_ISSUE_DIR;
  EXPECT_EQ(driver::runProgram(config, place, {}), 255);
  EXPECT_EQ(shown.serves, 40);
  EXPECT_TRUE(shown.frames.empty());
  EXPECT_LT(place.now(), pc::EmulatedTime{2 * pc::kNsPerSecond});
  // A replay that reaches its place hands over: shown from there on.
  Listener reader({}, pc::EmulatedTime{4 * pc::kNsPerSecond});
  PlaceFrontEnd handed(reader, {replay, pc::EmulatedTime{3 * pc::kNsPerSecond}, {}, {}});
  driver::runProgram(config, handed, {});
  EXPECT_TRUE(handed.shown());
  ASSERT_FALSE(reader.frames.empty());
  EXPECT_EQ(reader.frames.front().number, pc::beamAt(pc::EmulatedTime{3 * pc::kNsPerSecond}).frame + 1);
}

// A place reached again by a replay, with its sound made only from the
// place on, against the same reading read unbroken: every screen after the
// place is the same, and the samples are the same once the notes sounding
// at the place have given way to new ones.
TEST(PlaceReachedAgain, ShowsTheSameScreensAndPlaysTheSameSoundAsAnUnbrokenRun) {
  std::vector<headless::KeyEvent> keys;
  for (int n = 0; n < 12; ++n) {
    keys.push_back({pc::EmulatedTime{(9'000 + n * 700) * pc::kNsPerMs}, {{n % 5 == 4 ? pc::kKeyRight : pc::kKeyDown}}});
  }
  const pc::EmulatedTime place{14 * pc::kNsPerSecond};
  const pc::EmulatedTime end{26 * pc::kNsPerSecond};
  pc::MachineConfig config;
  config.current_directory = ZUV_ISSUE_DIR;
  config.sound = true;
  const RunOnce run = [&config](pc::FrontEnd& front_end) { return driver::runProgram(config, front_end, {}); };

  Listener unbroken(keys, end);
  std::vector<headless::KeyEvent> reading;
  runReading(unbroken, run, {}, {{}, [&reading](const PlaceFrontEnd& ended) {
                                   reading = ended.reading();
                                   return NextRun::none;
                                 }});
  std::vector<headless::KeyEvent> before, after;
  for (const headless::KeyEvent& event : reading) (event.time <= place ? before : after).push_back(event);
  ASSERT_FALSE(before.empty());
  ASSERT_FALSE(after.empty());

  Listener replayed(after, end);
  runReading(replayed, run, {before, place, {}, {}});
  ASSERT_FALSE(replayed.frames.empty());
  const std::int64_t first_frame = replayed.frames.front().number;
  EXPECT_EQ(first_frame, pc::beamAt(place).frame + 1);
  ASSERT_LT(static_cast<std::size_t>(first_frame), unbroken.frames.size());
  std::size_t offset = 0;
  while (unbroken.frames[offset].number != first_frame) ++offset;
  ASSERT_EQ(replayed.frames.size(), unbroken.frames.size() - offset);
  for (std::size_t i = 0; i < replayed.frames.size(); ++i) {
    ASSERT_EQ(replayed.frames[i].text, unbroken.frames[offset + i].text) << "frame " << replayed.frames[i].number;
    ASSERT_EQ(replayed.frames[i].dac, unbroken.frames[offset + i].dac) << "frame " << replayed.frames[i].number;
  }

  // The replayed run's samples start at the sync point that ends the frame
  // before its first shown one: where the place was handed over.
  const std::int64_t handed_over =
      pc::countAtTime(pc::frameStartTime(first_frame).ns, pc::kAudioSampleRate, pc::kNsPerSecond);
  ASSERT_EQ(replayed.samples.size() + static_cast<std::size_t>(handed_over), unbroken.samples.size());
  const auto most_apart = [&](double from_s, double to_s) {
    int most = 0;
    for (auto k = static_cast<std::size_t>(from_s * pc::kAudioSampleRate);
         k < static_cast<std::size_t>(to_s * pc::kAudioSampleRate) && k < replayed.samples.size(); ++k) {
      most =
          std::max(most, std::abs(replayed.samples[k] - unbroken.samples[static_cast<std::size_t>(handed_over) + k]));
    }
    return most;
  };
  // The notes sounding at the place start afresh there.
  EXPECT_GT(most_apart(0, 1), 1000);
  // From the speaker's first 63 samples on its share is the same; the FM
  // chip's, once every channel has begun a new note, only by the tremolo's
  // phase, which the emulator's warm-up does not follow: by a few steps in
  // 32,767 (-54 dB below full scale at most).
  EXPECT_LE(most_apart(2, 12), 64);
}

// zuv on a pseudo-terminal of 80x25 in a folder of the test's own, its
// screen kept in a terminal emulator.
class ViewerOnPty {
 public:
  // On a terminal of `rows` by `columns`, the 80x25 screen centred on it.
  // `args`: zuv's command line.
  ViewerOnPty(const std::filesystem::path& folder, const std::vector<std::string>& environment, int rows = 25,
              int columns = 80, std::vector<std::string> args = {})
      : rows_(rows), columns_(columns), terminal_{rows, columns} {
    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(columns);
    child_ = forkpty(&master_, nullptr, nullptr, &size);
    if (child_ == 0) {
      if (chdir(folder.c_str()) != 0) _exit(100);
      setenv("TERM", "xterm-256color", 1);
      setenv("ZUV_FRONTEND", "terminal", 1);
      setenv("SDL_AUDIODRIVER", "dummy", 1);
      // The reading kept for next time stays in the test's folder.
      setenv("XDG_STATE_HOME", folder.c_str(), 1);
      for (const std::string& setting : environment) putenv(const_cast<char*>(setting.c_str()));
      std::vector<char*> argv{const_cast<char*>("zuv")};
      for (std::string& arg : args) argv.push_back(arg.data());
      argv.push_back(nullptr);
      execv(ZUV_PROGRAM, argv.data());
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
      output_.append(buffer, static_cast<std::size_t>(got));
    }
    return true;
  }
  // Every byte the viewer has written so far.
  const std::string& output() const { return output_; }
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
  // The 80x25 screen's rows, trailing blanks dropped, a line each.
  std::string screen() const {
    const int top = (rows_ - 25) / 2;
    const int left = (columns_ - 80) / 2;
    std::string rows;
    for (int row = top; row < top + 25; ++row) rows += terminal_.rowText(row, 80, left) + "\n";
    return rows;
  }
  // The terminal's row `row` (from 0), trailing blanks dropped.
  std::string terminalRow(int row) const { return terminal_.rowText(row, columns_); }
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
  int rows_, columns_;
  frontends::testing::VirtualTerminal terminal_;
  std::string output_;
};

// A capture's screen text with each row's trailing blanks dropped.
std::string trimmedRows(const std::string& screen) {
  // Brings a capture into the form that ViewerOnPty::screen gives, with a line end after each row,
  // so the two can be compared as strings.
  std::istringstream lines(screen);
  std::string rows, line;
  while (std::getline(lines, line)) {
    while (!line.empty() && line.back() == ' ') line.pop_back();
    rows += line + "\n";
  }
  return rows;
}

// The names of the keys a ZUV_RECORD file holds, in order.
std::vector<std::string> recordedKeys(const std::filesystem::path& record) {
  std::vector<std::string> keys;
  for (const headless::KeyEvent& event : headless::parseCaptureScript(readFile(record)).key_events) {
    for (const headless::ScriptKey& key : event.keys) keys.push_back(headless::keyName(key));
  }
  return keys;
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
    // Makes sure the scrolling really took the opening line away; otherwise the middle screen
    // would say nothing about the replayed keys.
    ASSERT_EQ(middle.find("Hello again"), std::string::npos) << middle;
    viewer.type("\x1b");
    ASSERT_EQ(viewer.waitForExit(), 0);
    // The end screen, less zuv's own word after it that no sound device
    // was there.
    std::string last = viewer.screen();
    if (const std::size_t said = last.find("zuv: no sound device"); said != std::string::npos) {
      // The line end stays, so the row becomes empty but the screen keeps its 25 rows for the
      // comparison.
      last.erase(said, last.find('\n', said) - said);
    }

    // The kept reading, with the screen just before its last key (Esc) and
    // at its end.
    std::string script = readFile(dir / "reading.zuv");
    // The last "at " begins the entry of the Esc key. The time is what stands between it and the
    // next blank, so "at 12.5 " gives "12.5".
    const std::size_t esc = script.rfind("at ");
    const std::string esc_time = script.substr(esc + 3, script.find(' ', esc + 3) - esc - 3);
    script += "at " + esc_time + " screen middle.txt\nat end screen end.txt\n";
    writeFile(dir / "replay.zuv", script);
    // The script names its output files without a folder, so the capture program has to run inside
    // the test's own.
    const std::string command =
        "cd '" + dir.path().string() + "' && '" + ZUV_CAPTURE_PROGRAM + "' replay.zuv >/dev/null 2>&1";
    ASSERT_EQ(WEXITSTATUS(std::system(command.c_str())), 0) << script;
    EXPECT_EQ(trimmedRows(readFile(dir / "middle.txt")), middle);
    EXPECT_EQ(trimmedRows(readFile(dir / "end.txt")), last);
  }
}

// ZUV_RECORD's file is written as the reading grows: through a FIFO the
// test reads, a key's line arrives while the viewer still runs, once the
// sync point it came in has ended; `until` at the end.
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
  EXPECT_EQ(count(" key Down\n"), 2u) << kept;
  EXPECT_EQ(count("until"), 0u) << kept;
  viewer.type("\x1b");
  EXPECT_EQ(viewer.waitForExit(), 0);
  readKept();
  close(fifo);
  EXPECT_EQ(count(" key Down\n"), 2u) << kept;
  EXPECT_EQ(count(" key Esc\n"), 1u) << kept;
  EXPECT_EQ(count("\nuntil "), 1u) << kept;
}

// Back (Alt+Left): the reading run again without its last key, the screen
// as it was before that key; pressed again, a key further back each time.
TEST(Back, ShowsTheScreenBeforeTheLastKeyAndWalksBackKeyByKey) {
  TempDir dir;
  std::filesystem::copy_file(std::filesystem::path(ZUV_ISSUE_DIR) / "zuv-05.txt", dir / "zuv-05.txt");
  const std::string record = "ZUV_RECORD=" + (dir / "reading.zuv").string();
  ViewerOnPty viewer(dir.path(), {record});
  ASSERT_TRUE(viewer.readUntil([&] { return viewer.shows("Hello again"); }));
  viewer.settle();
  std::vector<std::string> screens{viewer.screen()};
  for (int i = 0; i < 4; ++i) {
    scrollDown(viewer, 1);
    screens.push_back(viewer.screen());
  }
  constexpr char kBack[] = "\x1b[1;3D";
  viewer.type(kBack);
  ASSERT_TRUE(viewer.readUntil([&] { return viewer.screen() == screens[3]; }, 5'000)) << viewer.screen();
  viewer.settle();
  for (int i = 0; i < 3; ++i) {
    viewer.type(kBack);
    viewer.settle();
  }
  EXPECT_EQ(viewer.screen(), screens[0]);
  // The reading goes on from there, and the record holds what is left of it.
  scrollDown(viewer, 1);
  EXPECT_EQ(viewer.screen(), screens[1]);
  viewer.type("\x1b");
  ASSERT_EQ(viewer.waitForExit(), 0);
  EXPECT_EQ(recordedKeys(dir / "reading.zuv"),
            (std::vector<std::string>{headless::keyName({pc::kKeyDown}), headless::keyName({pc::kKeyEscape})}));
}

// The text front end reads keys through the terminal's own key input, so
// Alt+Left is Back there too: the reading goes on without its last key.
TEST(Back, TheTextFrontEndTakesTheReadingBackToo) {
  TempDir dir;
  std::filesystem::copy_file(std::filesystem::path(ZUV_ISSUE_DIR) / "zuv-05.txt", dir / "zuv-05.txt");
  const std::string record = "ZUV_RECORD=" + (dir / "reading.zuv").string();
  ViewerOnPty viewer(dir.path(), {record, "ZUV_FRONTEND=text"});
  ASSERT_TRUE(viewer.readUntil([&] { return viewer.shows("Section 1 of 8"); }));
  viewer.settle();
  scrollDown(viewer, 2);
  viewer.type("\x1b[1;3D");
  // Run again unseen, the reading tells where it stands once more.
  viewer.settle(1'500);
  viewer.type("\x1b");
  ASSERT_EQ(viewer.waitForExit(), 0);
  EXPECT_EQ(recordedKeys(dir / "reading.zuv"),
            (std::vector<std::string>{headless::keyName({pc::kKeyDown}), headless::keyName({pc::kKeyEscape})}));
}

// Carrying on: zuv started again on the same article lands on the rows
// where the reader stopped (before the Esc that ended the issue), the title
// not shown again; on an article with one byte changed it starts afresh.
TEST(CarryOn, ASecondStartLandsOnTheSameRowsAndAnotherArticleStartsFresh) {
  TempDir dir;
  std::string article = readFile(std::filesystem::path(ZUV_ISSUE_DIR) / "zuv-05.txt");
  writeFile(dir / "zuv-05.txt", article);
  std::string first_screen, stopped;
  {
    ViewerOnPty viewer(dir.path(), {"ZUV_RESUME=yes"});
    ASSERT_TRUE(viewer.readUntil([&] { return viewer.shows("Hello again"); }));
    viewer.settle();
    first_screen = viewer.screen();
    scrollDown(viewer, 6);
    stopped = viewer.screen();
    viewer.type("\x1b");
    ASSERT_EQ(viewer.waitForExit(), 0);
  }
  ASSERT_NE(stopped, first_screen);
  {
    ViewerOnPty viewer(dir.path(), {"ZUV_RESUME=yes"});
    bool title_shown = false;
    ASSERT_TRUE(viewer.readUntil([&] {
      title_shown = title_shown || viewer.shows("N       E       W       S");
      return viewer.screen() == stopped;
    })) << viewer.screen();
    EXPECT_FALSE(title_shown);
    viewer.type("\x1b");
    ASSERT_EQ(viewer.waitForExit(), 0);
  }
  // ZUV_RESUME=no offers nothing.
  {
    ViewerOnPty viewer(dir.path(), {"ZUV_RESUME=no"});
    ASSERT_TRUE(viewer.readUntil([&] { return viewer.shows("Hello again"); }));
    viewer.settle();
    EXPECT_EQ(viewer.screen(), first_screen);
  }
  article[article.find("Hello again")] = 'J';
  writeFile(dir / "zuv-05.txt", article);
  ViewerOnPty viewer(dir.path(), {"ZUV_RESUME=yes"});
  ASSERT_TRUE(viewer.readUntil([&] { return viewer.shows("Jello again"); }));
  viewer.settle();
  std::string expected = first_screen;
  expected[expected.find("Hello again")] = 'J';
  EXPECT_EQ(viewer.screen(), expected);
}

// The kept reading is replaced only whole: a writer killed at any moment
// leaves the old reading or the new one, never part of one.
TEST(CarryOn, AWriteKilledMidwayLeavesTheOldReading) {
  TempDir dir;
  const std::filesystem::path folder = dir / "state/zuv";
  const auto reading = [](int keys, pc::Keystroke key) {
    std::vector<headless::KeyEvent> out;
    for (int i = 1; i <= keys; ++i) out.push_back({pc::EmulatedTime{i * 100 * pc::kNsPerMs}, {{key}}});
    return out;
  };
  const std::vector<headless::KeyEvent> old_reading = reading(3, pc::kKeyDown);
  const std::vector<headless::KeyEvent> new_reading = reading(20'000, pc::kKeyUp);
  tools::zuv::keepReading(folder, "0123abcd", old_reading);
  const std::string old_text = tools::exactPlaceText("0123abcd", old_reading);
  const std::string new_text = tools::exactPlaceText("0123abcd", new_reading);
  int cut_short = 0;
  for (int delay_us = 0; delay_us < 4'000; delay_us += 200) {
    const pid_t writer = fork();
    if (writer == 0) {
      for (;;) tools::zuv::keepReading(folder, "0123abcd", new_reading);
    }
    std::this_thread::sleep_for(std::chrono::microseconds(delay_us));
    kill(writer, SIGKILL);
    waitpid(writer, nullptr, 0);
    const std::optional<std::string> kept = tools::zuv::keptPlace(folder, "0123abcd");
    ASSERT_TRUE(kept && (*kept == old_text || *kept == new_text)) << "killed after " << delay_us << " us";
    if (*kept == old_text) ++cut_short;
    tools::zuv::keepReading(folder, "0123abcd", old_reading);
  }
  // Some writers were killed before their first rename.
  EXPECT_GT(cut_short, 0);
}

// Killed by SIGKILL more than a second after its last key, zuv has kept
// every key twice over: ZUV_RECORD holds them (no `until`: cut short), and
// zuv-capture replays it to the screen the reader saw; the kept reading
// holds them, and a start carrying on lands on the same rows.
TEST(KeptAsItGrows, AReadingKilledMidwayKeepsEveryKey) {
  TempDir dir;
  std::filesystem::copy_file(std::filesystem::path(ZUV_ISSUE_DIR) / "zuv-05.txt", dir / "zuv-05.txt");
  std::string killed;
  {
    ViewerOnPty viewer(dir.path(), {"ZUV_RECORD=" + (dir / "reading.zuv").string()});
    ASSERT_TRUE(viewer.readUntil([&] { return viewer.shows("Hello again"); }));
    viewer.settle();
    viewer.type("\x1b[C");
    viewer.settle();
    scrollDown(viewer, 3);
    killed = viewer.screen();
    std::this_thread::sleep_for(std::chrono::milliseconds(1'500));
  }  // SIGKILL
  const std::vector<std::string> typed = {headless::keyName({pc::kKeyRight}), headless::keyName({pc::kKeyDown}),
                                          headless::keyName({pc::kKeyDown}), headless::keyName({pc::kKeyDown})};
  const std::string script = readFile(dir / "reading.zuv");
  EXPECT_EQ(recordedKeys(dir / "reading.zuv"), typed) << script;
  EXPECT_EQ(script.find("until"), std::string::npos) << script;
  writeFile(dir / "replay.zuv", script + "at end screen end.txt\n");
  const std::string command =
      "cd '" + dir.path().string() + "' && '" + ZUV_CAPTURE_PROGRAM + "' replay.zuv >/dev/null 2>&1";
  std::system(command.c_str());
  EXPECT_EQ(trimmedRows(readFile(dir / "end.txt")), killed);

  const std::optional<std::string> kept =
      tools::zuv::keptPlace(dir / "zuv", tools::articleFileFingerprint((dir / "zuv-05.txt").string()));
  ASSERT_TRUE(kept);
  std::vector<std::string> kept_keys;
  for (const headless::KeyEvent& event : tools::placeFromText(*kept).reading) {
    for (const headless::ScriptKey& key : event.keys) kept_keys.push_back(headless::keyName(key));
  }
  EXPECT_EQ(kept_keys, typed);
  {
    ViewerOnPty viewer(dir.path(), {"ZUV_RESUME=yes", "ZUV_RECORD=" + (dir / "carried.zuv").string()});
    EXPECT_TRUE(viewer.readUntil([&] { return viewer.screen() == killed; })) << viewer.screen();
  }  // SIGKILL before a key of its own: the keys carried on are the record's
  EXPECT_EQ(recordedKeys(dir / "carried.zuv"), typed);
}

// The writer keeps the reading as it grows, in place of the one before
// after a Back, and whole at the end; what it keeps is carried on from
// without an Esc or break key that ended it.
TEST(KeptAsItGrows, TheWriterKeepsTheReadingSoFarAndCarriesOnBeforeTheEnd) {
  TempDir dir;
  const std::filesystem::path folder = dir / "state/zuv";
  constexpr char kArticle[] = "0123abcd";
  const auto at = [](int ms) { return pc::EmulatedTime{ms * pc::kNsPerMs}; };
  const headless::ScriptKey down{pc::kKeyDown}, esc{pc::kKeyEscape}, brk{pc::Keystroke{}, true};
  // What the folder holds once the writer has had time to write it.
  const auto keptSoon = [&](const std::vector<headless::KeyEvent>& reading) {
    const std::optional<std::string> wanted =
        reading.empty() ? std::nullopt : std::optional(tools::exactPlaceText(kArticle, reading));
    for (int waited_ms = 0; waited_ms < 5'000 && tools::zuv::keptPlace(folder, kArticle) != wanted; waited_ms += 20)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return tools::zuv::keptPlace(folder, kArticle) == wanted;
  };
  {
    tools::zuv::KeptReadingWriter writer(folder, kArticle);
    std::vector<headless::KeyEvent> reading;
    for (int key = 1; key <= 30; ++key) {
      reading.push_back({at(key * 100), {down}});
      writer.grow(reading);
    }
    EXPECT_TRUE(keptSoon(reading));
    reading.back().keys.push_back(down);
    writer.grow(reading);
    EXPECT_TRUE(keptSoon(reading));
    reading.resize(2);
    writer.startAgain(reading);
    EXPECT_TRUE(keptSoon(reading));
    writer.startAgain({});
    EXPECT_TRUE(keptSoon({}));
    writer.finish({{at(100), {down}}, {at(900), {down}}});
    EXPECT_EQ(tools::zuv::keptPlace(folder, kArticle),
              tools::exactPlaceText(kArticle, {{at(100), {down}}, {at(900), {down}}}));
  }
  const struct {
    const char* what;
    std::vector<headless::KeyEvent> kept;
    std::vector<headless::KeyEvent> carried;  // none: nothing to carry on from
  } cases[] = {
      {"no ending key", {{at(100), {down}}, {at(900), {esc, down}}}, {{at(100), {down}}, {at(900), {esc, down}}}},
      {"Esc at a sync point of its own", {{at(100), {down}}, {at(900), {esc}}}, {{at(100), {down}}}},
      {"break after a key at its sync point", {{at(100), {down, brk}}}, {{at(100), {down}}}},
      {"only Esc", {{at(100), {esc}}}, {}},
  };
  for (const auto& c : cases) {
    tools::zuv::keepReading(folder, kArticle, c.kept);
    const std::optional<std::string> carried = tools::zuv::keptPlace(folder, kArticle);
    if (c.carried.empty()) {
      EXPECT_FALSE(carried) << c.what;
    } else {
      EXPECT_EQ(carried, tools::exactPlaceText(kArticle, c.carried)) << c.what;
    }
  }
}

// A reading kept in the calm picture says so, and zuv-capture replays it
// calm, as it does any script under ZUV_MOTION=calm: with the raster bar on,
// its picture is the one before the bar; the faithful replay's is not.
TEST(KeptReading, ACalmReadingSaysSoAndIsReplayedCalm) {
  TempDir dir;
  std::filesystem::copy_file(std::filesystem::path(ZUV_ISSUE_DIR) / "zuv-05.txt", dir / "zuv-05.txt");
  {
    ViewerOnPty viewer(dir.path(), {"ZUV_RECORD=" + (dir / "reading.zuv").string(), "ZUV_MOTION=calm"});
    ASSERT_TRUE(viewer.readUntil([&] { return viewer.shows("Hello again"); }));
    // The calm picture paints nothing while the section fades in, nor for a
    // letter typed: the reading is waited for by the clock, with room for a
    // loaded machine (a letter that comes while the one before still waits
    // is dropped, one key a pass, and the word is not typed).
    usleep(2'500'000);
    for (const char letter : std::string_view("quilt")) {
      viewer.type(std::string_view(&letter, 1));
      viewer.settle(400);
    }
    viewer.settle(1000);
    viewer.type("\x1b");
    ASSERT_EQ(viewer.waitForExit(), 0);
  }
  const std::string script = readFile(dir / "reading.zuv");
  const std::size_t said = script.find("motion calm\n");
  ASSERT_NE(said, std::string::npos) << script;
  const auto timeOf = [&script](std::size_t at) {
    return std::stod(script.substr(at + 3, script.find(' ', at + 3) - at - 3));
  };
  const double quilt_at = timeOf(script.find("\nat ") + 1);
  const double t_at = timeOf(script.rfind("\nat ", script.rfind("\nat ") - 1) + 1);
  const double esc_at = timeOf(script.rfind("\nat ") + 1);
  // The bar swells with the notes the music strikes and is dark between
  // them, so the pictures with it on are a row of them, every 50 ms from
  // just after the word to just before Esc: some show it lit.
  std::string pictures = "at " + std::to_string(quilt_at - 0.2) + " png before.png\n";
  int bar_pictures = 0;
  for (double at = t_at + 0.2; at < esc_at - 0.05; at += 0.05, ++bar_pictures) {
    pictures += "at " + std::to_string(at) + " png bar" + std::to_string(bar_pictures) + ".png\n";
  }
  ASSERT_GE(bar_pictures, 10) << script;
  const auto replay = [&](const std::string& replayed, const std::string& environment) {
    writeFile(dir / "replay.zuv", replayed + pictures);
    const std::string command = "cd '" + dir.path().string() + "' && " + environment + " '" + ZUV_CAPTURE_PROGRAM +
                                "' replay.zuv >/dev/null 2>&1";
    EXPECT_EQ(WEXITSTATUS(std::system(command.c_str())), 0) << replayed;
    std::vector<std::string> shown{readFile(dir / "before.png")};
    for (int i = 0; i < bar_pictures; ++i) shown.push_back(readFile(dir / ("bar" + std::to_string(i) + ".png")));
    return shown;
  };
  std::string unsaid = script;
  unsaid.erase(said, std::string("motion calm\n").size());
  const std::vector<std::string> calm = replay(script, "");
  EXPECT_EQ(std::count(calm.begin(), calm.end(), calm.front()), std::ssize(calm))
      << "the bar shows as the black it runs on";
  EXPECT_EQ(replay(unsaid, "ZUV_MOTION=calm"), calm);
  const std::vector<std::string> faithful = replay(unsaid, "");
  EXPECT_EQ(faithful.front(), calm.front());
  EXPECT_LT(std::count(faithful.begin(), faithful.end(), calm.front()), std::ssize(faithful))
      << "the faithful replay shows the bar\n"
      << script;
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
  // The phrase must be on the screen here, because the replacement in the expected screen below
  // looks for it again.
  ASSERT_NE(before.find("same thing"), std::string::npos) << before;

  // An editor saves the article with one line changed, by writing a new
  // file and renaming it over the old one.
  std::string changed = article;
  // The new words are as long as the old, so the line breaks stay put and the expected screen
  // differs in these ten characters alone.
  changed.replace(changed.find("same thing"), 10, "SAME THING");
  writeFile(dir / "zuv-05.txt.new", changed);
  // A rename within one folder replaces the file in a single step, so the viewer never finds a
  // half-written article.
  std::filesystem::rename(dir / "zuv-05.txt.new", dir / "zuv-05.txt");
  ASSERT_TRUE(viewer.readUntil([&] { return viewer.shows("SAME THING"); }, 10'000)) << viewer.screen();
  viewer.settle();
  std::string expected = before;
  expected.replace(expected.find("same thing"), 10, "SAME THING");
  // Comparing the whole screen, not just the new words, shows that the reader's place was kept.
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

// An editor's save that removes the article and writes it again later: the
// viewer waits, the reader told below the screen, reading on in the text it had;
// once the article is back it goes on at the same rows, and the record
// holds every key.
TEST(WatchingViewer, WaitsForAGoneArticleAndKeepsEveryKey) {
  TempDir dir;
  const std::filesystem::path issue = std::filesystem::path(ZUV_ISSUE_DIR) / "zuv-05.txt";
  std::filesystem::copy_file(issue, dir / "zuv-05.txt");
  constexpr int kRows = 31, kColumns = 150;
  ViewerOnPty viewer(dir.path(), {"ZUV_WATCH=1", "ZUV_RECORD=" + (dir / "reading.zuv").string()}, kRows, kColumns);
  const int note_row = (kRows - 25) / 2 + 25;
  ASSERT_TRUE(viewer.readUntil([&] { return viewer.shows("Hello again"); }));
  viewer.settle();
  scrollDown(viewer, 5);

  std::filesystem::remove(dir / "zuv-05.txt");
  ASSERT_TRUE(viewer.readUntil(
      [&] { return viewer.terminalRow(note_row).find("zuv-05.txt is gone: waiting for it") != std::string::npos; },
      3'000));
  scrollDown(viewer, 1);
  const std::string gone = viewer.screen();
  std::this_thread::sleep_for(std::chrono::seconds(3));
  std::filesystem::copy_file(issue, dir / "zuv-05.txt");
  // Looked at again within a second, and run again to its place.
  std::this_thread::sleep_for(std::chrono::seconds(2));
  viewer.settle();
  EXPECT_EQ(viewer.screen(), gone);

  scrollDown(viewer, 1);
  EXPECT_NE(viewer.screen(), gone);
  viewer.type("\x1b");
  ASSERT_EQ(viewer.waitForExit(), 0);
  const std::vector<std::string> keys = recordedKeys(dir / "reading.zuv");
  std::vector<std::string> typed(7, headless::keyName({pc::kKeyDown}));
  typed.push_back(headless::keyName({pc::kKeyEscape}));
  EXPECT_EQ(keys, typed);
}

// The rows of a screen, from 0.
std::vector<std::string> rowsOf(const std::string& screen) {
  std::vector<std::string> rows;
  std::istringstream lines(screen);
  for (std::string line; std::getline(lines, line);) rows.push_back(line);
  return rows;
}

// A save that moves the section being read is said below the screen as the
// checker says it, and the reading stays at its place: the same section at
// the same top line, its text two rows lower.
TEST(WatchingViewer, SaysWhatASaveMovedOfTheSectionBeingRead) {
  TempDir dir;
  const std::string article = readFile(std::filesystem::path(ZUV_ISSUE_DIR) / "zuv-05.txt");
  writeFile(dir / "zuv-05.txt", article);
  constexpr int kRows = 31, kColumns = 150;
  ViewerOnPty viewer(dir.path(), {"ZUV_WATCH=1"}, kRows, kColumns);
  const int note_row = (kRows - 25) / 2 + 25;
  ASSERT_TRUE(viewer.readUntil([&] { return viewer.shows("Hello again"); }));
  viewer.settle();
  constexpr char kRight[] = "\x1b[C";
  for (int section = 2; section <= 3; ++section) {
    viewer.type(kRight);
    viewer.settle();
  }
  scrollDown(viewer, 3);
  const std::vector<std::string> before = rowsOf(viewer.screen());
  // The row says only that the music is silent (the viewer has no sound
  // device here).
  const std::string silent = viewer.terminalRow(note_row);
  EXPECT_THAT(silent, ::testing::EndsWith("zuv: no sound device; the music is silent"));

  // Two lines written into section 1, saved in place.
  std::string changed = article;
  std::size_t line_40 = 0;
  for (int n = 1; n < 40; ++n) line_40 = changed.find('\n', line_40) + 1;
  changed.insert(line_40, "  one more\r\n  and another\r\n");
  writeFile(dir / "zuv-05.txt", changed);
  ASSERT_TRUE(viewer.readUntil([&] { return viewer.terminalRow(note_row) != silent; }, 10'000)) << viewer.screen();
  viewer.settle();
  EXPECT_THAT(viewer.terminalRow(note_row),
              ::testing::EndsWith(" zuv-05.txt:91: section 3 starts at line 91, the layout at line 89: moved down 2 "
                                  "lines; mend: remove 2 lines from section 1 (lines 27..64)"));
  const std::vector<std::string> after = rowsOf(viewer.screen());
  ASSERT_EQ(after.size(), before.size());
  // Section 3's header, 11 rows, as it was; its window's text two rows down.
  for (int row = 0; row < 11; ++row) EXPECT_EQ(after[row], before[row]) << "row " << row;
  for (int row = 12; row < 22; ++row) EXPECT_EQ(after[row + 2], before[row]) << "row " << row;

  viewer.type("\x1b");
  EXPECT_EQ(viewer.waitForExit(), 0);
}

// The screen zuv-capture shows once the keys of the place `place` have
// acted, its rows trimmed as ViewerOnPty::screen trims them.
std::string capturedPlace(const std::filesystem::path& folder, const std::string& place) {
  const tools::PlaceKeys keys = tools::keysToPlace(tools::placeFromText(place));
  const double shot_s = static_cast<double>(keys.reached.ns) / pc::kNsPerSecond + 3;
  writeFile(folder / "place.zuv", "place " + place + "\nat " + std::to_string(shot_s) + " screen place.txt\nuntil " +
                                      std::to_string(shot_s + 1) + "\n");
  const std::string command = "cd '" + folder.string() + "' && '" + ZUV_CAPTURE_PROGRAM + "' place.zuv >/dev/null 2>&1";
  EXPECT_EQ(WEXITSTATUS(std::system(command.c_str())), 124) << command;
  return trimmedRows(readFile(folder / "place.txt"));
}

// Find in the terminal (Alt+/, sent as ESC /): the word typed goes to the
// line over the bottom row of an 80x25 terminal, never to the program; the
// hits are the issue's, the second chosen with Down; Enter takes the reading
// there: the screen zuv-capture shows at that hit's place, the line gone.
// Back then walks back through the keys that took it there.
TEST(TypingLine, FindInTheTerminalGoesToTheChosenHit) {
  TempDir dir;
  const std::string article = readFile(std::filesystem::path(ZUV_ISSUE_DIR) / "zuv-05.txt");
  writeFile(dir / "zuv-05.txt", article);
  const std::vector<tools::FoundLine> hits =
      tools::findInIssue(std::span(reinterpret_cast<const std::uint8_t*>(article.data()), article.size()), "AdLib");
  ASSERT_GE(hits.size(), 2u);
  const std::string place = "s=" + std::to_string(hits[1].section) + "&l=" + std::to_string(hits[1].line);
  const std::string expected = capturedPlace(dir.path(), place);
  const std::string record = "ZUV_RECORD=" + (dir / "reading.zuv").string();
  ViewerOnPty viewer(dir.path(), {record});
  ASSERT_TRUE(viewer.readUntil([&] { return viewer.shows("Hello again"); }));
  viewer.settle();
  const std::string first = viewer.screen();
  const std::string window_rows = first.substr(0, first.rfind('\n', first.size() - 2));
  viewer.type("\x1b/");
  viewer.type("AdLib");
  ASSERT_TRUE(viewer.readUntil([&] { return viewer.shows("Find: AdLib_"); }, 3'000)) << viewer.screen();
  viewer.type("\r");
  const std::string of = " of " + std::to_string(hits.size()) + " ";
  ASSERT_TRUE(viewer.readUntil([&] { return viewer.shows("hit 1" + of); }, 3'000)) << viewer.screen();
  // The rows above the line are the program's, unchanged: no key reached it.
  EXPECT_TRUE(viewer.screen().starts_with(window_rows)) << viewer.screen();
  viewer.type(kDown);
  const std::string second = "hit 2" + of + "\u2500 Section " + std::to_string(hits[1].section) + ", line " +
                             std::to_string(hits[1].line) + ": ";
  ASSERT_TRUE(viewer.readUntil([&] { return viewer.shows(second); }, 3'000)) << viewer.screen();
  viewer.type("\r");
  ASSERT_TRUE(viewer.readUntil([&] { return viewer.screen() == expected; }, 10'000)) << viewer.screen() << "\nnot\n"
                                                                                     << expected;
  // Back walks back through the keys of the way there, one a press, to
  // the screen the find began on.
  const std::size_t way = tools::keysFrom({}, {}, hits[1].section, hits[1].line).keys.size();
  ASSERT_GT(way, 0u);
  for (std::size_t k = 0; k < way; ++k) {
    viewer.type("\x1b[1;3D");
    viewer.settle(300);
  }
  ASSERT_TRUE(viewer.readUntil([&] { return viewer.screen() == first; }, 5'000)) << viewer.screen();
  viewer.type("\x1b");
  ASSERT_EQ(viewer.waitForExit(), 0);
  // No key typed into the line reached the program: the record holds the
  // Esc alone.
  EXPECT_EQ(recordedKeys(dir / "reading.zuv"), std::vector<std::string>{headless::keyName({pc::kKeyEscape})});
}

// A bookmark (Alt+B) added in section 5 on a terminal with a row below the
// screen, told there until the next key; from section 1 the bookmarks'
// list (Alt+Down) chooses it: the same rows. `zuv --bookmarks` prints it as its name and link, and
// `zuv --place` of that link shows the same rows again.
TEST(TypingLine, ABookmarkAddedInSectionFiveIsChosenFromSectionOne) {
  TempDir dir;
  std::filesystem::copy_file(std::filesystem::path(ZUV_ISSUE_DIR) / "zuv-05.txt", dir / "zuv-05.txt");
  constexpr int kRows = 31;
  const int note_row = (kRows - 25) / 2 + 25;
  constexpr char kLeft[] = "\x1b[D";
  std::string marked;
  {
    // Started at the place, run there unseen: section 5 with its line 4 at
    // the window's top.
    ViewerOnPty viewer(dir.path(), {"ZUV_RESUME=no"}, kRows, 80, {"--place", "s=5&l=4"});
    const std::string there = capturedPlace(dir.path(), "s=5&l=4");
    ASSERT_TRUE(viewer.readUntil([&] { return viewer.screen() == there; })) << viewer.screen();
    viewer.settle();
    marked = viewer.screen();
    viewer.type(
        "\x1b"
        "b");
    ASSERT_TRUE(viewer.readUntil(
        [&] { return viewer.terminalRow(note_row).starts_with("Bookmarked: Section 5 of 8: "); }, 3'000))
        << viewer.terminalRow(note_row);
    // The next key goes on as ever, and takes the line away.
    for (int section = 4; section >= 1; --section) {
      viewer.type(kLeft);
      viewer.settle();
    }
    ASSERT_TRUE(viewer.shows("Hello again")) << viewer.screen();
    EXPECT_EQ(viewer.terminalRow(note_row).find("Bookmarked"), std::string::npos);
    viewer.type("\x1b[1;3B");
    ASSERT_TRUE(viewer.readUntil(
        [&] { return viewer.terminalRow(note_row).starts_with("bookmark 1 of 1 \u2014 Section 5 of 8: "); }, 3'000))
        << viewer.terminalRow(note_row);
    viewer.type("\r");
    ASSERT_TRUE(viewer.readUntil([&] { return viewer.screen() == marked; }, 10'000)) << viewer.screen();
    viewer.type("\x1b");
    ASSERT_EQ(viewer.waitForExit(), 0);
  }
  const std::string command = "cd '" + dir.path().string() + "' && XDG_STATE_HOME='" + dir.path().string() + "' '" +
                              ZUV_PROGRAM + "' --bookmarks >links.txt";
  ASSERT_EQ(WEXITSTATUS(std::system(command.c_str())), 0);
  const std::string links = readFile(dir / "links.txt");
  const std::string fingerprint = tools::articleFileFingerprint((dir / "zuv-05.txt").string());
  const std::size_t tab = links.find('\t');
  ASSERT_NE(tab, std::string::npos) << links;
  EXPECT_TRUE(links.starts_with("Section 5 of 8: ")) << links;
  const std::string link = links.substr(tab + 1, links.find('\n') - tab - 1);
  EXPECT_EQ(link, tools::shortPlaceText(fingerprint, 5, 4)) << links;
  EXPECT_EQ(links.find('\n'), links.size() - 1) << "one bookmark, one line";

  ViewerOnPty placed(dir.path(), {"ZUV_RESUME=no"}, kRows, 80, {"--place", link});
  ASSERT_TRUE(placed.readUntil([&] { return placed.screen() == marked; }, 15'000)) << placed.screen();
}

// Find and a bookmark in the text front end, told as lines a screen reader
// follows: the news held while the line is open; the word echoed as it is
// typed (a Backspace writes it again on a line of its own), each hit a line
// (the issue's, the second chosen with Down); Enter takes the reading there, told as
// the news tells a section shown, the hit's line among the window's. The
// bookmark added there is said, and `zuv --bookmarks` prints it. Not one
// escape byte is written, and no key typed into the line reaches the
// program: the record holds the keys of the way there and the Esc.
TEST(TypingLine, TheTextFrontEndTellsFindAndABookmarkAsLines) {
  TempDir dir;
  const std::string article = readFile(std::filesystem::path(ZUV_ISSUE_DIR) / "zuv-05.txt");
  writeFile(dir / "zuv-05.txt", article);
  const std::span bytes(reinterpret_cast<const std::uint8_t*>(article.data()), article.size());
  const std::vector<tools::FoundLine> hits = tools::findInIssue(bytes, "AdLib");
  ASSERT_GE(hits.size(), 2u);
  const auto hitLine = [&](std::size_t hit) {
    return "hit " + std::to_string(hit + 1) + " of " + std::to_string(hits.size()) + " \u2014 " +
           tools::foundLineText(hits[hit]) + "\r\n";
  };
  const tools::zuv_check::ArticleLines lines = tools::zuv_check::mapLines(bytes);
  const tools::FoundLine& chosen = hits[1];
  const std::string heading =
      tools::zuv_check::sectionHeading(chosen.section, tools::zuv_check::sectionName(lines, chosen.section));
  const std::string record = "ZUV_RECORD=" + (dir / "reading.zuv").string();
  ViewerOnPty viewer(dir.path(), {"ZUV_FRONTEND=text", "ZUV_RESUME=no", record});
  ASSERT_TRUE(viewer.readUntil([&] { return viewer.output().find("Hello again") != std::string::npos; }))
      << viewer.output();
  viewer.settle();
  const auto writes = [&](std::size_t from, const std::string& text) {
    return viewer.readUntil([&] { return viewer.output().find(text, from) != std::string::npos; }, 10'000);
  };
  // End's run through section 1 goes on under the line, typed at the same
  // sync point: its news is told once Esc has closed the line, after it.
  std::size_t from = viewer.output().size();
  viewer.type("\x1b[F\x1b/");
  viewer.type("x");
  viewer.settle();
  viewer.type("\x1b");
  ASSERT_TRUE(writes(from, "End of section 1 of 8.\r\n")) << viewer.output().substr(from);
  EXPECT_TRUE(viewer.output().substr(from).starts_with("Find: x\r\nFind closed.\r\n")) << viewer.output().substr(from);
  viewer.type("\x1b[H");
  viewer.settle();

  from = viewer.output().size();
  viewer.type("\x1b/");
  viewer.type("AdLix\x7f");
  viewer.type("b");
  ASSERT_TRUE(writes(from, "Find: AdLix\r\nFind: AdLib")) << viewer.output().substr(from);
  viewer.type("\r");
  ASSERT_TRUE(writes(from, "Find: AdLib\r\n" + hitLine(0))) << viewer.output().substr(from);
  viewer.type(kDown);
  ASSERT_TRUE(writes(from, hitLine(0) + hitLine(1))) << viewer.output().substr(from);
  viewer.type("\r");
  const std::string there = "\r\n\r\n" + heading + "\r\n";
  ASSERT_TRUE(writes(from, there)) << viewer.output().substr(from);
  // The section as it is shown, from where the hit brought the window: the
  // hit's line is in it.
  const std::size_t section_at = viewer.output().find(there, from) + 2;  // the blank line before it
  ASSERT_TRUE(writes(section_at, "\r\n" + tools::zuv_check::readerLine(lines.text(chosen.article_line)) + "\r\n"))
      << viewer.output().substr(from);
  EXPECT_EQ(viewer.output().substr(from, section_at - from), "Find: AdLix\r\nFind: AdLib\r\n" + hitLine(0) + hitLine(1))
      << "each change once, and nothing else while the line was open";
  viewer.settle();

  from = viewer.output().size();
  viewer.type(
      "\x1b"
      "b");
  ASSERT_TRUE(writes(from, "Bookmarked: " + heading + " \u2014 ")) << viewer.output().substr(from);
  viewer.type("\x1b");
  ASSERT_EQ(viewer.waitForExit(), 0);
  EXPECT_EQ(viewer.output().find('\x1b'), std::string::npos) << "not one escape byte";
  std::vector<std::string> way = {headless::keyName({pc::kKeyEnd}), headless::keyName({pc::kKeyHome})};
  for (const headless::KeyEvent& event : tools::keysFrom({}, {}, chosen.section, chosen.line).keys) {
    for (const headless::ScriptKey& key : event.keys) way.push_back(headless::keyName(key));
  }
  way.push_back(headless::keyName({pc::kKeyEscape}));
  EXPECT_EQ(recordedKeys(dir / "reading.zuv"), way);

  const std::string command = "cd '" + dir.path().string() + "' && XDG_STATE_HOME='" + dir.path().string() + "' '" +
                              ZUV_PROGRAM + "' --bookmarks >links.txt";
  ASSERT_EQ(WEXITSTATUS(std::system(command.c_str())), 0);
  const std::string links = readFile(dir / "links.txt");
  EXPECT_TRUE(links.starts_with(heading + " \u2014 ")) << links;
  EXPECT_EQ(links.find('\n'), links.size() - 1) << "one bookmark, one line";
}

// The bookmarks' file: kept as links, read back in their order; a line of
// another article's, a broken one and an exact place are left out; a name
// stays one line; none left takes the file away.
TEST(Bookmarks, AreKeptAsLinksOfThisArticleAndReadBackInTheirOrder) {
  TempDir dir;
  const std::filesystem::path folder = dir / "state/zuv";
  const std::vector<tools::Bookmark> bookmarks = {{5, 4, "Section 5 of 8: REVIEWS \u2014 Needs: 386"},
                                                  {1, 1, "a\tname\non two lines"}};
  tools::zuv::keepBookmarks(folder, "0123abcd", bookmarks);
  const std::filesystem::path file = folder / "bookmarks-0123abcd.places";
  EXPECT_EQ(readFile(file),
            "Section 5 of 8: REVIEWS \u2014 Needs: 386\tv=1&a=0123abcd&s=5&l=4\n"
            "a name on two lines\tv=1&a=0123abcd&s=1&l=1\n");
  writeFile(file, readFile(file) + "other\tv=1&a=ffffffff&s=2&l=1\nbroken\ts=9\nexact\tv=1&a=0123abcd&r=\nno tab\n" +
                      "typed by hand\ts=3&l=7\n");
  const std::vector<tools::Bookmark> read = tools::zuv::keptBookmarks(folder, "0123abcd");
  ASSERT_EQ(read.size(), 3u);
  EXPECT_EQ(read[0].name, bookmarks[0].name);
  EXPECT_EQ(std::pair(read[0].section, read[0].line), std::pair(5, 4));
  EXPECT_EQ(read[1].name, "a name on two lines");
  EXPECT_EQ(std::pair(read[2].section, read[2].line), std::pair(3, 7));
  EXPECT_TRUE(tools::zuv::keptBookmarks(folder, "ffffffff").empty()) << "another article's are another file";
  tools::zuv::keepBookmarks(folder, "0123abcd", {});
  EXPECT_FALSE(std::filesystem::exists(file));
}

}  // namespace
}  // namespace frontends::places
