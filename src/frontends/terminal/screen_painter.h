// The machine's 80x25 text screen as terminal output: each cell's code page
// 437 glyph as its Unicode character, in the colours the colour registers
// give it, written with SGR colour codes (24-bit, or the nearest of the 256
// colours of xterm's palette).
//
// The painter remembers what the terminal shows (each cell's glyph and final
// colours, the pen, the cursor) and writes only the cells whose glyph or
// resolved colours changed, so a colour register change re-colours exactly
// the cells that show that register, and nothing else. When a band of rows
// moved up or down by one row (the text window scrolled a line), it has the
// terminal move them: margins on the band (DECSTBM), delete or insert one
// line (DL / IL, VT102's and every emulator's since), margins off; then only
// the new line and what else changed are written.
//
// Colours per row: a terminal cell has one background, while the VGA can
// change a register between any two scanlines (the raster bar rewrites
// register 0 line by line). Each character row takes the registers in
// effect when the beam starts its middle scanline (line 16 * row + 8), so
// the bar shows as the background of each row it crosses.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "pc/front_end.h"

namespace frontends::terminal {

enum class ColourMode { trueColour, palette256 };

// The index of the colour of xterm's 256-colour palette that looks nearest
// to an RGB colour (the least CIEDE2000 difference), among the 6x6x6 cube
// (16..231) and the grey ramp (232..255); the first 16 are left out because
// terminals give them colours of their own.
std::uint8_t nearestPaletteColour(std::uint8_t red, std::uint8_t green, std::uint8_t blue);

// The colour registers in effect at the start of each character row's
// middle scanline.
std::array<pc::DacRegisters, pc::kTextRows> rowRegisters(const pc::Frame& frame);

// A blank cell's foreground: it shows none, so any pen draws it.
inline constexpr std::uint32_t kAnyForeground = 0xFFFFFFFFu;

struct PaintedCell {
  char32_t glyph = 0;
  std::uint32_t foreground = 0;  // 0xRRGGBB, a palette index in palette256 mode, or kAnyForeground
  std::uint32_t background = 0;
  friend bool operator==(const PaintedCell&, const PaintedCell&) = default;
};

// A cell whose look on the terminal is not known (scrolled in): no cell of
// a frame equals it.
inline constexpr PaintedCell kUnknownCell{0xFFFFFFFFu, 0, 0};

using PaintedScreen = std::array<PaintedCell, pc::kTextColumns * pc::kTextRows>;

// The cells as the frame shows them. A blank glyph's foreground is
// kAnyForeground; one hidden by blinking takes the background colour.
PaintedScreen screenCells(const pc::Frame& frame, ColourMode mode);

class ScreenPainter {
 public:
  // `scroll_regions`: the terminal has margins and line insert and delete.
  explicit ScreenPainter(ColourMode mode, bool scroll_regions = true) : mode_(mode), scroll_regions_(scroll_regions) {}

  // Appends to `out` what turns the terminal, as last painted, into `frame`:
  // the changed cells, then the cursor (shown at the machine cursor when that
  // is visible, hidden otherwise). Appends nothing when nothing changed.
  void paint(const pc::Frame& frame, std::string& out);
  // The terminal's screen is no longer known (it was cleared or resized):
  // the next paint writes every cell.
  void invalidate();
  // Where the 80x25 screen sits on a larger terminal (0-based): every
  // position written is offset by it. Invalidates.
  void setOrigin(int row, int column);

  ColourMode mode() const { return mode_; }
  const PaintedScreen& painted() const { return painted_; }

 private:
  void moveTo(int row, int column, std::string& out);
  // Reaches a cell a few columns on in the same row by writing the unchanged
  // blanks between, where they take the pen's background; false when they
  // do not, or a move is cheaper.
  bool fillGap(int row, int column, std::string& out);
  void setPen(const PaintedCell& cell, std::string& out);
  // Scrolls a band of rows by one on the terminal when that spares writing
  // enough cells; `painted_` then shows the band moved, its new row unknown.
  void scrollIfCheaper(const PaintedScreen& cells, std::string& out);

  ColourMode mode_;
  bool scroll_regions_;
  int origin_row_ = 0;
  int origin_column_ = 0;
  PaintedScreen painted_{};
  bool known_ = false;
  // The terminal's pen and cursor as the painter left them; -1 / unknown
  // after invalidate.
  std::uint32_t pen_foreground_ = 0;
  std::uint32_t pen_background_ = 0;
  bool pen_foreground_known_ = false;
  bool pen_background_known_ = false;
  int at_row_ = -1;
  int at_column_ = -1;
  enum class CursorShown { unknown, shown, hidden } cursor_shown_ = CursorShown::unknown;
};

// SGR codes for a painted cell's colours (the background alone for
// kAnyForeground).
void appendColours(std::string& out, ColourMode mode, std::uint32_t foreground, std::uint32_t background);

}  // namespace frontends::terminal
