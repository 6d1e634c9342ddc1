// The shared renderer: cell colours through the attribute controller and the
// colour registers, register writes shown where the beam was, blink and the
// hardware cursor.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "pc/vga_dac.h"
#include "render/renderer.h"
#include "render/vga_font.h"
#include "render_fixture.h"

namespace {

using render_test::blankFrame;
using render_test::cellInk;
using render_test::pixelAt;
using render_test::putCell;
using render_test::rendered;
using render_test::widened;

constexpr std::array<std::uint8_t, 16> kRomA = {0x00, 0x00, 0x10, 0x38, 0x6C, 0xC6, 0xC6, 0xFE,
                                                0xC6, 0xC6, 0xC6, 0xC6, 0x00, 0x00, 0x00, 0x00};

pc::DacColour dac(int red, int green, int blue) {
  return {pc::Dac6(static_cast<std::uint8_t>(red)), pc::Dac6(static_cast<std::uint8_t>(green)),
          pc::Dac6(static_cast<std::uint8_t>(blue))};
}

std::uint32_t pixelOf(const pc::DacColour& colour) {
  return (std::uint32_t{colour.red.to8Bit()} << 16) | (std::uint32_t{colour.green.to8Bit()} << 8) |
         colour.blue.to8Bit();
}

std::array<std::uint16_t, 16> cursorRows(int first, int last) {
  std::array<std::uint16_t, 16> rows{};
  for (int y = first; y <= last; ++y) rows[static_cast<std::size_t>(y)] = 0x1FF;
  return rows;
}

TEST(RenderFrame, CellShowsItsGlyphInForegroundOnBackgroundWithDefaultPalette) {
  pc::Frame frame = blankFrame();
  putCell(frame, 3, 5, 'A', 0x1E);  // yellow on blue
  const auto image = rendered(frame);
  // Yellow is colour 14 (register 62: 63,63,21), blue colour 1 (0,0,42).
  const auto glyph = widened(kRomA, false);
  std::array<std::uint16_t, 16> paper{};
  for (std::size_t y = 0; y < paper.size(); ++y) paper[y] = static_cast<std::uint16_t>(~glyph[y] & 0x1FF);
  EXPECT_EQ(cellInk(*image, 3, 5, 0xFFFF55), glyph);
  EXPECT_EQ(cellInk(*image, 3, 5, 0x0000AA), paper);
  // The neighbours are untouched blanks on black.
  EXPECT_EQ(cellInk(*image, 3, 4, 0x000000), cursorRows(0, 15));
  EXPECT_EQ(cellInk(*image, 3, 6, 0x000000), cursorRows(0, 15));
  EXPECT_EQ(cellInk(*image, 2, 5, 0x000000), cursorRows(0, 15));
}

TEST(RenderFrame, BrownIsColourRegister20) {
  pc::Frame frame = blankFrame();
  putCell(frame, 0, 0, 0xDB, 0x06);
  EXPECT_EQ(pixelAt(*rendered(frame), 0, 0), 0xAA5500u);
}

TEST(RenderFrame, AttributeColoursGoThroughTheirColourRegisters) {
  // Colour n is shown through register 0, 1, 2, 3, 4, 5, 20, 7, 56..63.
  constexpr std::array<int, 16> kRegister = {0, 1, 2, 3, 4, 5, 20, 7, 56, 57, 58, 59, 60, 61, 62, 63};
  pc::Frame frame = blankFrame();
  for (int index = 0; index < 256; ++index)
    frame.dac_at_start[static_cast<std::size_t>(index)] = dac(index % 64, index / 64, 33);
  for (int colour = 0; colour < 16; ++colour) {
    putCell(frame, 1, colour, 0xDB, static_cast<std::uint8_t>(colour));                       // foreground
    if (colour < 8) putCell(frame, 2, colour, 0x20, static_cast<std::uint8_t>(colour << 4));  // background
  }
  const auto image = rendered(frame);
  for (int colour = 0; colour < 16; ++colour) {
    const std::uint32_t expected =
        pixelOf(frame.dac_at_start[static_cast<std::size_t>(kRegister[static_cast<std::size_t>(colour)])]);
    EXPECT_EQ(pixelAt(*image, colour * 9 + 4, 16 + 8), expected) << "foreground " << colour;
    if (colour < 8) {
      EXPECT_EQ(pixelAt(*image, colour * 9 + 4, 32 + 8), expected) << "background " << colour;
    }
  }
}

// One write of register 0 (the black of the blank screen) to white: the
// first pixel, in scan order, that shows it, and that every later one does.
struct WriteCase {
  int line;
  int column;
  std::optional<int> first_line;
  int first_x;
};

TEST(RenderFrame, RegisterWriteShowsFromWhereTheBeamWas) {
  const WriteCase cases[] = {
      {100, 85, 101, 0},           // horizontal blanking: from the next line
      {200, 40, 200, 360},         // mid-line: from that character's first pixel
      {50, 0, 50, 0},              // start of a line
      {120, 79, 120, 711},         // the last displayed character clock
      {120, 80, 121, 0},           // the first clock of horizontal blanking
      {398, 99, 399, 0},           // blanking of the second-to-last line
      {399, 80, std::nullopt, 0},  // blanking after the last line: next frame
      {400, 10, std::nullopt, 0},  // vertical blanking
      {448, 99, std::nullopt, 0},
  };
  for (const WriteCase& write : cases) {
    SCOPED_TRACE(testing::Message() << "write at line " << write.line << " column " << write.column);
    pc::Frame frame = blankFrame();
    frame.dac_writes.push_back({write.line, write.column, 0, dac(63, 63, 63)});
    const auto image = rendered(frame);
    const int first = write.first_line ? *write.first_line * render::kFrameWidth + write.first_x
                                       : render::kFrameWidth * render::kFrameHeight;
    int wrong = 0;
    for (int i = 0; i < render::kFrameWidth * render::kFrameHeight; ++i)
      if (image->pixels[static_cast<std::size_t>(i)] != (i < first ? 0x000000u : 0xFFFFFFu)) ++wrong;
    EXPECT_EQ(wrong, 0);
  }
}

TEST(RenderFrame, RasterBarRewritingRegisterZeroEveryLineColoursEachLine) {
  pc::Frame frame = blankFrame();
  putCell(frame, 10, 20, 'A', 0x0F);  // text keeps its own colour over the bar
  // The viewer's bar: in each horizontal blanking of lines 0..259, register
  // 0 gets the colour of the next line.
  for (int line = 0; line < 260; ++line) frame.dac_writes.push_back({line, 90, 0, dac(line % 64, (line / 64) * 16, 5)});
  frame.dac_writes.push_back({150, 30, 6, dac(63, 0, 0)});  // register 6 shows no attribute colour
  const auto image = rendered(frame);
  for (int y = 0; y < render::kFrameHeight; ++y) {
    const std::uint32_t bar =
        y == 0 ? 0u : pixelOf(dac(std::min(y - 1, 259) % 64, (std::min(y - 1, 259) / 64) * 16, 5));
    int wrong = 0;
    for (int x = 0; x < render::kFrameWidth; ++x) {
      const bool in_a =
          x >= 180 && x < 189 && y >= 160 && y < 176 && ((render::glyphRow9('A', y - 160) >> (188 - x)) & 1u);
      if (pixelAt(*image, x, y) != (in_a ? 0xFFFFFFu : bar)) ++wrong;
    }
    EXPECT_EQ(wrong, 0) << "line " << y;
  }
}

TEST(RenderFrame, LaterWritesInOneLineEachShowFromTheirOwnColumn) {
  pc::Frame frame = blankFrame();
  frame.dac_writes.push_back({30, 10, 0, dac(63, 0, 0)});
  frame.dac_writes.push_back({30, 10, 0, dac(0, 63, 0)});  // same clock: the later one wins
  frame.dac_writes.push_back({30, 50, 0, dac(0, 0, 63)});
  frame.dac_writes.push_back({30, 95, 0, dac(63, 63, 0)});
  const auto image = rendered(frame);
  EXPECT_EQ(pixelAt(*image, 89, 30), 0x000000u);
  EXPECT_EQ(pixelAt(*image, 90, 30), 0x00FF00u);
  EXPECT_EQ(pixelAt(*image, 449, 30), 0x00FF00u);
  EXPECT_EQ(pixelAt(*image, 450, 30), 0x0000FFu);
  EXPECT_EQ(pixelAt(*image, 719, 30), 0x0000FFu);
  EXPECT_EQ(pixelAt(*image, 0, 31), 0xFFFF00u);
  EXPECT_EQ(pixelAt(*image, 719, 399), 0xFFFF00u);
}

TEST(RenderFrame, BlinkingForegroundShowsSixteenFramesAndHidesSixteen) {
  const struct {
    std::int64_t number;
    bool shown;
  } cases[] = {{0, true}, {15, true}, {16, false}, {31, false}, {32, true}, {1007, true}, {1008, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "frame " << c.number);
    pc::Frame frame = blankFrame();
    frame.number = c.number;
    putCell(frame, 7, 7, 'A', 0x9E);  // blinking yellow on blue
    putCell(frame, 7, 8, 'A', 0x1E);  // the same, not blinking
    const auto image = rendered(frame);
    EXPECT_EQ(cellInk(*image, 7, 7, 0xFFFF55), c.shown ? widened(kRomA, false) : cursorRows(0, -1));
    EXPECT_EQ(cellInk(*image, 7, 7, 0x0000AA)[3], c.shown ? 0x18F : 0x1FF);  // bit 7 is not a bright background
    EXPECT_EQ(cellInk(*image, 7, 8, 0xFFFF55), widened(kRomA, false));
  }
}

struct CursorCase {
  std::uint8_t start_line;
  std::uint8_t end_line;
  std::int64_t frame_number;
  int first_row;  // rows drawn; none when last < first
  int last_row;
};

TEST(RenderFrame, CursorFillsItsShapeInTheCellsForeground) {
  const CursorCase cases[] = {
      {14, 15, 0, 14, 15},                                                    // the VGA underline
      {0, 15, 0, 0, 15},                                                      // full block
      {6, 6, 15, 6, 6},                                                       // one row, last frame of the shown phase
      {14, 15, 16, 0, -1},                                                    // hidden phase of the blink
      {14, 15, 32, 14, 15},  {14, 15, 48, 0, -1}, {0x20 | 14, 15, 0, 0, -1},  // bit 5 of the start hides it
      {0x20, 15, 0, 0, -1},  {15, 14, 0, 0, -1},                              // end above start: nothing
      {14, 0x1F, 0, 14, 15},  // an end past the cell stops at its bottom
      {16, 0x1F, 0, 0, -1},   // a start past the cell: nothing
  };
  for (const CursorCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "shape " << int{c.start_line} << "," << int{c.end_line} << " frame "
                                    << c.frame_number);
    pc::Frame frame = blankFrame();
    frame.number = c.frame_number;
    frame.cursor = {24, 79, c.start_line, c.end_line};
    putCell(frame, 24, 79, 0x20, 0x1E);
    const auto image = rendered(frame);
    EXPECT_EQ(cellInk(*image, 24, 79, 0xFFFF55), cursorRows(c.first_row, c.last_row));
    EXPECT_EQ(cellInk(*image, 24, 78, 0xAAAAAA), cursorRows(0, -1));
  }
}

TEST(RenderFrame, CursorOverAGlyphCoversOnlyItsRows) {
  pc::Frame frame = blankFrame();
  frame.cursor = {0, 0, 10, 11};
  putCell(frame, 0, 0, 'A', 0x07);
  auto expected = widened(kRomA, false);
  expected[10] = expected[11] = 0x1FF;
  EXPECT_EQ(cellInk(*rendered(frame), 0, 0, 0xAAAAAA), expected);
}

}  // namespace

// Bringing an image up to date gives renderFrame's pixels whatever changed
// between the frames, and marks exactly the lines whose pixels changed.
// The adapter reads the cells afresh each scan line: a row rewritten while
// the beam was on the row's line 7 shows its old cells on lines 0-7 and the
// new ones from line 8; a row written twice shows each in turn.
TEST(RenderFrame, TextWrittenWhileTheFrameIsScannedShowsFromTheLineAfter) {
  pc::Frame frame = blankFrame();
  putCell(frame, 3, 5, 'A', 0x1E);
  frame.text_at_start = frame.text;
  putCell(frame, 3, 5, 'B', 0x1E);
  const auto row = [&](const pc::TextMemory& text) {
    pc::TextRowWrite write{3 * 16 + 7, 3, {}};
    std::copy_n(text.begin() + 3 * 160, 160, write.cells.begin());
    return write;
  };
  frame.text_writes.push_back(row(frame.text));
  const auto image = rendered(frame);
  // Each line of the cell is that line of the glyph the cell then held.
  const auto glyphLines = [](const std::function<std::uint8_t(int)>& code_on_line) {
    std::array<std::uint16_t, 16> lines{};
    for (int y = 0; y < 16; ++y) lines[static_cast<std::size_t>(y)] = render::glyphRow9(code_on_line(y), y);
    return lines;
  };
  EXPECT_EQ(cellInk(*image, 3, 5, 0xFFFF55), glyphLines([](int y) { return y <= 7 ? 'A' : 'B'; }));

  pc::Frame twice = frame;
  pc::TextMemory middle = frame.text;
  middle[(3 * 80 + 5) * 2] = 'C';
  twice.text_writes = {row(middle), row(frame.text)};
  twice.text_writes[0].line = 3 * 16 + 3;
  const auto twice_image = rendered(twice);
  EXPECT_EQ(cellInk(*twice_image, 3, 5, 0xFFFF55), glyphLines([](int y) { return y <= 3 ? 'A' : y <= 7 ? 'C' : 'B'; }));
}

TEST(RenderChanges, MatchesAFullRenderingAndMarksTheChangedLines) {
  using Change = std::function<void(pc::Frame&)>;
  struct Case {
    const char* name;
    Change change;
  };
  const auto bar = [](int first_line, int lines) {
    return [=](pc::Frame& frame) {
      frame.dac_writes.clear();
      for (int line = first_line; line < first_line + lines; ++line)
        frame.dac_writes.push_back(
            {line, 85, 0, {pc::Dac6(static_cast<std::uint8_t>(line % 64)), pc::Dac6(0), pc::Dac6(0)}});
      frame.dac_writes.push_back({first_line + lines, 85, 0, {pc::Dac6(0), pc::Dac6(0), pc::Dac6(0)}});
    };
  };
  const Case cases[] = {
      {"nothing", [](pc::Frame&) {}},
      {"one cell's character", [](pc::Frame& frame) { putCell(frame, 3, 10, 'B', 0x1E); }},
      {"one cell's colour", [](pc::Frame& frame) { putCell(frame, 3, 10, 'A', 0x2E); }},
      {"a raster bar", bar(100, 20)},
      {"the bar moved", bar(104, 30)},
      {"the bar gone", [](pc::Frame& frame) { frame.dac_writes.clear(); }},
      {"a write in mid-line",
       [](pc::Frame& frame) {
         frame.dac_writes.push_back({50, 5, 62, {pc::Dac6(63), pc::Dac6(0), pc::Dac6(63)}});
       }},
      {"a colour register at the start",
       [](pc::Frame& frame) {
         frame.dac_at_start[62] = {pc::Dac6(10), pc::Dac6(20), pc::Dac6(30)};
       }},
      {"the cursor",
       [](pc::Frame& frame) {
         frame.cursor = {3, 10, 6, 7};
       }},
      {"a blink turn", [](pc::Frame& frame) { frame.number += 16; }},
      {"a row rewritten in mid-frame",
       [](pc::Frame& frame) {
         frame.text_at_start = frame.text;
         putCell(frame, 3, 10, 'D', 0x1E);
         pc::TextRowWrite write{3 * 16 + 9, 3, {}};
         std::copy_n(frame.text.begin() + 3 * 160, 160, write.cells.begin());
         frame.text_writes = {write};
       }},
      {"no writes after it", [](pc::Frame& frame) { frame.text_writes.clear(); }},
  };
  pc::Frame previous = blankFrame();
  putCell(previous, 3, 10, 'A', 0x1E);
  putCell(previous, 3, 11, 'C', 0x9E);  // blinks
  auto image = rendered(previous);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pc::Frame frame = previous;
    c.change(frame);
    const auto before = std::make_unique<render::FrameImage>(*image);
    render::ChangedLines changed;
    render::renderChanges(frame, previous, *image, changed);
    const auto expected = rendered(frame);
    EXPECT_TRUE(image->pixels == expected->pixels);
    for (int line = 0; line < render::kFrameHeight; ++line) {
      const auto first = static_cast<std::ptrdiff_t>(line) * render::kFrameWidth;
      const bool differs =
          !std::equal(before->pixels.begin() + first, before->pixels.begin() + first + render::kFrameWidth,
                      expected->pixels.begin() + first);
      EXPECT_EQ(changed[static_cast<std::size_t>(line)], differs) << "line " << line;
    }
    previous = frame;
  }
}
