// PNG output of a rendered frame: 720x400, 8-bit RGB, no alpha.
#pragma once

#include <cstdint>
#include <functional>
#include <span>

#include "render/renderer.h"

namespace output {

// Hands the bytes of `write` a chunk at a time as libpng makes them, so
// the caller decides where they go and what a failed write means. An
// exception `write` throws comes out of writePng once libpng has been
// cleaned up; a failure of libpng itself throws std::runtime_error.
void writePng(const render::FrameImage& image, const std::function<void(std::span<const std::uint8_t>)>& write);
// The same for `width` x `height` pixels of 0xRRGGBB, row by row; throws
// std::invalid_argument when the pixels do not make that image.
void writePng(std::span<const std::uint32_t> pixels, int width, int height,
              const std::function<void(std::span<const std::uint8_t>)>& write);

}  // namespace output
