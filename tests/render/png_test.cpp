// PNG output: what is written reads back, pixel for pixel, as 720x400 RGB.
#include <gtest/gtest.h>
#include <png.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "render/png.h"
#include "render_fixture.h"

namespace {

// Puts the running test's name into the file name, which keeps tests from overwriting each other's
// files in the shared temp directory. Call it only inside a test body: elsewhere
// current_test_info() returns null.
std::filesystem::path scratchPath(const std::string& name) {
  const auto* test = testing::UnitTest::GetInstance()->current_test_info();
  return std::filesystem::path(testing::TempDir()) / (std::string("render_png_") + test->name() + "_" + name);
}

TEST(WritePng, RenderedFrameReadsBackPixelForPixel) {
  pc::Frame frame = render_test::blankFrame();
  // Spreads the cells diagonally so that glyphs and colours vary over the picture: column 79 lands
  // in row 4 as code 0x57 with attribute 0x4F. Attributes stay below 0x80, which keeps the blink
  // bit clear.
  for (int column = 0; column < 80; ++column)
    render_test::putCell(frame, column % 25, column, static_cast<std::uint8_t>('0' + column % 40),
                         static_cast<std::uint8_t>(column));
  frame.dac_writes.push_back({200, 33, 0, {pc::Dac6(12), pc::Dac6(34), pc::Dac6(56)}});
  const auto image = render_test::rendered(frame);
  const std::filesystem::path path = scratchPath("frame.png");

  std::string error;
  ASSERT_TRUE(render::writePng(path, *image, &error)) << error;

  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  ASSERT_NE(png_image_begin_read_from_file(&png, path.c_str()), 0) << png.message;
  EXPECT_EQ(png.width, 720u);
  EXPECT_EQ(png.height, 400u);
  EXPECT_EQ(png.format, static_cast<png_uint_32>(PNG_FORMAT_RGB));  // no alpha, no palette
  // Three bytes a pixel: 720 * 400 * 3 = 864000.
  std::vector<std::uint8_t> rgb(PNG_IMAGE_SIZE(png));
  ASSERT_NE(png_image_finish_read(&png, nullptr, rgb.data(), 0, nullptr), 0) << png.message;
  ASSERT_EQ(rgb.size(), image->pixels.size() * 3);

  // Counting the mismatches gives one failure line instead of up to 288000.
  int wrong = 0;
  for (std::size_t i = 0; i < image->pixels.size(); ++i) {
    const std::uint32_t read =
        (std::uint32_t{rgb[i * 3]} << 16) | (std::uint32_t{rgb[i * 3 + 1]} << 8) | std::uint32_t{rgb[i * 3 + 2]};
    if (read != image->pixels[i]) ++wrong;
  }
  EXPECT_EQ(wrong, 0);
  std::filesystem::remove(path);
}

TEST(WritePng, UnwritablePathFailsWithAMessageNamingIt) {
  const auto image = render_test::rendered(render_test::blankFrame());
  // The parent directory is not created, so opening the file has to fail.
  const std::filesystem::path path = scratchPath("no-such-directory") / "frame.png";
  std::string error;
  EXPECT_FALSE(render::writePng(path, *image, &error));
  EXPECT_NE(error.find(path.string()), std::string::npos) << error;
  EXPECT_FALSE(render::writePng(path, *image, nullptr));
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(WritePng, AnyImageSizeReadsBackAndAWrongPixelCountIsRefused) {
  const std::vector<std::uint32_t> pixels = {0x010203, 0x040506, 0x070809, 0xA0B0C0, 0xD0E0F0, 0xFFFFFF};
  const std::filesystem::path path = scratchPath("3x2.png");
  std::string error;
  ASSERT_TRUE(render::writePng(path, pixels, 3, 2, &error)) << error;

  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  ASSERT_NE(png_image_begin_read_from_file(&png, path.c_str()), 0) << png.message;
  EXPECT_EQ(png.width, 3u);
  EXPECT_EQ(png.height, 2u);
  // Asks libpng for RGB whatever the file holds. Set it before PNG_IMAGE_SIZE, which then gives 3
  // * 2 * 3 = 18 bytes.
  png.format = PNG_FORMAT_RGB;
  std::vector<std::uint8_t> rgb(PNG_IMAGE_SIZE(png));
  ASSERT_NE(png_image_finish_read(&png, nullptr, rgb.data(), 0, nullptr), 0) << png.message;
  const std::vector<std::uint8_t> expected = {1, 2, 3, 4, 5, 6, 7, 8, 9, 0xA0, 0xB0, 0xC0, 0xD0, 0xE0, 0xF0, 0xFF, 0xFF, 0xFF};
  EXPECT_EQ(rgb, expected);
  // Without this removal the file from the successful write would make the last check fail.
  std::filesystem::remove(path);

  // 2x2 needs four pixels, but six are passed.
  EXPECT_FALSE(render::writePng(path, pixels, 2, 2, &error));
  EXPECT_NE(error.find("2x2"), std::string::npos) << error;
  EXPECT_FALSE(std::filesystem::exists(path));
}

}  // namespace
