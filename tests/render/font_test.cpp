// The VGA font as rasterised at build time, checked against the IBM VGA
// ROM's 8x16 rows, and the ninth column of 9-dot text mode as drawn.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "pc/cp437.h"
#include "render/vga_font.h"
#include "render_fixture.h"

namespace {

using render_test::blankFrame;
using render_test::cellInk;
using render_test::putCell;
using render_test::rendered;
using render_test::widened;

struct RomGlyph {
  std::uint8_t code;
  std::array<std::uint8_t, 16> rows;
  bool ninth_repeats_eighth;
};

// Rows as the IBM VGA ROM's 8x16 set holds them.
const RomGlyph kRomGlyphs[] = {
    {0x41, {0x00, 0x00, 0x10, 0x38, 0x6C, 0xC6, 0xC6, 0xFE, 0xC6, 0xC6, 0xC6, 0xC6, 0x00, 0x00, 0x00, 0x00}, false},
    {0x61, {0x00, 0x00, 0x00, 0x00, 0x00, 0x78, 0x0C, 0x7C, 0xCC, 0xCC, 0xCC, 0x76, 0x00, 0x00, 0x00, 0x00}, false},
    {0x01, {0x00, 0x00, 0x7E, 0x81, 0xA5, 0x81, 0x81, 0xBD, 0x99, 0x81, 0x81, 0x7E, 0x00, 0x00, 0x00, 0x00}, false},
    // The shades and the vertical line end in the eighth column's ink on
    // some rows but are outside C0h..DFh: their ninth column stays blank.
    {0xB0, {0x11, 0x44, 0x11, 0x44, 0x11, 0x44, 0x11, 0x44, 0x11, 0x44, 0x11, 0x44, 0x11, 0x44, 0x11, 0x44}, false},
    {0xB1, {0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA}, false},
    {0xB3, {0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18}, false},
    {0xC0, {0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x1F, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, true},
    {0xC4, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, true},
    {0xDA, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x1F, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18}, true},
    {0xDB, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, true},
    // The line-graphics block's last code, and the square just past it.
    {0xDF, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, true},
    {0xFE, {0x00, 0x00, 0x00, 0x00, 0x7C, 0x7C, 0x7C, 0x7C, 0x7C, 0x7C, 0x7C, 0x00, 0x00, 0x00, 0x00, 0x00}, false},
    {0x00, {}, false},
    {0xFF, {}, false},
};

TEST(VgaFont, GlyphRowsMatchTheIbmVgaRom) {
  for (const RomGlyph& glyph : kRomGlyphs) {
    SCOPED_TRACE(testing::Message() << "code " << std::hex << int{glyph.code} << "h");
    EXPECT_EQ(render::kVgaFont[glyph.code], glyph.rows);
  }
}

// The characters a terminal paints as bare background are exactly those of
// the glyphs that draw nothing, the ninth column included.
TEST(VgaFont, TheBlankGlyphsAreTheCodesWithNoInk) {
  for (int code = 0; code < 256; ++code) {
    const auto byte = static_cast<std::uint8_t>(code);
    bool ink = false;
    for (int row = 0; row < render::kGlyphRows; ++row) ink = ink || render::glyphRow9(byte, row) != 0;
    EXPECT_EQ(pc::isBlankGlyph(pc::cp437ToUnicode(byte)), !ink) << pc::hexByte(byte);
  }
}

// The 9-dot set's own forms of 0 and M (the BIOS loads them in this mode in
// place of the 8x16 ROM's), which differ from the 8-dot set's.
TEST(VgaFont, NineDotAlternatesReplaceTheEightDotForms) {
  EXPECT_EQ(render::kVgaFont[0x30], (std::array<std::uint8_t, 16>{0x00, 0x00, 0x3C, 0x66, 0xC3, 0xC3, 0xDB, 0xDB, 0xC3,
                                                                  0xC3, 0x66, 0x3C, 0x00, 0x00, 0x00, 0x00}));
  EXPECT_EQ(render::kVgaFont[0x4D], (std::array<std::uint8_t, 16>{0x00, 0x00, 0xC3, 0xE7, 0xFF, 0xFF, 0xDB, 0xC3, 0xC3,
                                                                  0xC3, 0xC3, 0xC3, 0x00, 0x00, 0x00, 0x00}));
}

TEST(VgaFont, NinthColumnRepeatsTheEighthExactlyForC0ToDF) {
  for (int code = 0; code < 256; ++code) {
    const bool line_graphics = code >= 0xC0 && code <= 0xDF;
    EXPECT_EQ(render::repeatsEighthColumn(static_cast<std::uint8_t>(code)), line_graphics) << code;
  }
  // DBh and C4h have ink in the eighth column, A and the shade B0h too on
  // some rows: only the first two carry it into the ninth.
  EXPECT_EQ(render::glyphRow9(0xDB, 0), 0x1FF);
  EXPECT_EQ(render::glyphRow9(0xC4, 7), 0x1FF);
  EXPECT_EQ(render::glyphRow9(0xB0, 0), 0x022);
  EXPECT_EQ(render::glyphRow9(0x4D, 2), 0x186);
}

TEST(VgaFont, CellsAreDrawnWithTheirNinthColumn) {
  for (const RomGlyph& glyph : kRomGlyphs) {
    SCOPED_TRACE(testing::Message() << "code " << std::hex << int{glyph.code} << "h");
    pc::Frame frame = blankFrame();
    putCell(frame, 12, 40, glyph.code, 0x07);
    EXPECT_EQ(cellInk(*rendered(frame), 12, 40, 0xAAAAAA), widened(glyph.rows, glyph.ninth_repeats_eighth));
  }
}

TEST(VgaFont, HorizontalLineRunsUnbrokenAcrossCellsButLettersKeepTheirGap) {
  pc::Frame frame = blankFrame();
  for (int column = 10; column < 13; ++column) putCell(frame, 5, column, 0xC4, 0x07);
  for (int column = 20; column < 23; ++column) putCell(frame, 5, column, 0xDB, 0x07);
  for (int column = 30; column < 33; ++column) putCell(frame, 5, column, 0x4D, 0x07);
  const auto image = rendered(frame);
  for (int x = 90; x < 117; ++x) EXPECT_EQ(render_test::pixelAt(*image, x, 5 * 16 + 7), 0xAAAAAAu) << x;
  for (int x = 180; x < 207; ++x) EXPECT_EQ(render_test::pixelAt(*image, x, 5 * 16 + 3), 0xAAAAAAu) << x;
  // M's row 2 (C3h) has ink in its first and eighth columns; the ninth is
  // the gap between letters.
  for (int x = 270; x < 297; ++x) {
    const int in_cell = (x - 270) % 9;
    const bool ink = in_cell <= 1 || in_cell == 6 || in_cell == 7;
    EXPECT_EQ(render_test::pixelAt(*image, x, 5 * 16 + 2), ink ? 0xAAAAAAu : 0u) << x;
  }
}

}  // namespace
