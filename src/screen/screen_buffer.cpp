/*
 * Moves runs of character-and-attribute cells onto the text screen, from stored bytes or from the
 * screen itself. showPicture is a full-screen call of copyCells, which first clips the run, then
 * picks its path by whether the source holds bytes.
 */
#include "screen/screen_buffer.h"

#include <algorithm>
#include <array>

namespace screen {

void copyCells(pc::Machine& machine, const CellSource& source, int firstSourceCell, int firstTargetCell, int count) {
  // The larger shortfall below cell 0 comes off both starts, so cells keep their pairing: source
  // -3, target 5, count 10 becomes 7 cells from 0 to 8.
  const int skipped = std::max({0, -firstSourceCell, -firstTargetCell});
  const int source_cell = firstSourceCell + skipped;
  const int target_cell = firstTargetCell + skipped;
  const int cells = std::min({count - skipped, source.cellCount() - source_cell, kCellCount - target_cell});
  // Also stops a negative count or a start past either end before the conversion to size_t, which
  // would make a negative length huge.
  if (cells <= 0) return;

  const auto length = static_cast<std::size_t>(cells * kBytesPerCell);
  const int target_offset = target_cell * kBytesPerCell;
  if (source.storedBytes.empty()) {
    // Screen to screen: read the whole run first, so an overlapping target
    // never overwrites a cell before it has been read.
    std::array<std::uint8_t, kCellCount * kBytesPerCell> read{};
    const std::span<std::uint8_t> run(read.data(), length);
    machine.readVideo(source_cell * kBytesPerCell, run);
    machine.writeVideo(target_offset, run);
  } else {
    const auto first_byte = static_cast<std::size_t>(source_cell * kBytesPerCell);
    machine.writeVideo(target_offset, source.storedBytes.subspan(first_byte, length));
  }
}

void showPicture(pc::Machine& machine, int index) {
  copyCells(machine, cellsOf(kPictureBank[static_cast<std::size_t>(index)]), 0, 0, kCellCount);
}

}  // namespace screen
