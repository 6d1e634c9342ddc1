// Build tool: rasterises the VGA text-mode font from Px_IBM_VGA9.ttf into the
// C++ table of render/vga_font.h.
//
//   zuv_font_rasteriser FONT.ttf OUTPUT.cpp
//
// The font draws each glyph of the IBM VGA's 9-dot text-mode set as pixel
// outlines on a 9x16 cell (1600 units per em, 100 units a pixel at 16 pixels),
// mapped by Unicode code point. Each code page 437 byte is looked up through
// its Unicode equivalent. The tool checks everything the table relies on and
// fails the build when one check does not hold: every code has a glyph, each
// glyph advances exactly 9 pixels and lies within the cell, no pixel is grey
// (the outlines fall on whole pixels, so coverage is exactly 0 or 255), and
// the ninth column is what the line-graphics rule makes it (the eighth column
// repeated for C0h..DFh, background otherwise). Only the first eight columns
// go into the table; the renderer applies the rule itself.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <type_traits>

#include "pc/cp437.h"
#include "render/vga_font.h"

namespace {

constexpr int kCellWidth = 9;
constexpr int kCellHeight = render::kGlyphRows;

struct LibraryDeleter {
  void operator()(FT_Library library) const { FT_Done_FreeType(library); }
};
struct FaceDeleter {
  void operator()(FT_Face face) const { FT_Done_Face(face); }
};
using Library = std::unique_ptr<std::remove_pointer_t<FT_Library>, LibraryDeleter>;
using Face = std::unique_ptr<std::remove_pointer_t<FT_Face>, FaceDeleter>;

// One rasterised cell, row by row: true where the glyph is drawn.
using Cell = std::array<std::array<bool, kCellWidth>, kCellHeight>;

[[noreturn]] void fail(unsigned code, const std::string& what) {
  throw std::runtime_error("code " + pc::hexByte(static_cast<std::uint8_t>(code)) + ": " + what);
}

Face openFace(FT_Library library, const char* path) {
  FT_Face face = nullptr;
  if (FT_New_Face(library, path, 0, &face) != 0) throw std::runtime_error(std::string("cannot open font ") + path);
  Face owned(face);
  if (FT_Set_Pixel_Sizes(face, 0, kCellHeight) != 0) throw std::runtime_error("cannot set the font to 16 pixels");
  // The cell's top row is the ascent line: 12 pixels above the baseline and
  // 4 below it make the 16 rows of the cell.
  const long ascent = face->size->metrics.ascender / 64;
  const long descent = -face->size->metrics.descender / 64;
  if (ascent + descent != kCellHeight)
    throw std::runtime_error("font ascent + descent is " + std::to_string(ascent + descent) + " pixels, not 16");
  return owned;
}

Cell rasterise(FT_Face face, unsigned code) {
  const char32_t character = pc::cp437ToUnicode(static_cast<std::uint8_t>(code));
  if (FT_Get_Char_Index(face, character) == 0) fail(code, "the font has no glyph for it");
  // No hinting: the outlines already sit on the pixel grid.
  if (FT_Load_Char(face, character, FT_LOAD_RENDER | FT_LOAD_NO_HINTING) != 0) fail(code, "FreeType cannot render it");
  const FT_GlyphSlot glyph = face->glyph;
  if (glyph->advance.x != kCellWidth * 64) fail(code, "advance is not 9 pixels");
  if (glyph->bitmap.pixel_mode != FT_PIXEL_MODE_GRAY) fail(code, "not rendered as a grey map");

  const long ascent = face->size->metrics.ascender / 64;
  Cell cell{};
  for (unsigned y = 0; y < glyph->bitmap.rows; ++y) {
    for (unsigned x = 0; x < glyph->bitmap.width; ++x) {
      const unsigned coverage = glyph->bitmap.buffer[static_cast<long>(y) * glyph->bitmap.pitch + x];
      if (coverage != 0 && coverage != 255) fail(code, "anti-aliasing grey " + std::to_string(coverage));
      const long row = ascent - glyph->bitmap_top + static_cast<long>(y);
      const long column = glyph->bitmap_left + static_cast<long>(x);
      const bool drawn = coverage >= 128;
      if (row < 0 || row >= kCellHeight || column < 0 || column >= kCellWidth) {
        if (drawn) fail(code, "glyph reaches outside the 9x16 cell");
        continue;
      }
      cell[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)] = drawn;
    }
  }
  return cell;
}

render::GlyphRows firstEightColumns(unsigned code, const Cell& cell) {
  render::GlyphRows rows{};
  for (std::size_t y = 0; y < cell.size(); ++y) {
    unsigned byte = 0;
    for (std::size_t x = 0; x < 8; ++x) byte = (byte << 1) | (cell[y][x] ? 1u : 0u);
    const bool expected_ninth = render::repeatsEighthColumn(static_cast<std::uint8_t>(code)) && cell[y][7];
    if (cell[y][8] != expected_ninth)
      fail(code, "ninth column breaks the line-graphics rule at row " + std::to_string(y));
    rows[y] = static_cast<std::uint8_t>(byte);
  }
  return rows;
}

std::string tableSource(FT_Face face) {
  std::ostringstream out;
  out << "// Generated at build time by zuv_font_rasteriser from Px_IBM_VGA9.ttf\n"
         "// (\"Px IBM VGA9\" by VileR, int10h.org, CC BY-SA 4.0). Do not edit.\n"
         "#include \"render/vga_font.h\"\n\n"
         "namespace render {\n\n"
         "const std::array<GlyphRows, 256> kVgaFont = {{\n";
  for (unsigned code = 0; code < 256; ++code) {
    const render::GlyphRows rows = firstEightColumns(code, rasterise(face, code));
    out << "    {{";
    for (std::size_t y = 0; y < rows.size(); ++y) {
      char byte[8];
      std::snprintf(byte, sizeof byte, "0x%02X", rows[y]);
      out << (y == 0 ? "" : ", ") << byte;
    }
    out << "}},  // " << pc::hexByte(static_cast<std::uint8_t>(code)) << "\n";
  }
  out << "}};\n\n}  // namespace render\n";
  return out.str();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: zuv_font_rasteriser FONT.ttf OUTPUT.cpp\n");
    return 2;
  }
  try {
    FT_Library raw_library = nullptr;
    if (FT_Init_FreeType(&raw_library) != 0) throw std::runtime_error("cannot start FreeType");
    const Library library(raw_library);
    const Face face = openFace(library.get(), argv[1]);
    // Every check passes before anything is written, so a failed run leaves
    // no table behind.
    const std::string source = tableSource(face.get());
    std::ofstream file(argv[2], std::ios::binary | std::ios::trunc);
    file << source;
    if (!file.flush()) {
      file.close();
      std::filesystem::remove(argv[2]);
      throw std::runtime_error(std::string("cannot write ") + argv[2]);
    }
  } catch (const std::exception& error) {
    std::fprintf(stderr, "zuv_font_rasteriser: %s: %s\n", argv[1], error.what());
    return 1;
  }
  return 0;
}
