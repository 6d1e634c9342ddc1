// A stored full-screen image and the stored title row, in exactly the layout
// of VGA colour text memory at B800h:0: cells row by row from row 1 column 1,
// each cell two bytes, the character code (code page 437) then the attribute.
//
// The cells and their attribute byte are those of pc/vga_text.h.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "pc/vga_text.h"

namespace screen {

inline constexpr int kColumns = pc::kTextColumns;
inline constexpr int kRows = pc::kTextRows;
inline constexpr int kCellCount = pc::kTextCells;
inline constexpr int kBytesPerCell = pc::kBytesPerCell;

// 2000 cells of character and attribute, 4000 bytes.
struct Picture {
  std::array<std::uint8_t, kCellCount * kBytesPerCell> bytes;

  std::uint8_t character(int cell) const { return bytes[static_cast<std::size_t>(cell * kBytesPerCell)]; }
  std::uint8_t attribute(int cell) const { return bytes[static_cast<std::size_t>(cell * kBytesPerCell + 1)]; }
  // row 1..25, column 1..80
  static constexpr int cellAt(int row, int column) { return (row - 1) * kColumns + (column - 1); }
};

// One stored screen row: 80 cells, 160 bytes, in text memory row layout.
struct TitleRow {
  std::array<std::uint8_t, kColumns * kBytesPerCell> bytes;

  std::uint8_t character(int cell) const { return bytes[static_cast<std::size_t>(cell * kBytesPerCell)]; }
  std::uint8_t attribute(int cell) const { return bytes[static_cast<std::size_t>(cell * kBytesPerCell + 1)]; }
};

inline constexpr int kPictureCount = 11;

// The eleven pictures, index 0..10, and its title row. Generated at
// build time from the editable sources in assets/pictures; read-only.
extern const std::array<Picture, kPictureCount> kPictureBank;
extern const TitleRow kTitleRow;

}  // namespace screen
