#include "render/png.h"

#include <png.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace render {

bool writePng(const std::filesystem::path& path, const FrameImage& image, std::string* error) {
  std::vector<std::uint8_t> rgb(image.pixels.size() * 3);
  for (std::size_t i = 0; i < image.pixels.size(); ++i) {
    const std::uint32_t pixel = image.pixels[i];
    rgb[i * 3] = static_cast<std::uint8_t>(pixel >> 16);
    rgb[i * 3 + 1] = static_cast<std::uint8_t>(pixel >> 8);
    rgb[i * 3 + 2] = static_cast<std::uint8_t>(pixel);
  }

  // libpng's simplified API: no setjmp, errors come back in `message`.
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = kFrameWidth;
  png.height = kFrameHeight;
  png.format = PNG_FORMAT_RGB;
  const bool written = png_image_write_to_file(&png, path.c_str(), 0, rgb.data(), kFrameWidth * 3, nullptr) != 0;
  if (!written && error != nullptr) *error = path.string() + ": " + png.message;
  png_image_free(&png);
  return written;
}

}  // namespace render
