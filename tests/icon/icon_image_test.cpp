// The desktop icon: part of a frame scaled down into a square, keeping its
// shape, centred, and keeping one-pixel strokes at full brightness.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "icon_image.h"

namespace {

constexpr std::uint32_t kWhite = 0xFFFFFF;

std::unique_ptr<render::FrameImage> blackFrame() {
  auto frame = std::make_unique<render::FrameImage>();
  frame->pixels.fill(0);
  return frame;
}

void setPixel(render::FrameImage& frame, int x, int y, std::uint32_t colour) {
  frame.pixels[static_cast<std::size_t>(y * render::kFrameWidth + x)] = colour;
}

std::uint32_t iconPixel(const std::vector<std::uint32_t>& icon, int size, int x, int y) {
  return icon[static_cast<std::size_t>(y * size + x)];
}

// Rows (or columns) of the icon holding any colour: first and one past last.
struct Span {
  int first;
  int end;
  friend bool operator==(const Span&, const Span&) = default;
};

Span litRows(const std::vector<std::uint32_t>& icon, int size) {
  Span span{size, 0};
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x)
      if (iconPixel(icon, size, x, y) != 0) span = {std::min(span.first, y), std::max(span.end, y + 1)};
  return span;
}

TEST(SquareIcon, KeepsTheSourcesShapeCentredOnBlack) {
  struct Case {
    icon::PixelRect source;
    int size;
    Span rows;     // lit rows of the icon
    Span columns;  // lit columns
  };
  const Case cases[] = {
      {{100, 50, 400, 200}, 100, {25, 75}, {0, 100}},  // wide: bars above and below
      {{300, 0, 200, 400}, 100, {0, 100}, {25, 75}},   // tall: bars left and right
      {{0, 0, 300, 300}, 64, {0, 64}, {0, 64}},        // square: fills it
      {{0, 0, 720, 400}, 256, {57, 199}, {0, 256}},    // the whole frame: 142.2 rows, rounded to 142
  };
  auto frame = blackFrame();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.source.width << "x" << c.source.height << " into " << c.size);
    frame->pixels.fill(0);
    for (int y = c.source.y; y < c.source.y + c.source.height; ++y)
      for (int x = c.source.x; x < c.source.x + c.source.width; ++x) setPixel(*frame, x, y, kWhite);
    // Colour outside the source stays out of the icon.
    if (c.source.x > 0) setPixel(*frame, c.source.x - 1, c.source.y, 0xFF0000);

    const std::vector<std::uint32_t> icon = icon::squareIcon(*frame, c.source, c.size);
    ASSERT_EQ(icon.size(), static_cast<std::size_t>(c.size * c.size));
    EXPECT_EQ(litRows(icon, c.size), c.rows);
    std::vector<std::uint32_t> transposed(icon.size());
    for (int y = 0; y < c.size; ++y)
      for (int x = 0; x < c.size; ++x)
        transposed[static_cast<std::size_t>(x * c.size + y)] = iconPixel(icon, c.size, x, y);
    EXPECT_EQ(litRows(transposed, c.size), c.columns);
    for (const std::uint32_t pixel : icon) ASSERT_TRUE(pixel == 0 || pixel == kWhite) << std::hex << pixel;
  }
}

TEST(SquareIcon, OnePixelStrokesKeepTheirFullColour) {
  // A quarter-size icon of the whole frame: 180 x 100 icon pixels, each
  // covering 4 x 4 frame pixels, rows 40..139 of the square.
  auto frame = blackFrame();
  for (int y = 0; y < render::kFrameHeight; ++y) setPixel(*frame, 5, y, 0xAAAAAA);  // one-pixel grey stroke
  setPixel(*frame, 400, 200, 0xAA0000);                                             // red and blue in one
  setPixel(*frame, 403, 203, 0x0000AA);                                             // 4x4 footprint
  const std::vector<std::uint32_t> icon = icon::squareIcon(*frame, {0, 0, 720, 400}, 180);

  for (int y = 40; y < 140; ++y) {
    ASSERT_EQ(iconPixel(icon, 180, 1, y), 0xAAAAAAu) << "row " << y;
    ASSERT_EQ(iconPixel(icon, 180, 0, y), 0u) << "row " << y;
    ASSERT_EQ(iconPixel(icon, 180, 2, y), 0u) << "row " << y;
  }
  EXPECT_EQ(iconPixel(icon, 180, 100, 40 + 50), 0xAA00AAu);
  EXPECT_EQ(iconPixel(icon, 180, 101, 40 + 50), 0u);
}

}  // namespace
