// The ScreenBuffer and the one copy through which every block change of the
// screen moves cells.
//
// The ScreenBuffer is VGA colour text memory at B800h:0 (pc::Machine's text
// memory): 2000 cells row by row, each a character byte then an attribute
// byte. Cell numbers count from 0, row by row: the cell at row r, column c
// (both from 1) is (r - 1) * 80 + (c - 1).
//
// Reads and writes of the screen go over the ISA bus and are charged by the
// machine's speed model; a Picture or the TitleRow lies in program memory, so
// reading it costs nothing and only its writes to the screen are charged.
#pragma once

#include <cstdint>
#include <span>

#include "pc/machine.h"
#include "screen/picture.h"

namespace screen {

// Where copyCells reads: the screen itself, a Picture, or the TitleRow.
struct CellSource {
  std::span<const std::uint8_t> storedBytes;  // a stored image; empty for the screen itself

  constexpr int cellCount() const {
    return storedBytes.empty() ? kCellCount : static_cast<int>(storedBytes.size()) / kBytesPerCell;
  }
};

inline constexpr CellSource kScreenBuffer{};
constexpr CellSource cellsOf(const Picture& picture) { return {picture.bytes}; }
constexpr CellSource cellsOf(const TitleRow& row) { return {row.bytes}; }

// Copies `count` whole cells, character and attribute together, from cell
// firstSourceCell of the source to cell firstTargetCell of the screen. A run
// that would pass the end of the source or of the screen is cut to end there
// (and one that would start before cell 0 loses its cells before 0), so
// nothing outside either is touched. Within the screen the result is that of
// reading every source cell before writing the first target cell, whichever
// way the ranges overlap. A count of 0 copies nothing.
void copyCells(pc::Machine& machine, const CellSource& source, int firstSourceCell, int firstTargetCell, int count);

// The whole of picture `index` (0..10) of the bank onto the screen, cell for
// cell. No waiting; colour registers, cursor and text attribute untouched.
void showPicture(pc::Machine& machine, int index);

}  // namespace screen
