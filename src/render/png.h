// PNG output of a rendered frame: 720x400, 8-bit RGB, no alpha.
#pragma once

#include <filesystem>
#include <string>

#include "render/renderer.h"

namespace render {

// Writes the image to `path`, replacing any file there. On failure returns
// false and, when `error` is given, stores what went wrong in it.
bool writePng(const std::filesystem::path& path, const FrameImage& image, std::string* error);

}  // namespace render
