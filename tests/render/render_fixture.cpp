/*
 * Builds text-mode frames for the renderer tests and reads the resulting images back as single
 * pixels or cell bit masks. A typical test starts from the blank frame, changes cells or
 * registers, renders it, then compares a cell's mask with a widened font glyph.
 */
#include "render_fixture.h"

#include <cstddef>

namespace render_test {

pc::Frame blankFrame() {
  pc::Frame frame;
  for (std::size_t i = 0; i < frame.text.size(); i += 2) {
    frame.text[i] = 0x20;
    frame.text[i + 1] = 0x07;
  }
  frame.dac_at_start = pc::defaultVgaPalette();
  // Bit 5 of the start line hides the cursor.
  frame.cursor.start_line = 0x20;
  return frame;
}

void putCell(pc::Frame& frame, int row, int column, std::uint8_t code, std::uint8_t attribute) {
  // Two bytes a cell, character first: row 3, column 5 gives (3 * 80 + 5) * 2 = 490. Row and
  // column must lie on the screen.
  const std::size_t offset = static_cast<std::size_t>(row * pc::kTextColumns + column) * 2;
  frame.text[offset] = code;
  frame.text[offset + 1] = attribute;
}

std::unique_ptr<render::FrameImage> rendered(const pc::Frame& frame) {
  auto image = std::make_unique<render::FrameImage>();
  // Colours are 0xRRGGBB, so this filler with its nonzero top byte marks any pixel renderFrame
  // leaves unwritten.
  image->pixels.fill(0xDEADBEEF);
  render::renderFrame(frame, *image);
  return image;
}

std::uint32_t pixelAt(const render::FrameImage& image, int x, int y) {
  return image.pixels[static_cast<std::size_t>(y * render::kFrameWidth + x)];
}

std::array<std::uint16_t, 16> cellInk(const render::FrameImage& image, int row, int column, std::uint32_t ink) {
  std::array<std::uint16_t, 16> rows{};
  for (int y = 0; y < 16; ++y) {
    unsigned bits = 0;
    for (int x = 0; x < 9; ++x) bits = (bits << 1) | (pixelAt(image, column * 9 + x, row * 16 + y) == ink ? 1u : 0u);
    rows[static_cast<std::size_t>(y)] = static_cast<std::uint16_t>(bits);
  }
  return rows;
}

std::array<std::uint16_t, 16> widened(const std::array<std::uint8_t, 16>& rows, bool ninth_repeats_eighth) {
  std::array<std::uint16_t, 16> cell{};
  for (std::size_t y = 0; y < rows.size(); ++y) {
    // A row of 0x11 becomes 0x23 with the repeat and 0x22 without.
    const unsigned ninth = ninth_repeats_eighth ? (rows[y] & 1u) : 0u;
    cell[y] = static_cast<std::uint16_t>((rows[y] << 1) | ninth);
  }
  return cell;
}

}  // namespace render_test
