// PNG output: what is written reads back, pixel for pixel, as 720x400 RGB.
#include <gtest/gtest.h>
#include <png.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "output/png.h"
#include "render_fixture.h"

namespace {

std::vector<std::uint8_t> encoded(const render::FrameImage& image) {
  std::vector<std::uint8_t> bytes;
  // The encoder hands out its bytes in pieces, and a span owns nothing, so each piece is copied
  // onto the end in the order it arrives.
  output::writePng(
      image, [&bytes](std::span<const std::uint8_t> chunk) { bytes.insert(bytes.end(), chunk.begin(), chunk.end()); });
  return bytes;
}

TEST(WritePng, RenderedFrameReadsBackPixelForPixel) {
  pc::Frame frame = render_test::blankFrame();
  // One cell per column spreads characters and attributes over the screen: column 30 lands in row
  // 5 with character '0' + 10 and attribute 0x1E. The attributes run from 0 to 79.
  for (int column = 0; column < 80; ++column)
    render_test::putCell(frame, column % 25, column, static_cast<std::uint8_t>('0' + column % 40),
                         static_cast<std::uint8_t>(column));
  frame.dac_writes.push_back({200, 33, 0, {pc::Dac6(12), pc::Dac6(34), pc::Dac6(56)}});
  const auto image = render_test::rendered(frame);
  const std::vector<std::uint8_t> bytes = encoded(*image);

  png_image png{};
  // libpng's simplified reader wants the structure zeroed and the version set before the first
  // call.
  png.version = PNG_IMAGE_VERSION;
  ASSERT_NE(png_image_begin_read_from_memory(&png, bytes.data(), bytes.size()), 0) << png.message;
  EXPECT_EQ(png.width, 720u);
  EXPECT_EQ(png.height, 400u);
  // `format` still holds what libpng found in the file, as nothing has been requested yet; it also
  // decides the buffer size below, 720 * 400 * 3 = 864,000 bytes.
  EXPECT_EQ(png.format, static_cast<png_uint_32>(PNG_FORMAT_RGB));  // no alpha, no palette
  std::vector<std::uint8_t> rgb(PNG_IMAGE_SIZE(png));
  ASSERT_NE(png_image_finish_read(&png, nullptr, rgb.data(), 0, nullptr), 0) << png.message;
  ASSERT_EQ(rgb.size(), image->pixels.size() * 3);

  int wrong = 0;
  for (std::size_t i = 0; i < image->pixels.size(); ++i) {
    // The image keeps a pixel as 0xRRGGBB, so three bytes are joined with red on top. Mismatches
    // are counted so that a broken picture gives one failure and not up to 288,000.
    const std::uint32_t read =
        (std::uint32_t{rgb[i * 3]} << 16) | (std::uint32_t{rgb[i * 3 + 1]} << 8) | std::uint32_t{rgb[i * 3 + 2]};
    if (read != image->pixels[i]) ++wrong;
  }
  EXPECT_EQ(wrong, 0);
}

// A failed write stops the encoding and its exception comes out whole; the
// next image encodes as if nothing had happened.
TEST(WritePng, AFailedWriteComesOutAsItsOwnException) {
  const auto image = render_test::rendered(render_test::blankFrame());
  // The type has no base class, so the test passes only if this very exception comes through and
  // not a translated one.
  struct WriteRefused {};
  int calls = 0;
  EXPECT_THROW(output::writePng(*image,
                                [&calls](std::span<const std::uint8_t>) {
                                  if (++calls == 2) throw WriteRefused{};
                                }),
               WriteRefused);
  // No further piece may be offered after the refusal, not even the end of the file.
  EXPECT_EQ(calls, 2);
  // The PNG signature alone takes 8 bytes, so more than that means real encoding took place.
  EXPECT_GT(encoded(*image).size(), 8u);
}

TEST(WritePng, AnyImageSizeReadsBackAndAWrongPixelCountIsRefused) {
  const std::vector<std::uint32_t> pixels = {0x010203, 0x040506, 0x070809, 0xA0B0C0, 0xD0E0F0, 0xFFFFFF};
  std::vector<std::uint8_t> bytes;
  const auto collect = [&bytes](std::span<const std::uint8_t> chunk) {
    bytes.insert(bytes.end(), chunk.begin(), chunk.end());
  };
  output::writePng(pixels, 3, 2, collect);

  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  ASSERT_NE(png_image_begin_read_from_memory(&png, bytes.data(), bytes.size()), 0) << png.message;
  EXPECT_EQ(png.width, 3u);
  EXPECT_EQ(png.height, 2u);
  // RGB is requested outright here, since this test is about sizes and pixel order; the fourth
  // pixel, 0xA0B0C0, starts the second row.
  png.format = PNG_FORMAT_RGB;
  std::vector<std::uint8_t> rgb(PNG_IMAGE_SIZE(png));
  ASSERT_NE(png_image_finish_read(&png, nullptr, rgb.data(), 0, nullptr), 0) << png.message;
  const std::vector<std::uint8_t> expected = {1,    2,    3,    4,    5,    6,    7,    8,    9,
                                              0xA0, 0xB0, 0xC0, 0xD0, 0xE0, 0xF0, 0xFF, 0xFF, 0xFF};
  EXPECT_EQ(rgb, expected);

  bytes.clear();
  // Six pixels cannot be a 2 by 2 image. The count is checked before anything is written, so
  // `collect` receives no bytes.
  EXPECT_THROW(output::writePng(pixels, 2, 2, collect), std::invalid_argument);
  EXPECT_TRUE(bytes.empty());
}

}  // namespace
