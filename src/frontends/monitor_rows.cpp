#include "frontends/monitor_rows.h"

#include <algorithm>
#include <cstddef>

namespace frontends {

// Counted in rows-ths of a frame line, row `row` covers [400 row, 400 row +
// 400) and line j covers [j rows, (j + 1) rows).
MonitorRow monitorRow(int row, int rows) {
  const int top = kRowParts * row;
  const int line = top / rows;
  const int next_edge = (line + 1) * rows;
  return {line, std::max(0, top + kRowParts - next_edge)};
}

void drawMonitorRow(const render::FrameImage& image, MonitorRow row, std::span<std::uint32_t> out) {
  const auto line = image.pixels.begin() + static_cast<std::ptrdiff_t>(row.line) * render::kFrameWidth;
  if (row.next_parts == 0) {
    std::copy(line, line + render::kFrameWidth, out.begin());
    return;
  }
  const auto next = line + render::kFrameWidth;
  constexpr std::uint32_t kParts = kRowParts;
  const std::uint32_t next_parts = static_cast<std::uint32_t>(row.next_parts);
  const std::uint32_t own_parts = kParts - next_parts;
  for (std::size_t x = 0; x < render::kFrameWidth; ++x) {
    std::uint32_t mixed = 0;
    for (const int shift : {0, 8, 16}) {
      const std::uint32_t own = (line[static_cast<std::ptrdiff_t>(x)] >> shift) & 0xFF;
      const std::uint32_t other = (next[static_cast<std::ptrdiff_t>(x)] >> shift) & 0xFF;
      mixed |= ((own * own_parts + other * next_parts + kParts / 2) / kParts) << shift;
    }
    out[x] = mixed;
  }
}

}  // namespace frontends
