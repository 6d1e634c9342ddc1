// Frames and image probes shared by the renderer's tests.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "pc/front_end.h"
#include "render/renderer.h"

namespace render_test {

// 80x25 blanks in light grey on black, the default palette, the cursor
// hidden, frame 0 (blink phase visible).
pc::Frame blankFrame();

void putCell(pc::Frame& frame, int row, int column, std::uint8_t code, std::uint8_t attribute);

std::unique_ptr<render::FrameImage> rendered(const pc::Frame& frame);

std::uint32_t pixelAt(const render::FrameImage& image, int x, int y);

// The cell's 16 rows of 9 pixels, bit 8 the leftmost, set where the pixel
// has colour `ink`.
std::array<std::uint16_t, 16> cellInk(const render::FrameImage& image, int row, int column, std::uint32_t ink);

// The 8-bit rows of an 8x16 glyph widened to a 9-dot cell: the first eight
// columns shifted left, the ninth as given.
std::array<std::uint16_t, 16> widened(const std::array<std::uint8_t, 16>& rows, bool ninth_repeats_eighth);

}  // namespace render_test
