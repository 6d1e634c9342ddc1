// zuv-icon-maker OUT.png SIZE: the desktop icon, drawn at build time by the
// program's own renderer. Picture 9, the end screen, is put into text memory
// with the default colour registers, rendered as the display shows it, and
// its "ZUV" and "ISSUE 5" art is scaled down to a SIZE x SIZE square.
// Exit status 0; 1 for a wrong command line or an output that cannot be
// written.
#include <charconv>
#include <exception>
#include <iostream>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "icon_image.h"
#include "output/output_file.h"
#include "output/png.h"
#include "pc/front_end.h"
#include "render/renderer.h"
#include "screen/picture.h"

namespace {

constexpr int kPicture = 9;
// The art's cells, rows 4..16 and columns 18..62 counted from 1, with a
// cell of black around them.
constexpr int kCellWidth = 9;
constexpr int kCellHeight = 16;
constexpr icon::PixelRect kArt{(17 - 1) * kCellWidth, (3 - 1) * kCellHeight, 47 * kCellWidth, 15 * kCellHeight};
constexpr int kLargestSize = 256;
constexpr int kSmallestSize = 16;

}  // namespace

int main(int argc, char** argv) {
  int size = 0;
  const std::string_view size_text = argc == 3 ? argv[2] : "";
  const auto [end, error] = std::from_chars(size_text.data(), size_text.data() + size_text.size(), size);
  if (argc != 3 || error != std::errc{} || end != size_text.data() + size_text.size() || size < kSmallestSize ||
      size > kLargestSize) {
    std::cerr << "usage: zuv-icon-maker OUT.png SIZE (SIZE " << kSmallestSize << ".." << kLargestSize << ")\n";
    return 1;
  }

  pc::Frame frame;
  frame.text = screen::kPictureBank[kPicture].bytes;
  frame.dac_at_start = pc::defaultVgaPalette();
  frame.cursor.start_line = 0x20;  // hidden, as the viewer keeps it
  auto image = std::make_unique<render::FrameImage>();
  render::renderFrame(frame, *image);

  try {
    output::OutputFile out(argv[1]);
    output::writePng(icon::squareIcon(*image, kArt, size), size, size,
                     [&out](std::span<const std::uint8_t> bytes) { out.write(bytes); });
    out.commit();
  } catch (const std::exception& failure) {
    std::cerr << "zuv-icon-maker: " << failure.what() << "\n";
    return 1;
  }
  return 0;
}
