// The typed words, the raster bar and the exit, through the real main loop.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "numbered_article_test.h"
#include "screen/picture.h"
#include "screen_reading.h"

namespace {

using testing_support::rowText;
using testing_support::runViewer;

class EffectsTest : public testing_support::NumberedArticleTest {};

constexpr double kSecond = 1e9;

struct RegisterZeroLog {
  int frames_with_writes = 0;
  int frames_starting_coloured = 0;
  std::set<int> bar_lines;  // the heights of the bars drawn
};

// The bar swells with the music: its height follows the player's status,
// which the loop takes again after every tick.
TEST_F(EffectsTest, QuiltSwitchesTheBarOnAndTheNextOrdinaryKeyOff) {
  // Frames between 11 s and 12 s (bar on), and between 13.5 s and 14.5 s (off).
  RegisterZeroLog on, off;
  auto observe = [&](const pc::Frame& frame) {
    const double t = static_cast<double>(frame.start.ns) / kSecond;
    RegisterZeroLog* log = t > 11 && t < 12 ? &on : t > 13.5 && t < 14.5 ? &off : nullptr;
    if (log == nullptr) return;
    int writes = 0;
    for (const pc::DacWrite& w : frame.dac_writes) writes += w.index == 0 ? 1 : 0;
    log->frames_with_writes += writes > 0 ? 1 : 0;
    if (writes > 0) log->bar_lines.insert(writes - 1);  // the last write leaves register 0 black
    log->frames_starting_coloured += frame.dac_at_start[0] == pc::DacColour{} ? 0 : 1;
  };
  const auto result = runViewer(dir_.path(), "at 10 type QuIlt\nat 12.5 key Space\nat 13 key x\nuntil 15\n", {},
                                pc::kPc486Speed, {}, observe);
  EXPECT_TRUE(result.timed_out);
  EXPECT_GT(on.frames_with_writes, 60);  // one bar a frame
  // 2 * (level + 1) lines for levels 0, 7, .., 63 as 0..9 channels strike.
  EXPECT_GE(on.bar_lines.size(), 3u);
  for (int lines : on.bar_lines) EXPECT_EQ((lines / 2 - 1) % 7, 0) << lines;
  EXPECT_EQ(on.frames_starting_coloured, 0);
  EXPECT_EQ(off.frames_with_writes, 0);
}

TEST_F(EffectsTest, FableWritesTheReplyDownTheScreenEdges) {
  const auto result = runViewer(dir_.path(), "at 10 type fable\nat 11 cells shot.cells\nuntil 11.5\n");
  const pc::TextMemory text = e2e::cellsFile(dir_ / "shot.cells");
  std::string left, right;
  for (int row = 1; row <= 5; ++row) {
    left.push_back(rowText(text, row)[0]);
    right.push_back(rowText(text, row)[79]);
  }
  EXPECT_EQ(left.substr(0, 3), "You");
  EXPECT_EQ(right, "rang?");
  EXPECT_EQ(text[1], 0x0E);  // written in colour 14, the text colour
}

TEST_F(EffectsTest, ExitRunsItsSequenceAndLeavesTheEndScreen) {
  bool saw_exit_picture = false;
  bool saw_blank_after_it = false;
  pc::DacColour text_colour_written_back{};
  auto observe = [&](const pc::Frame& frame) {
    if (frame.start.ns < 10 * 1'000'000'000LL) return;
    const auto& exit_picture = screen::kPictureBank[5].bytes;
    if (std::equal(exit_picture.begin(), exit_picture.end(), frame.text.begin())) saw_exit_picture = true;
    bool blank = true;
    for (std::size_t i = 0; i < frame.text.size(); i += 2) blank = blank && frame.text[i] == 0x20;
    if (saw_exit_picture && blank) saw_blank_after_it = true;
    for (const pc::DacWrite& w : frame.dac_writes) {
      if (w.index == 62 && !saw_blank_after_it) text_colour_written_back = w.colour;
    }
  };
  const auto result =
      runViewer(dir_.path(), "at 10 key Esc\nat 12 key a b c\nuntil 30\n", {}, pc::kPc486Speed, {}, observe);
  EXPECT_FALSE(result.timed_out);
  EXPECT_EQ(result.status, 0);
  // 64 + 64 fade steps of 30 ms, a 2.1 s hold and 25 moves of 25 ms: 6.565 s
  // of delays, plus the palette writes and moves.
  const double exit_seconds = static_cast<double>(result.end_time_ns) / kSecond - 10;
  EXPECT_GT(exit_seconds, 6.565);
  EXPECT_LT(exit_seconds, 6.8);
  EXPECT_TRUE(saw_exit_picture);
  EXPECT_TRUE(saw_blank_after_it);
  EXPECT_EQ(text_colour_written_back, (pc::DacColour{pc::Dac6(62), pc::Dac6(62), pc::Dac6(62)}));
  // The end picture in the default palette, the underline cursor at column 1, row 21.
  EXPECT_TRUE(std::equal(screen::kPictureBank[9].bytes.begin(), screen::kPictureBank[9].bytes.end(),
                         result.final_text.begin()));
  EXPECT_EQ(result.final_dac, pc::defaultVgaPalette());
  EXPECT_EQ(result.final_cursor.row, 20);
  EXPECT_EQ(result.final_cursor.column, 0);
  EXPECT_EQ(result.final_cursor.start_line, 13);
  EXPECT_EQ(result.final_cursor.end_line, 14);
  EXPECT_EQ(result.keys_left, 3);  // keys pressed during the exit are never read
}

TEST_F(EffectsTest, TheIntroLeavesEveryRegisterBlackOverTheFinishedTitleScreen) {
  pc::Frame last_intro_frame;
  bool found = false;
  auto observe = [&](const pc::Frame& frame) {
    // The intro ends with the mode set, which blanks the screen: keep the
    // last frame that still shows the title row on row 20.
    if (rowText(frame.text, 20).find("N       E       W") != std::string::npos) {
      last_intro_frame = frame;
      found = true;
    }
  };
  runViewer(dir_.path(), "until 5\n", {}, pc::kPc486Speed, {}, observe);
  ASSERT_TRUE(found);
  const pc::DacRegisters end = last_intro_frame.dacAtEnd();
  for (int i = 0; i < 64; ++i) EXPECT_EQ(end[static_cast<std::size_t>(i)], pc::DacColour{}) << i;
  EXPECT_NE(rowText(last_intro_frame.text, 22).find("- ZUV Issue #5 -"), std::string::npos);
  EXPECT_NE(rowText(last_intro_frame.text, 23).find("August 29th,1995"), std::string::npos);
}

// The amplitude of the `hz` component of samples [from, from + n), through a
// Hann window (Goertzel's recurrence).
double toneAmplitude(const std::vector<std::int16_t>& samples, std::size_t from, std::size_t n, double hz) {
  const double pi = std::acos(-1.0);
  const double w = 2 * pi * hz / static_cast<double>(pc::kAudioSampleRate);
  double s1 = 0, s2 = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const double hann = 0.5 - 0.5 * std::cos(2 * pi * static_cast<double>(i) / static_cast<double>(n - 1));
    const double s0 = hann * samples[from + i] + 2 * std::cos(w) * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  return 2 * std::sqrt(s1 * s1 + s2 * s2 - 2 * std::cos(w) * s1 * s2) / (static_cast<double>(n) / 2);
}

std::vector<std::int16_t> wavSamples(const std::filesystem::path& path) {
  const std::string bytes = testing_support::readFile(path);
  std::vector<std::int16_t> samples;
  for (std::size_t i = 44; i + 1 < bytes.size(); i += 2) {
    samples.push_back(static_cast<std::int16_t>(static_cast<unsigned char>(bytes[i]) |
                                                (static_cast<unsigned char>(bytes[i + 1]) << 8)));
  }
  return samples;
}

// A BEL in a line of the first page beeps while the page is drawn: an 896 Hz
// square wave on top of the music for about half a second; without it the
// music alone has no such tone.
TEST_F(EffectsTest, ABelInAnArticleLineBeepsInTheWav) {
  std::vector<std::string> lines = testing_support::numberedLines(960);
  lines[29] += "\a";  // line 30, in section 1's first page
  const testing_support::TempDir with_bel;
  testing_support::writeFile(with_bel / "zuv-05.txt", testing_support::crlfLines(lines));
  const double beep_hz = 1'193'182.0 / 1331.0;
  constexpr std::size_t kWindow = 2048;
  // The windows in which the beep's pitch stands out from its neighbours'.
  const auto beeping_seconds = [&](const std::filesystem::path& dir) {
    runViewer(dir, "wav sound.wav\nuntil 7\n");
    const std::vector<std::int16_t> samples = wavSamples(dir / "sound.wav");
    std::size_t beeping = 0;
    for (std::size_t from = 0; from + kWindow <= samples.size(); from += kWindow) {
      const double tone = toneAmplitude(samples, from, kWindow, beep_hz);
      const double beside = std::max(toneAmplitude(samples, from, kWindow, beep_hz - 150),
                                     toneAmplitude(samples, from, kWindow, beep_hz + 150));
      if (tone > 0.8 * 4 / std::acos(-1.0) * pc::kSpeakerAmplitude && tone > 8 * beside) ++beeping;
    }
    return static_cast<double>(beeping * kWindow) / static_cast<double>(pc::kAudioSampleRate);
  };
  EXPECT_NEAR(beeping_seconds(with_bel.path()), 31.0 / 64.0, 0.1);
  EXPECT_EQ(beeping_seconds(dir_.path()), 0.0);
}

}  // namespace
