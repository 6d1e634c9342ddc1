#include "pc/vga_text.h"

namespace pc {

namespace {

constexpr std::uint8_t kBlankCharacter = 0x20;
constexpr std::uint8_t kBlankAttribute = 0x07;

}  // namespace

void clearToBlanks(TextMemory& text) {
  for (std::size_t i = 0; i < text.size(); i += kBytesPerCell) {
    text[i] = kBlankCharacter;
    text[i + 1] = kBlankAttribute;
  }
}

bool holdsOnlyBlanks(const TextMemory& text) {
  for (std::size_t i = 0; i < text.size(); i += kBytesPerCell) {
    if (text[i] != kBlankCharacter || text[i + 1] != kBlankAttribute) return false;
  }
  return true;
}

// The scaling of the open Bochs/QEMU VGA BIOS for a 16-line character cell:
// 6,7 (the CGA underline) becomes 14,15.
CursorShape emulateCgaCursorShape(std::uint8_t start_line, std::uint8_t end_line) {
  constexpr int kCellHeight = 16;
  if ((start_line & 0x20) != 0 || start_line >= 8 || end_line >= 8) return {start_line, end_line};
  int start = start_line;
  int end = end_line;
  if (end != start + 1) {
    start = ((start + 1) * kCellHeight / 8) - 1;
  } else {
    start = ((end + 1) * kCellHeight / 8) - 2;
  }
  end = ((end + 1) * kCellHeight / 8) - 1;
  return {static_cast<std::uint8_t>(start), static_cast<std::uint8_t>(end)};
}

}  // namespace pc
