/*
 * Encodes 0xRRGGBB words as an 8-bit RGB PNG with libpng and passes the encoded bytes to the
 * caller's function as they appear. writePng unpacks the words into byte rows, then runs libpng
 * with a PngContext that both the error and the write callbacks reach. A failure in either
 * callback ends in a longjmp back to writePng, which frees libpng's structures before it throws.
 */
#include "output/png.h"

#include <png.h>

#include <cstddef>
#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

namespace output {

namespace {

// What the callbacks, called from libpng's C code, hand back: C++ exceptions
// must not unwind through libpng, so they are kept here and libpng's own
// error path (a longjmp to writePng) is taken instead.
struct PngContext {
  const std::function<void(std::span<const std::uint8_t>)>* write;
  std::exception_ptr write_failure;
  std::string libpng_error;
};

PngContext& contextOf(png_structp png) { return *static_cast<PngContext*>(png_get_io_ptr(png)); }

void onError(png_structp png, png_const_charp message) {
  // Stored before the jump: writePng builds its exception from this text, and png_longjmp does not
  // return.
  static_cast<PngContext*>(png_get_error_ptr(png))->libpng_error = message;
  png_longjmp(png, 1);
}

void onWarning(png_structp, png_const_charp) {}

void onWrite(png_structp png, png_bytep data, png_size_t length) {
  PngContext& context = contextOf(png);
  try {
    (*context.write)(std::span<const std::uint8_t>(data, length));
    return;
  } catch (...) {
    context.write_failure = std::current_exception();
  }
  // Called after the catch block has ended, as a longjmp from inside it would skip the release of
  // the caught exception.
  png_error(png, "write failed");
}

// Empty rather than null: for a null flush function libpng installs its own, which takes the io
// pointer for a FILE*, and here that pointer is a PngContext.
void onFlush(png_structp) {}

}  // namespace

void writePng(const render::FrameImage& image, const std::function<void(std::span<const std::uint8_t>)>& write) {
  writePng(image.pixels, render::kFrameWidth, render::kFrameHeight, write);
}

void writePng(std::span<const std::uint32_t> pixels, int width, int height,
              const std::function<void(std::span<const std::uint8_t>)>& write) {
  if (width <= 0 || height <= 0 ||
      pixels.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height)) {
    throw std::invalid_argument("the pixels do not make a " + std::to_string(width) + "x" + std::to_string(height) +
                                " image");
  }
  std::vector<std::uint8_t> rgb(pixels.size() * 3);
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    const std::uint32_t pixel = pixels[i];
    // 0x00FF8040 gives the bytes FF, 80, 40: each cast keeps the low eight bits left by the shift.
    rgb[i * 3] = static_cast<std::uint8_t>(pixel >> 16);
    rgb[i * 3 + 1] = static_cast<std::uint8_t>(pixel >> 8);
    rgb[i * 3 + 2] = static_cast<std::uint8_t>(pixel);
  }
  std::vector<png_bytep> rows(static_cast<std::size_t>(height));
  for (int y = 0; y < height; ++y) rows[static_cast<std::size_t>(y)] = rgb.data() + y * width * 3;

  PngContext context{&write, nullptr, {}};
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &context, onError, onWarning);
  if (png == nullptr) throw std::runtime_error("PNG encoder: out of memory");
  png_infop info = png_create_info_struct(png);
  // libpng's errors come back here by longjmp; nothing with a destructor is
  // made between this point and the end of the encoding.
  if (info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    // Looked at first, since onWrite's png_error call fills libpng_error too and would hide the
    // caller's own exception.
    if (context.write_failure) std::rethrow_exception(context.write_failure);
    throw std::runtime_error("PNG encoder: " + (context.libpng_error.empty() ? "out of memory" : context.libpng_error));
  }
  png_set_write_fn(png, &context, onWrite, onFlush);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  png_write_image(png, rows.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
}

}  // namespace output
