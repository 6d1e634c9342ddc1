#include "icon_image.h"

#include <algorithm>
#include <cstddef>

namespace icon {

namespace {

std::uint32_t brightest(std::uint32_t a, std::uint32_t b) {
  std::uint32_t result = 0;
  for (const std::uint32_t mask : {0xFF0000u, 0x00FF00u, 0x0000FFu}) result |= std::max(a & mask, b & mask);
  return result;
}

}  // namespace

std::vector<std::uint32_t> squareIcon(const render::FrameImage& frame, PixelRect source, int size) {
  std::vector<std::uint32_t> icon(static_cast<std::size_t>(size) * static_cast<std::size_t>(size), 0);
  const int longer = std::max(source.width, source.height);
  // The source's shape in icon pixels, rounded to the nearest, at least one.
  const int width = std::max(1, (source.width * size + longer / 2) / longer);
  const int height = std::max(1, (source.height * size + longer / 2) / longer);
  const int left = (size - width) / 2;
  const int top = (size - height) / 2;
  for (int y = 0; y < height; ++y) {
    // Icon row y covers source rows [first_row, end_row): the rows split as
    // evenly as whole rows allow, every source row in exactly one icon row.
    const int first_row = source.y + y * source.height / height;
    const int end_row = source.y + (y + 1) * source.height / height;
    for (int x = 0; x < width; ++x) {
      const int first_column = source.x + x * source.width / width;
      const int end_column = source.x + (x + 1) * source.width / width;
      std::uint32_t pixel = 0;
      for (int row = first_row; row < end_row; ++row)
        for (int column = first_column; column < end_column; ++column)
          pixel = brightest(pixel, frame.pixels[static_cast<std::size_t>(row * render::kFrameWidth + column)]);
      icon[static_cast<std::size_t>((top + y) * size + left + x)] = pixel;
    }
  }
  return icon;
}

}  // namespace icon
