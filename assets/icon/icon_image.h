// The desktop icon's image: part of a rendered 720x400 frame, scaled down to
// fit a square and centred on black.
#pragma once

#include <cstdint>
#include <vector>

#include "render/renderer.h"

namespace icon {

// A rectangle of frame pixels.
struct PixelRect {
  int x;
  int y;
  int width;
  int height;
};

// `size` x `size` pixels, row by row (0x00RRGGBB). `source` keeps its shape:
// its longer side spans the square, the shorter is centred with black on
// either side. Each icon pixel takes, channel by channel, the brightest of
// the frame pixels it covers, so that the one-pixel strokes of text-mode
// art stay as bright as on the screen instead of fading into the black.
// `source` lies inside the frame and is no smaller than the square.
std::vector<std::uint32_t> squareIcon(const render::FrameImage& frame, PixelRect source, int size);

}  // namespace icon
