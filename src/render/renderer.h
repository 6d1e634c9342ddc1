// The shared renderer: one displayed frame of VGA 80x25 colour text mode as
// 720x400 pixels, for every front end that draws pixels.
//
// Each of the 80x25 cells is 9x16 pixels: the glyph of its character code
// (render/vga_font.h, with the ninth-column rule), foreground in attribute
// bits 0-3, background in bits 4-6. Bit 7 blinks the foreground: while the
// frame's blink phase hides it the glyph is drawn as background. The colours
// go through the attribute controller (pc::kAttributeColourRegister) to the
// colour registers, per scanline: each line uses the registers as they stood
// when the beam drew it, so a register rewritten between lines (the raster
// bar) or in mid-line shows exactly where the beam was.
//
// The hardware cursor fills its cell's rows from the shape's start line to
// its end line (none when the end is above the start) in the cell's
// foreground colour, blinking with the frame's blink phase; a start line with
// bit 5 set hides it.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>

#include "pc/front_end.h"
#include "render/vga_font.h"

namespace render {

inline constexpr int kFrameWidth = 720;
inline constexpr int kFrameHeight = 400;

// The lines of its cell (0..15) the hardware cursor fills while the blink
// phase shows it. The CRTC compares the 5-bit start (0Ah bits 0-4) and end
// (0Bh bits 0-4) with the cell's row counter, so an end above the start, or
// a start past the cell, fills none; bit 5 of the start hides the cursor.
// What the renderer draws and what a front end counts as blinking.
struct CursorLines {
  int first = 0;
  int last = -1;
  constexpr bool any() const { return first <= last; }
  constexpr bool contains(int line) const { return line >= first && line <= last; }
};

inline CursorLines cursorLines(const pc::CursorState& cursor) {
  if (cursor.hidden()) return {};
  const int last = cursor.end_line & 0x1F;
  return {cursor.start_line & 0x1F, last < kGlyphRows ? last : kGlyphRows - 1};
}

struct FrameImage {
  std::array<std::uint32_t, kFrameWidth * kFrameHeight> pixels;  // 0x00RRGGBB, row by row
};

// Draws every pixel of the image; nothing of its old content remains.
void renderFrame(const pc::Frame& frame, FrameImage& image);

// The lines of a frame, one bit each.
using ChangedLines = std::bitset<kFrameHeight>;

// Brings `image`, which holds the rendering of `previous`, up to `frame`,
// with the same pixels renderFrame would draw: only the lines that can
// differ (their text row, the colours they start with, a register written
// within them in either frame) are drawn again, and `changed` marks the
// lines whose pixels did change. A raster bar redraws only its own lines.
void renderChanges(const pc::Frame& frame, const pc::Frame& previous, FrameImage& image, ChangedLines& changed);

}  // namespace render
