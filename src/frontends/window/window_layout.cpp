/*
 * Pure integer arithmetic on sizes: the other functions all measure against the 1x size from
 * frameSizeAt, so both aspects share one path.
 */
#include "frontends/window/window_layout.h"

#include <algorithm>

#include "render/renderer.h"

namespace frontends::window {

namespace {

constexpr int kMonitorHeight = render::kFrameWidth * 3 / 4;  // 540

PixelRect centred(PixelSize output, PixelSize frame) {
  return {(output.width - frame.width) / 2, (output.height - frame.height) / 2, frame.width, frame.height};
}

}  // namespace

PixelSize frameSizeAt(int scale, Aspect aspect) {
  const int height = aspect == Aspect::vgaMonitor ? kMonitorHeight : render::kFrameHeight;
  return {render::kFrameWidth * scale, height * scale};
}

int largestScaleWithin(PixelSize bounds, Aspect aspect) {
  const PixelSize one = frameSizeAt(1, aspect);
  // The floor of 1 may give a window larger than the bounds; frameRectIn omits it, since there 0
  // means shrink.
  return std::max(1, std::min(bounds.width / one.width, bounds.height / one.height));
}

int pictureRows(PixelRect place, Aspect aspect) {
  if (aspect == Aspect::squarePixels) return render::kFrameHeight;
  // At 2x this gives 1080 rows; a place shrunk to 300 still gets 540.
  return std::max(place.height, kMonitorHeight);
}

PixelRect frameRectIn(PixelSize output, Aspect aspect) {
  const PixelSize one = frameSizeAt(1, aspect);
  const int scale = std::min(output.width / one.width, output.height / one.height);
  if (scale >= 1) return centred(output, frameSizeAt(scale, aspect));
  // Smaller than the frame: as large as fits with the frame's aspect.
  PixelSize shrunk{output.width, output.width * one.height / one.width};
  // With the monitor's aspect, 600x300 first gives 600x450, too high, so the height decides:
  // 400x300.
  if (shrunk.height > output.height) shrunk = {output.height * one.width / one.height, output.height};
  // Division can round a side to 0, as a 1-pixel-wide window's height does.
  return centred(output, {std::max(shrunk.width, 1), std::max(shrunk.height, 1)});
}

}  // namespace frontends::window
