/*
 * Packs 32-bit pixels into RGB bytes and hands them to libpng to write as a file. The frame
 * overload only supplies the fixed size; the span overload checks, converts and writes, reporting
 * failure through its result and the optional error text.
 */
#include "render/png.h"

#include <png.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace render {

bool writePng(const std::filesystem::path& path, const FrameImage& image, std::string* error) {
  return writePng(path, image.pixels, kFrameWidth, kFrameHeight, error);
}

bool writePng(const std::filesystem::path& path, std::span<const std::uint32_t> pixels, int width, int height,
              std::string* error) {
  // Casting before multiplying keeps a large width times height from overflowing int.
  if (width <= 0 || height <= 0 || pixels.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height)) {
    if (error != nullptr) *error = path.string() + ": the pixels do not make a " + std::to_string(width) + "x" +
                                   std::to_string(height) + " image";
    return false;
  }
  std::vector<std::uint8_t> rgb(pixels.size() * 3);
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    const std::uint32_t pixel = pixels[i];
    // Each cast keeps the low byte of its shift: 0x00FC5400 becomes FC, 54, 00.
    rgb[i * 3] = static_cast<std::uint8_t>(pixel >> 16);
    rgb[i * 3 + 1] = static_cast<std::uint8_t>(pixel >> 8);
    rgb[i * 3 + 2] = static_cast<std::uint8_t>(pixel);
  }

  // libpng's simplified API: no setjmp, errors come back in `message`.
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(width);
  png.height = static_cast<png_uint_32>(height);
  png.format = PNG_FORMAT_RGB;
  // The stride counts components, so a 720-pixel row is 2160; positive means top row first.
  const bool written = png_image_write_to_file(&png, path.c_str(), 0, rgb.data(), width * 3, nullptr) != 0;
  if (!written && error != nullptr) *error = path.string() + ": " + png.message;
  png_image_free(&png);
  return written;
}

}  // namespace render
