// Where the 720x400 frame goes in the window: sharp pixels, whole multiples.
//
// The VGA sends 400 lines of 720 dots, and a monitor of the time stretched
// them over a 4:3 tube: each dot was higher than wide. With the monitor's
// aspect (the default) the picture is 720x540 per multiple, its rows drawn
// from the lines as monitor_rows.h says; shown with square pixels it is
// 720x400 (9:5) per multiple, each dot a square of whole pixels.
#pragma once

namespace frontends::window {

enum class Aspect { squarePixels, vgaMonitor };

struct PixelSize {
  int width;
  int height;
  friend bool operator==(const PixelSize&, const PixelSize&) = default;
};

struct PixelRect {
  int x;
  int y;
  int width;
  int height;
  friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

// The frame's size at whole multiple `scale` (1, 2, ...).
PixelSize frameSizeAt(int scale, Aspect aspect);

// The largest whole multiple of the frame that fits in `bounds`; 1 when not
// even the frame itself fits.
int largestScaleWithin(PixelSize bounds, Aspect aspect);

// How many rows the picture of the frame has before the window scales it by
// whole multiples into `place` (frameRectIn's): square pixels, the frame's
// 400 lines; the monitor's aspect, the place's own rows at a whole multiple
// (the window copies them one for one), else the 540 of 1x.
int pictureRows(PixelRect place, Aspect aspect);

// The frame's place in a window of `output` pixels: the largest whole
// multiple that fits, centred, the rest black. A window smaller than the
// frame itself gets the frame shrunk to fit, aspect kept.
PixelRect frameRectIn(PixelSize output, Aspect aspect);

}  // namespace frontends::window
