#include "frontends/terminal/screen_painter.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <set>
#include <string>
#include <vector>

#include "pc/cp437.h"
#include "run_viewer.h"
#include "test_frames.h"
#include "virtual_terminal.h"

namespace frontends::terminal {
namespace {

using testing::attributeRgb;
using testing::blankFrame;
using testing::dacColour;
using testing::putText;
using testing::VirtualTerminal;

// Every byte value and every attribute somewhere on the screen.
pc::Frame busyFrame() {
  pc::Frame frame = blankFrame();
  for (std::size_t cell = 0; cell < 2000; ++cell) {
    frame.text[cell * 2] = static_cast<std::uint8_t>(cell);
    frame.text[cell * 2 + 1] = static_cast<std::uint8_t>((cell * 7) & 0x7F);
  }
  return frame;
}

void expectScreenShows(const VirtualTerminal& terminal, const pc::Frame& frame) {
  const pc::DacRegisters registers = frame.dacAtEnd();
  for (int row = 0; row < 25; ++row) {
    for (int column = 0; column < 80; ++column) {
      const std::size_t cell = static_cast<std::size_t>(row * 80 + column);
      const std::uint8_t attribute = frame.text[cell * 2 + 1];
      const testing::ShownCell shown = terminal.cell(row, column);
      const char32_t glyph = pc::cp437ToUnicode(frame.text[cell * 2]);
      ASSERT_EQ(shown.character, glyph) << row << "," << column;
      // A blank shows no foreground.
      if (glyph != U' ' && glyph != U'\u00A0') {
        ASSERT_EQ(shown.foreground, attributeRgb(registers, attribute & 0x0F)) << row << "," << column;
      }
      ASSERT_EQ(shown.background, attributeRgb(registers, (attribute >> 4) & 7)) << row << "," << column;
    }
  }
}

// A terminal filled with '#' in colours no frame here uses, so that the
// cells some bytes then write can be told from the rest.
class MarkedTerminal : public VirtualTerminal {
 public:
  MarkedTerminal() : VirtualTerminal(25, 80) {
    feed("\x1b[38;2;1;2;3;48;2;4;5;6m");
    for (int row = 1; row <= 25; ++row) feed("\x1b[" + std::to_string(row) + ";1H" + std::string(80, '#'));
  }
  int cellsWritten() const {
    int written = 0;
    for (int row = 0; row < 25; ++row) {
      for (int column = 0; column < 80; ++column) {
        const testing::ShownCell c = cell(row, column);
        if (c.character != U'#' || c.foreground != 0x010203u || c.background != 0x040506u) ++written;
      }
    }
    return written;
  }
};

TEST(ScreenPainter, FirstFrameShowsEveryCharacterInItsColours) {
  const pc::Frame frame = busyFrame();
  ScreenPainter painter(ColourMode::trueColour);
  std::string bytes;
  painter.paint(frame, bytes);
  VirtualTerminal terminal(25, 80);
  terminal.feed(bytes);
  expectScreenShows(terminal, frame);
}

TEST(ScreenPainter, NextFrameWritesOnlyTheChangedCells) {
  pc::Frame frame = busyFrame();
  ScreenPainter painter(ColourMode::trueColour);
  std::string first;
  painter.paint(frame, first);

  putText(frame, 3, 10, "abc", 0x1E);
  putText(frame, 24, 79, "Z", 0x4F);
  std::string second;
  painter.paint(frame, second);
  MarkedTerminal fresh;
  fresh.feed(second);
  EXPECT_EQ(fresh.cellsWritten(), 4);
  EXPECT_EQ(fresh.rowText(3, 80).substr(10, 3), "abc");
  EXPECT_EQ(fresh.cell(24, 79).character, U'Z');

  std::string third;
  painter.paint(frame, third);
  EXPECT_EQ(third, "") << "nothing changed, nothing written";

  VirtualTerminal terminal(25, 80);
  terminal.feed(first + second);
  expectScreenShows(terminal, frame);
}

TEST(ScreenPainter, RegisterChangeRecoloursExactlyTheCellsShowingIt) {
  pc::Frame frame = blankFrame();
  putText(frame, 5, 0, "yellow text", 0x0E);  // colour 14: register 62
  putText(frame, 6, 0, "on yellow", 0xE1);    // background 6 (register 20); blink bit set
  putText(frame, 7, 0, "grey", 0x07);
  ScreenPainter painter(ColourMode::trueColour);
  std::string first;
  painter.paint(frame, first);

  frame.dac_at_start[62] = dacColour(10, 20, 30);
  frame.dac_at_start[100] = dacColour(63, 0, 0);  // shown by no attribute colour
  std::string second;
  painter.paint(frame, second);
  MarkedTerminal fresh;
  fresh.feed(second);
  // The letters, and the blank between the words: it shows no foreground,
  // but writing it again is cheaper than moving the cursor over it.
  EXPECT_EQ(fresh.cellsWritten(), 11);
  for (int column = 0; column < 11; ++column) EXPECT_NE(fresh.cell(5, column).character, U'#') << column;
  EXPECT_EQ(fresh.cell(5, 0).foreground, testing::rgbOf(dacColour(10, 20, 30)));

  frame.dac_at_start[20] = dacColour(0, 63, 0);
  std::string third;
  painter.paint(frame, third);
  MarkedTerminal fresh_again;
  fresh_again.feed(third);
  EXPECT_EQ(fresh_again.cellsWritten(), 9);
  for (int column = 0; column < 9; ++column) EXPECT_NE(fresh_again.cell(6, column).character, U'#') << column;
  EXPECT_EQ(fresh_again.cell(6, 8).background, 0x00FF00u);
}

TEST(ScreenPainter, BlinkingForegroundHidesInTheHiddenPhase) {
  pc::Frame frame = blankFrame();
  putText(frame, 0, 0, "B", 0x9F);  // blinking white on blue
  frame.number = 16;                // frames 16..31 hide it
  ScreenPainter painter(ColourMode::trueColour);
  std::string bytes;
  painter.paint(frame, bytes);
  VirtualTerminal terminal(25, 80);
  terminal.feed(bytes);
  EXPECT_EQ(terminal.cell(0, 0).foreground, terminal.cell(0, 0).background);
  frame.number = 32;
  bytes.clear();
  painter.paint(frame, bytes);
  terminal.feed(bytes);
  EXPECT_EQ(terminal.cell(0, 0).foreground, 0xFFFFFFu);
}

// The raster bar rewrites register 0 in the horizontal blanking of chosen
// lines; each row's black background shows the value at its middle line.
TEST(ScreenPainter, RasterBarShowsAsEachRowsBackground) {
  pc::Frame frame = blankFrame();
  putText(frame, 0, 0, "text on colour 0", 0x0E);
  for (int row = 0; row < 25; ++row) {
    // Before the middle line: shown in this row.
    frame.dac_writes.push_back({16 * row + 3, 85, 0, dacColour(row * 2, 0, 63 - row * 2)});
    // After it: only until the next row's write, so never shown.
    frame.dac_writes.push_back({16 * row + 9, 82, 0, dacColour(63, 63, 63)});
  }
  // In mid-line on row 24's middle line itself: after column 0, not shown there.
  frame.dac_writes.push_back({16 * 24 + 8, 40, 0, dacColour(0, 63, 0)});
  // In the vertical blanking: next frame's start, not this frame.
  frame.dac_writes.push_back({420, 10, 0, dacColour(1, 1, 1)});

  ScreenPainter painter(ColourMode::trueColour);
  std::string bytes;
  painter.paint(frame, bytes);
  VirtualTerminal terminal(25, 80);
  terminal.feed(bytes);
  for (int row = 0; row < 25; ++row) {
    const std::uint32_t bar = testing::rgbOf(dacColour(row * 2, 0, 63 - row * 2));
    EXPECT_EQ(terminal.cell(row, 0).background, bar) << "row " << row;
    EXPECT_EQ(terminal.cell(row, 79).background, bar) << "row " << row;
  }

  // The same bar in the next frame writes nothing new; a bar one line lower
  // in the rows where that crosses the middle line re-colours those rows only.
  std::string again;
  painter.paint(frame, again);
  EXPECT_EQ(again, "");
  frame.dac_writes[0] = {9, 81, 0, dacColour(0, 0, 63)};  // row 0: now after its middle line
  std::string moved;
  painter.paint(frame, moved);
  MarkedTerminal fresh;
  fresh.feed(moved);
  EXPECT_EQ(fresh.cellsWritten(), 80);
  EXPECT_EQ(fresh.cell(0, 5).background, testing::rgbOf(frame.dac_at_start[0]));
}

// Article text is the reader's data: a line holding ESC sequences, BEL, BS,
// CR, LF and C1 bytes must reach the terminal as glyphs and do nothing.
TEST(ScreenPainter, ControlBytesInTextReachTheTerminalOnlyAsGlyphs) {
  pc::Frame frame = blankFrame();
  const char hostile[] =
      "\x1b[2J\x1b]0;owned\x07\x08\r\n\x9b"
      "31m\x1b"
      "c\x00\x7f\xff end";
  putText(frame, 10, 0, std::string_view(hostile, sizeof hostile - 1), 0x0E);
  putText(frame, 0, 0, "top row stays", 0x07);
  ScreenPainter painter(ColourMode::trueColour);
  std::string bytes;
  painter.paint(frame, bytes);

  VirtualTerminal terminal(25, 80);
  terminal.feed(bytes);
  expectScreenShows(terminal, frame);

  // Take out the painter's own sequences (CSI, parameters, final byte): what
  // is left must hold no control character, C0 or C1.
  std::string rest;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\x1b') {
      ASSERT_LT(i + 1, bytes.size());
      ASSERT_EQ(bytes[i + 1], '[') << "only CSI sequences are written";
      i += 2;
      while (i < bytes.size() && ((bytes[i] >= '0' && bytes[i] <= '9') || bytes[i] == ';' || bytes[i] == '?')) ++i;
      ASSERT_LT(i, bytes.size());
      ASSERT_TRUE(bytes[i] == 'm' || bytes[i] == 'H' || bytes[i] == 'h' || bytes[i] == 'l') << bytes[i];
      continue;
    }
    rest += bytes[i];
  }
  std::string_view text = rest;
  while (!text.empty()) {
    const std::optional<pc::DecodedUtf8> decoded = pc::decodeUtf8(text);
    ASSERT_TRUE(decoded.has_value()) << "the output is valid UTF-8";
    EXPECT_FALSE(decoded->character < 0x20 || (decoded->character >= 0x7F && decoded->character < 0xA0))
        << "control character U+" << std::hex << static_cast<std::uint32_t>(decoded->character);
    text.remove_prefix(decoded->length);
  }
}

TEST(ScreenPainter, CursorShownAtTheMachineCursorOnlyWhenVisible) {
  pc::Frame frame = blankFrame();
  frame.cursor = {12, 40, 0x0D, 0x0E};
  ScreenPainter painter(ColourMode::trueColour);
  std::string bytes;
  painter.paint(frame, bytes);
  VirtualTerminal terminal(25, 80);
  terminal.feed("\x1b[?25l");
  terminal.feed(bytes);
  EXPECT_TRUE(terminal.cursorVisible());
  EXPECT_EQ(terminal.cursor().row, 12);
  EXPECT_EQ(terminal.cursor().col, 40);

  putText(frame, 0, 0, "x", 0x07);  // writing elsewhere: the cursor goes back
  bytes.clear();
  painter.paint(frame, bytes);
  terminal.feed(bytes);
  EXPECT_EQ(terminal.cursor().row, 12);
  EXPECT_EQ(terminal.cursor().col, 40);

  frame.cursor.start_line = 0x20;
  bytes.clear();
  painter.paint(frame, bytes);
  terminal.feed(bytes);
  EXPECT_FALSE(terminal.cursorVisible());
}

TEST(NearestPaletteColour, PicksTheCubeOrTheGreyRamp) {
  struct Case {
    int red, green, blue;
    int index;
  };
  const Case cases[] = {
      {0, 0, 0, 16},      {255, 255, 255, 231}, {128, 128, 128, 244}, {0, 0, 170, 19},    {170, 85, 0, 130},
      {85, 255, 255, 87}, {8, 8, 8, 232},       {238, 238, 238, 255}, {95, 135, 175, 67}, {255, 0, 0, 196},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(nearestPaletteColour(static_cast<std::uint8_t>(c.red), static_cast<std::uint8_t>(c.green),
                                   static_cast<std::uint8_t>(c.blue)),
              c.index)
        << c.red << "," << c.green << "," << c.blue;
  }
}

TEST(ScreenPainter, Palette256ModeWritesTheNearestIndexedColours) {
  pc::Frame frame = blankFrame();
  putText(frame, 2, 3, "Hi", 0x1E);  // yellow (63,63,21) on blue (0,0,42)
  ScreenPainter painter(ColourMode::palette256);
  std::string bytes;
  painter.paint(frame, bytes);
  EXPECT_EQ(bytes.find("38;2;"), std::string::npos);
  VirtualTerminal terminal(25, 80);
  terminal.feed(bytes);
  EXPECT_EQ(terminal.cell(2, 3).foreground, 0x1000000u | nearestPaletteColour(255, 255, 85));
  EXPECT_EQ(terminal.cell(2, 3).background, 0x1000000u | nearestPaletteColour(0, 0, 170));
  EXPECT_EQ(terminal.cell(0, 0).background, 0x1000000u | 16u);
}

// The raster bar's ramp: 64 levels of one channel with the others at 0.
// Matched by how they look, the red ramp never steps back in lightness and
// reaches every red of the palette's cube (95, 135, 175, 215, 255); only
// levels darker than the cube's first red may show as the nearest grey.
TEST(NearestPaletteColour, TheRedRampShowsEveryStepThePaletteHas) {
  std::vector<int> ramp;
  for (int level = 0; level < 64; ++level) {
    ramp.push_back(nearestPaletteColour(testing::rgbOf(dacColour(level, 0, 0)) >> 16 & 0xFF, 0, 0));
  }
  const std::set<int> entries(ramp.begin(), ramp.end());
  for (const int red : {52, 88, 124, 160, 196}) EXPECT_TRUE(entries.contains(red)) << red;
  EXPECT_GE(entries.size(), 7u);
  // Lightness order of the entries the ramp may use.
  const std::vector<int> order = {16, 232, 233, 234, 52, 88, 124, 160, 196};
  int last = 0;
  for (std::size_t level = 0; level < ramp.size(); ++level) {
    const auto at = std::find(order.begin(), order.end(), ramp[level]);
    ASSERT_NE(at, order.end()) << "level " << level << " shows " << ramp[level];
    EXPECT_GE(at - order.begin(), last) << "level " << level;
    last = static_cast<int>(at - order.begin());
    if (level >= 16) {
      EXPECT_LT(ramp[level], 232) << "level " << level << " is red, not grey";
    }
  }
}

TEST(ScreenPainter, BlanksBetweenWordsKeepThePen) {
  pc::Frame frame = blankFrame();
  putText(frame, 4, 2, "several words on one line", 0x1E);
  for (const ColourMode mode : {ColourMode::trueColour, ColourMode::palette256}) {
    ScreenPainter painter(mode);
    std::string first;
    painter.paint(blankFrame(), first);
    std::string bytes;
    painter.paint(frame, bytes);
    std::size_t colour_sequences = 0;
    for (std::size_t at = bytes.find("m"); at != std::string::npos; at = bytes.find('m', at + 1)) ++colour_sequences;
    EXPECT_EQ(colour_sequences, 1u) << bytes;
    if (mode == ColourMode::trueColour) {
      VirtualTerminal terminal(25, 80);
      terminal.feed(first + bytes);
      expectScreenShows(terminal, frame);
    }
  }
}

// A screen centred on a larger terminal scrolls in its own rows, and the
// line a scroll brings in leaves the columns beside the screen alone.
TEST(ScreenPainter, ScrollOnACentredScreenLeavesTheBorderAlone) {
  const auto page = [](int first_line) {
    pc::Frame frame = blankFrame();
    for (int row = 3; row < 23; ++row) {
      std::string text(80, ' ');  // a different letter in every column of every line
      for (std::size_t column = 2; column < 70; ++column) {
        text[column] = static_cast<char>('a' + ((first_line + row) * 7 + static_cast<int>(column) * 3) % 26);
      }
      putText(frame, row, 0, text, 0x1E);
    }
    return frame;
  };
  for (const bool up : {true, false}) {
    SCOPED_TRACE(up ? "up" : "down");
    ScreenPainter painter(ColourMode::trueColour);
    painter.setOrigin(2, 10);
    VirtualTerminal terminal(30, 100);
    std::string bytes;
    painter.paint(page(10), bytes);
    terminal.feed(bytes);
    bytes.clear();
    painter.paint(page(up ? 11 : 9), bytes);
    terminal.feed(bytes);
    EXPECT_NE(bytes.find(up ? "\x1b[M" : "\x1b[L"), std::string::npos) << "scrolled";
    for (int row = 0; row < 30; ++row) {
      for (const int column : {0, 9, 90, 99})
        EXPECT_TRUE(terminal.cell(row, column).default_background) << row << "," << column;
    }
    const pc::Frame shown = page(up ? 11 : 9);
    for (int row = 0; row < 25; ++row) {
      std::string expected = std::string(10, ' ') + testing_support::rowText(shown.text, row + 1);
      while (!expected.empty() && expected.back() == ' ') expected.pop_back();
      EXPECT_EQ(terminal.rowText(2 + row, 100), expected) << row;
    }
  }
}

// Whether most rows of `after` show the row below or above them in `before`.
bool scrolledOneLine(const pc::Frame& before, const pc::Frame& after) {
  const auto row = [](const pc::Frame& frame, int r) {
    return std::string_view(reinterpret_cast<const char*>(frame.text.data()) + r * 160, 160);
  };
  int up = 0, down = 0;
  for (int r = 1; r + 1 < 25; ++r) {
    if (row(after, r) == row(before, r)) continue;
    up += row(after, r) == row(before, r + 1) ? 1 : 0;
    down += row(after, r) == row(before, r - 1) ? 1 : 0;
  }
  return std::max(up, down) >= 10;
}

// The bundled issue read line by line: every frame painted on from the last
// shows the same screen as the frame painted whole on a fresh terminal, in
// both colour modes, with and without scroll regions; with them a one-line
// scroll of the text window costs at most 400 bytes.
TEST(ScreenPainter, ScrollingTheBundledIssueShowsWhatAFullRepaintShows) {
  std::vector<pc::Frame> frames;
  const std::string script =
      "at 10 key Down\nat 10.5 key Down\nat 11 key Down\nat 11.5 key Down\nat 12 key Up\nat 12.5 key Up\n"
      "at 13 key PgDn\nat 13.5 key Down\nat 14 key Down\nuntil 14.5\n";
  testing_support::runViewer(ZUV_ISSUE_DIR, script, {}, pc::kPc486Speed, {}, [&](const pc::Frame& frame) {
    if (frame.start >= pc::EmulatedTime{9'900'000'000} && (frames.empty() || frame.text != frames.back().text)) {
      frames.push_back(frame);
    }
  });
  ASSERT_GE(frames.size(), 8u);

  for (const ColourMode mode : {ColourMode::trueColour, ColourMode::palette256}) {
    for (const bool scroll_regions : {true, false}) {
      SCOPED_TRACE(std::string(mode == ColourMode::trueColour ? "24-bit" : "256") +
                   (scroll_regions ? ", scrolls" : ", cells"));
      ScreenPainter painter(mode, scroll_regions);
      VirtualTerminal terminal(25, 80);
      std::size_t largest_scroll_bytes = 0;
      int scrolls = 0;
      for (std::size_t i = 0; i < frames.size(); ++i) {
        std::string bytes;
        painter.paint(frames[i], bytes);
        terminal.feed(bytes);
        ScreenPainter whole(mode);
        std::string repaint;
        whole.paint(frames[i], repaint);
        VirtualTerminal fresh(25, 80);
        fresh.feed(repaint);
        for (int row = 0; row < 25; ++row) {
          for (int column = 0; column < 80; ++column) {
            const testing::ShownCell shown = terminal.cell(row, column), expected = fresh.cell(row, column);
            ASSERT_EQ(shown.character, expected.character) << "frame " << i << " at " << row << "," << column;
            ASSERT_EQ(shown.background, expected.background) << "frame " << i << " at " << row << "," << column;
            if (shown.character != U' ') {
              ASSERT_EQ(shown.foreground, expected.foreground) << row << "," << column;
            }
          }
        }
        if (i > 0 && scrolledOneLine(frames[i - 1], frames[i])) {
          ++scrolls;
          largest_scroll_bytes = std::max(largest_scroll_bytes, bytes.size());
        }
      }
      EXPECT_GE(scrolls, 7);
      if (scroll_regions) {
        EXPECT_LE(largest_scroll_bytes, 400u);
      }
    }
  }
}

}  // namespace
}  // namespace frontends::terminal
