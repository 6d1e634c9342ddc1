// The 400 lines of the frame on the rows of a 4:3 picture, every line the
// same height.
//
// A VGA monitor drew mode 3's 400 lines over a 4:3 tube, 1.35 times as tall
// as they were wide: 540 rows per 720 columns at 1x. Repeating each line by
// nearest neighbour gives some lines one row and some two (at 2x, 2 and 3),
// so the glyphs' strokes come out unevenly thick. Emulators use a "sharp"
// scaler instead: the frame made a whole multiple taller by nearest
// neighbour, every line that many rows alike, then one linear step to the
// picture's height. This is that scaler with the step an average of the rows
// each picture row covers: since a line's rows are alike, a picture row that
// lies within one line is a copy of it, and only a row that a line's edge
// crosses mixes the two lines, each by the part of the row it covers. The
// average of alike rows does not depend on how many there are, so the rows
// are worked out from the lines' edges on the picture directly, with no
// multiple made. Every line gives the picture exactly rows/400 rows of
// light, and each edge is at most one row wide.
//
// The columns need no such step: 720 dots are 720 columns per multiple.
// The window and the page both draw their 4:3 picture with it.
#pragma once

#include <cstdint>
#include <span>

#include "render/renderer.h"

namespace frontends {

// The picture's rows at 1x: 720 columns at 4:3.
inline constexpr int kMonitorRows = render::kFrameWidth * 3 / 4;

// The parts of a line are counted in 400ths of a picture row.
inline constexpr int kRowParts = render::kFrameHeight;

// One row of the picture: frame line `line`, mixed with the line after it
// where that line's edge crosses the row, `next_parts` of kRowParts of the
// row being the next line's (0 for a copy of `line`).
struct MonitorRow {
  int line;
  int next_parts;
  friend bool operator==(const MonitorRow&, const MonitorRow&) = default;
};

// What row `row` of a picture `rows` tall shows; `rows` is at least the
// frame's 400, so that a row holds parts of two lines at most.
MonitorRow monitorRow(int row, int rows);

// The pixels of one picture row (720 of 0x00RRGGBB) from the rendered frame:
// each channel the lines' mix by their parts, rounded to nearest.
void drawMonitorRow(const render::FrameImage& image, MonitorRow row, std::span<std::uint32_t> out);

}  // namespace frontends
