// PNG output of a rendered frame (720x400) or of any image of 0x00RRGGBB
// pixels: 8-bit RGB, no alpha.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

#include "render/renderer.h"

namespace render {

// Writes the image to `path`, replacing any file there. On failure returns
// false and, when `error` is given, stores what went wrong in it.
bool writePng(const std::filesystem::path& path, const FrameImage& image, std::string* error);
// The same for `width` x `height` pixels, row by row.
bool writePng(const std::filesystem::path& path, std::span<const std::uint32_t> pixels, int width, int height,
              std::string* error);

}  // namespace render
