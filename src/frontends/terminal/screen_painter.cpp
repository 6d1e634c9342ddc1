#include "frontends/terminal/screen_painter.h"

#include <cstdio>
#include <cstdlib>

#include "pc/cp437.h"
#include "pc/vga_timing.h"

namespace frontends::terminal {

namespace {

constexpr int kLinesPerRow = pc::kDisplayedLines / pc::kTextRows;  // 16
// A cursor move costs up to 8 bytes ("ESC [ 25 ; 80 H"): a shorter run of
// unchanged blanks is cheaper written again.
constexpr int kLongestGapFill = 6;

bool isBlankGlyph(char32_t glyph) { return glyph == U' ' || glyph == U'\u00A0'; }

// xterm's 6x6x6 colour cube levels.
constexpr std::array<int, 6> kCubeLevels = {0, 95, 135, 175, 215, 255};

std::size_t nearestCubeLevel(int value) {
  std::size_t best = 0;
  for (std::size_t i = 1; i < kCubeLevels.size(); ++i) {
    if (std::abs(kCubeLevels[i] - value) < std::abs(kCubeLevels[best] - value)) best = i;
  }
  return best;
}

int squaredDistance(int r1, int g1, int b1, int r2, int g2, int b2) {
  return (r1 - r2) * (r1 - r2) + (g1 - g2) * (g1 - g2) + (b1 - b2) * (b1 - b2);
}

std::uint32_t rgbOf(const pc::DacColour& c) {
  return static_cast<std::uint32_t>(c.red.to8Bit()) << 16 | static_cast<std::uint32_t>(c.green.to8Bit()) << 8 |
         c.blue.to8Bit();
}

std::uint32_t terminalColour(const pc::DacColour& c, ColourMode mode) {
  if (mode == ColourMode::trueColour) return rgbOf(c);
  return nearestPaletteColour(c.red.to8Bit(), c.green.to8Bit(), c.blue.to8Bit());
}

void appendNumber(std::string& out, std::uint32_t value) {
  char digits[12];
  const int length = std::snprintf(digits, sizeof digits, "%u", value);
  out.append(digits, static_cast<std::size_t>(length));
}

// "38;2;R;G;B" or "38;5;N" (48 for the background).
void appendColour(std::string& out, ColourMode mode, int layer, std::uint32_t colour) {
  appendNumber(out, static_cast<std::uint32_t>(layer));
  if (mode == ColourMode::trueColour) {
    out += ";2;";
    appendNumber(out, colour >> 16 & 0xFF);
    out += ';';
    appendNumber(out, colour >> 8 & 0xFF);
    out += ';';
    appendNumber(out, colour & 0xFF);
  } else {
    out += ";5;";
    appendNumber(out, colour);
  }
}

}  // namespace

std::uint8_t nearestPaletteColour(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
  const std::size_t r = nearestCubeLevel(red), g = nearestCubeLevel(green), b = nearestCubeLevel(blue);
  const int cube_distance =
      squaredDistance(red, green, blue, kCubeLevels[r], kCubeLevels[g], kCubeLevels[b]);
  // The grey ramp: 232 + k shows 8 + 10k.
  const int average = (red + green + blue) / 3;
  const int k = average < 8 ? 0 : average > 238 ? 23 : (average - 8 + 5) / 10;
  const int grey = 8 + 10 * k;
  const int grey_distance = squaredDistance(red, green, blue, grey, grey, grey);
  if (grey_distance < cube_distance) return static_cast<std::uint8_t>(232 + k);
  return static_cast<std::uint8_t>(16 + 36 * r + 6 * g + b);
}

std::array<pc::DacRegisters, pc::kTextRows> rowRegisters(const pc::Frame& frame) {
  std::array<pc::DacRegisters, pc::kTextRows> rows{};
  pc::DacRegisters registers = frame.dac_at_start;
  std::size_t next_write = 0;
  for (int row = 0; row < pc::kTextRows; ++row) {
    const int middle_line = row * kLinesPerRow + kLinesPerRow / 2;
    // A write at character clock 80 or later (horizontal blanking) shows
    // from the next line on; one within the line, from that point on.
    while (next_write < frame.dac_writes.size()) {
      const pc::DacWrite& write = frame.dac_writes[next_write];
      const int shows_from_line = write.column >= pc::kDisplayedCharacterClocks ? write.line + 1 : write.line;
      const bool in_effect = shows_from_line < middle_line ||
                             (shows_from_line == middle_line && (write.column == 0 || write.column >= pc::kDisplayedCharacterClocks));
      if (!in_effect) break;
      registers[write.index] = write.colour;
      ++next_write;
    }
    rows[static_cast<std::size_t>(row)] = registers;
  }
  return rows;
}

PaintedScreen screenCells(const pc::Frame& frame, ColourMode mode) {
  const std::array<pc::DacRegisters, pc::kTextRows> rows = rowRegisters(frame);
  const bool blink_visible = frame.blinkVisible();
  PaintedScreen cells{};
  for (int row = 0; row < pc::kTextRows; ++row) {
    const pc::DacRegisters& registers = rows[static_cast<std::size_t>(row)];
    for (int column = 0; column < pc::kTextColumns; ++column) {
      const std::size_t cell = static_cast<std::size_t>(row * pc::kTextColumns + column);
      const std::uint8_t character = frame.text[cell * 2];
      const std::uint8_t attribute = frame.text[cell * 2 + 1];
      const pc::DacColour& background = registers[pc::kAttributeColourRegister[(attribute >> 4) & 0x07]];
      const pc::DacColour& foreground = registers[pc::kAttributeColourRegister[attribute & 0x0F]];
      const char32_t glyph = pc::cp437ToUnicode(character);
      // A blank glyph shows no foreground: taking the background instead
      // spares rewriting blanks when only their foreground register changes
      // (the text fades recolour register 62 under padded lines).
      const bool hidden = ((attribute & 0x80) != 0 && !blink_visible) || isBlankGlyph(glyph);
      cells[cell] = {glyph, terminalColour(hidden ? background : foreground, mode), terminalColour(background, mode)};
    }
  }
  return cells;
}

void appendColours(std::string& out, ColourMode mode, std::uint32_t foreground, std::uint32_t background) {
  out += "\x1b[";
  appendColour(out, mode, 38, foreground);
  out += ';';
  appendColour(out, mode, 48, background);
  out += 'm';
}

void ScreenPainter::invalidate() {
  known_ = false;
  pen_known_ = false;
  at_row_ = -1;
  at_column_ = -1;
  cursor_shown_ = CursorShown::unknown;
}

void ScreenPainter::moveTo(int row, int column, std::string& out) {
  if (row == at_row_ && column == at_column_) return;
  out += "\x1b[";
  appendNumber(out, static_cast<std::uint32_t>(row + 1));
  out += ';';
  appendNumber(out, static_cast<std::uint32_t>(column + 1));
  out += 'H';
  at_row_ = row;
  at_column_ = column;
}

bool ScreenPainter::fillGap(int row, int column, std::string& out) {
  if (row != at_row_ || at_column_ < 0 || column <= at_column_ || column - at_column_ > kLongestGapFill || !pen_known_) {
    return false;
  }
  const std::size_t first = static_cast<std::size_t>(row * pc::kTextColumns + at_column_);
  const std::size_t end = static_cast<std::size_t>(row * pc::kTextColumns + column);
  for (std::size_t i = first; i < end; ++i) {
    if (!isBlankGlyph(painted_[i].glyph) || painted_[i].background != pen_background_) return false;
  }
  for (std::size_t i = first; i < end; ++i) pc::appendUtf8(out, painted_[i].glyph);
  at_column_ = column;
  return true;
}

void ScreenPainter::setPen(const PaintedCell& cell, std::string& out) {
  const bool foreground_differs = !pen_known_ || cell.foreground != pen_foreground_;
  const bool background_differs = !pen_known_ || cell.background != pen_background_;
  if (!foreground_differs && !background_differs) return;
  out += "\x1b[";
  if (foreground_differs) appendColour(out, mode_, 38, cell.foreground);
  if (foreground_differs && background_differs) out += ';';
  if (background_differs) appendColour(out, mode_, 48, cell.background);
  out += 'm';
  pen_foreground_ = cell.foreground;
  pen_background_ = cell.background;
  pen_known_ = true;
}

void ScreenPainter::paint(const pc::Frame& frame, std::string& out) {
  const PaintedScreen cells = screenCells(frame, mode_);
  for (std::size_t i = 0; i < cells.size(); ++i) {
    if (known_ && cells[i] == painted_[i]) continue;
    const int row = static_cast<int>(i) / pc::kTextColumns;
    const int column = static_cast<int>(i) % pc::kTextColumns;
    if (!fillGap(row, column, out)) moveTo(row, column, out);
    setPen(cells[i], out);
    pc::appendUtf8(out, cells[i].glyph);
    painted_[i] = cells[i];
    // After the last column the terminal's cursor stays put (autowrap is
    // off) or waits to wrap: either way the next cell needs a move.
    at_column_ = column + 1 < pc::kTextColumns ? column + 1 : -1;
  }
  known_ = true;

  const pc::CursorState& cursor = frame.cursor;
  if (!cursor.hidden()) {
    moveTo(cursor.row < 0 ? 0 : cursor.row >= pc::kTextRows ? pc::kTextRows - 1 : cursor.row,
           cursor.column < 0 ? 0 : cursor.column >= pc::kTextColumns ? pc::kTextColumns - 1 : cursor.column, out);
    if (cursor_shown_ != CursorShown::shown) out += "\x1b[?25h";
    cursor_shown_ = CursorShown::shown;
  } else {
    if (cursor_shown_ != CursorShown::hidden) out += "\x1b[?25l";
    cursor_shown_ = CursorShown::hidden;
  }
}

}  // namespace frontends::terminal
