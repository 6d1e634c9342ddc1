// The VGA's 8x16 text-mode character set in code page 437 order, and the
// ninth column that 9-dot text mode adds to every cell.
//
// The table is generated at build time from Px_IBM_VGA9.ttf (Debian's
// fonts-pc: the IBM VGA's 9-dot text-mode set, its 8x16 ROM font with the
// 9x16 alternates the BIOS loads in this mode, drawn as pixel outlines).
// Each glyph is 16 rows, top first; each row is a byte of the glyph's first
// eight columns, bit 7 the leftmost.
#pragma once

#include <array>
#include <cstdint>

namespace render {

inline constexpr int kGlyphRows = 16;

using GlyphRows = std::array<std::uint8_t, kGlyphRows>;

extern const std::array<GlyphRows, 256> kVgaFont;

// The attribute controller's line-graphics rule (mode 3 enables it): for the
// box-drawing codes C0h..DFh the ninth column repeats the eighth, so
// horizontal strokes join from cell to cell; every other code gets a
// background ninth column.
constexpr bool repeatsEighthColumn(std::uint8_t code) { return code >= 0xC0 && code <= 0xDF; }

// One row of a 9-dot cell: bit 8 the leftmost column, bit 0 the ninth.
inline std::uint16_t glyphRow9(std::uint8_t code, int row) {
  const unsigned eight = kVgaFont[code][static_cast<std::size_t>(row)];
  const unsigned ninth = repeatsEighthColumn(code) ? (eight & 1u) : 0u;
  return static_cast<std::uint16_t>((eight << 1) | ninth);
}

}  // namespace render
