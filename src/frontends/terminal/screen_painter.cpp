#include "frontends/terminal/screen_painter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <tuple>

#include "pc/cp437.h"
#include "pc/vga_timing.h"

namespace frontends::terminal {

namespace {

constexpr int kLinesPerRow = pc::kDisplayedLines / pc::kTextRows;  // 16
// A cursor move costs up to 8 bytes ("ESC [ 25 ; 80 H"): a shorter run of
// unchanged blanks is cheaper written again.
constexpr int kLongestGapFill = 6;

// xterm's 6x6x6 colour cube levels.
constexpr std::array<int, 6> kCubeLevels = {0, 95, 135, 175, 215, 255};

struct Lab {
  double lightness, a, b;
};

double linearLight(std::uint8_t value) {
  const double c = value / 255.0;
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// An sRGB colour in CIELAB (D65 white).
Lab labOf(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
  const double r = linearLight(red), g = linearLight(green), b = linearLight(blue);
  const double x = (0.4124 * r + 0.3576 * g + 0.1805 * b) / 0.95047;
  const double y = 0.2126 * r + 0.7152 * g + 0.0722 * b;
  const double z = (0.0193 * r + 0.1192 * g + 0.9505 * b) / 1.08883;
  const auto f = [](double t) { return t > 216.0 / 24389.0 ? std::cbrt(t) : t * 24389.0 / 3132.0 + 16.0 / 116.0; };
  return {116.0 * f(y) - 16.0, 500.0 * (f(x) - f(y)), 200.0 * (f(y) - f(z))};
}

constexpr double kPi = 3.14159265358979323846;
double radians(double degrees) { return degrees * kPi / 180.0; }
double hueDegrees(double b, double a) {
  if (a == 0.0 && b == 0.0) return 0.0;
  const double h = std::atan2(b, a) * 180.0 / kPi;
  return h < 0.0 ? h + 360.0 : h;
}

// The squared CIEDE2000 colour difference: how different two colours look,
// with lightness, chroma and hue weighed as the eye weighs them (so a dark
// red is told from a dark grey).
double perceivedDifference(const Lab& one, const Lab& two) {
  const double pow25_7 = 6103515625.0;  // 25^7
  const double mean_chroma = (std::hypot(one.a, one.b) + std::hypot(two.a, two.b)) / 2.0;
  const double mean_chroma_7 = std::pow(mean_chroma, 7.0);
  const double g = 0.5 * (1.0 - std::sqrt(mean_chroma_7 / (mean_chroma_7 + pow25_7)));
  const double a1 = (1.0 + g) * one.a, a2 = (1.0 + g) * two.a;
  const double c1 = std::hypot(a1, one.b), c2 = std::hypot(a2, two.b);
  const double h1 = hueDegrees(one.b, a1), h2 = hueDegrees(two.b, a2);
  const bool grey = c1 * c2 == 0.0;

  double hue_step = h2 - h1;
  if (hue_step > 180.0) hue_step -= 360.0;
  if (hue_step < -180.0) hue_step += 360.0;
  if (grey) hue_step = 0.0;
  const double delta_lightness = two.lightness - one.lightness;
  const double delta_chroma = c2 - c1;
  const double delta_hue = 2.0 * std::sqrt(c1 * c2) * std::sin(radians(hue_step / 2.0));

  const double mean_lightness = (one.lightness + two.lightness) / 2.0;
  const double mean_c = (c1 + c2) / 2.0;
  double mean_hue = h1 + h2;
  if (!grey) {
    if (std::abs(h1 - h2) <= 180.0) {
      mean_hue = (h1 + h2) / 2.0;
    } else {
      mean_hue = (h1 + h2 < 360.0 ? h1 + h2 + 360.0 : h1 + h2 - 360.0) / 2.0;
    }
  }
  const double t = 1.0 - 0.17 * std::cos(radians(mean_hue - 30.0)) + 0.24 * std::cos(radians(2.0 * mean_hue)) +
                   0.32 * std::cos(radians(3.0 * mean_hue + 6.0)) - 0.20 * std::cos(radians(4.0 * mean_hue - 63.0));
  const double rotation_degrees = 30.0 * std::exp(-std::pow((mean_hue - 275.0) / 25.0, 2.0));
  const double mean_c_7 = std::pow(mean_c, 7.0);
  const double rc = 2.0 * std::sqrt(mean_c_7 / (mean_c_7 + pow25_7));
  const double lightness_offset = (mean_lightness - 50.0) * (mean_lightness - 50.0);
  const double sl = 1.0 + 0.015 * lightness_offset / std::sqrt(20.0 + lightness_offset);
  const double sc = 1.0 + 0.045 * mean_c;
  const double sh = 1.0 + 0.015 * mean_c * t;
  const double rt = -std::sin(radians(2.0 * rotation_degrees)) * rc;
  const double l = delta_lightness / sl, c = delta_chroma / sc, h = delta_hue / sh;
  return l * l + c * c + h * h + rt * c * h;
}

// Entries 16..255 of xterm's palette: the 6x6x6 cube, then the grey ramp
// (232 + k shows 8 + 10k), in CIELAB.
struct PaletteEntries {
  std::array<Lab, 240> lab;
  PaletteEntries() {
    for (std::size_t i = 0; i < 216; ++i) {
      lab[i] = labOf(static_cast<std::uint8_t>(kCubeLevels[i / 36]), static_cast<std::uint8_t>(kCubeLevels[i / 6 % 6]),
                     static_cast<std::uint8_t>(kCubeLevels[i % 6]));
    }
    for (std::size_t k = 0; k < 24; ++k) {
      const auto level = static_cast<std::uint8_t>(8 + 10 * k);
      lab[216 + k] = labOf(level, level, level);
    }
  }
};

std::uint32_t rgbOf(const pc::DacColour& c) {
  return static_cast<std::uint32_t>(c.red.to8Bit()) << 16 | static_cast<std::uint32_t>(c.green.to8Bit()) << 8 |
         c.blue.to8Bit();
}

std::uint32_t terminalColour(const pc::DacColour& c, ColourMode mode) {
  if (mode == ColourMode::trueColour) return rgbOf(c);
  // The search is costly and the DAC has 2^18 colours: each is matched once.
  // 0 marks a colour not yet matched (matches are 16 or more).
  static std::array<std::uint8_t, 1 << 18> matched{};
  const std::size_t key =
      static_cast<std::size_t>(c.red.value) << 12 | static_cast<std::size_t>(c.green.value) << 6 | c.blue.value;
  if (matched[key] == 0) matched[key] = nearestPaletteColour(c.red.to8Bit(), c.green.to8Bit(), c.blue.to8Bit());
  return matched[key];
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
  static const PaletteEntries palette;
  const Lab colour = labOf(red, green, blue);
  std::size_t best = 0;
  double best_difference = perceivedDifference(colour, palette.lab[0]);
  for (std::size_t i = 1; i < palette.lab.size(); ++i) {
    const double difference = perceivedDifference(colour, palette.lab[i]);
    if (difference < best_difference) {
      best = i;
      best_difference = difference;
    }
  }
  return static_cast<std::uint8_t>(16 + best);
}

std::array<pc::DacRegisters, pc::kTextRows> rowRegisters(const pc::Frame& frame) {
  std::array<pc::DacRegisters, pc::kTextRows> rows{};
  pc::DacRegisters registers = frame.dac_at_start;
  std::size_t next_write = 0;
  for (int row = 0; row < pc::kTextRows; ++row) {
    const int middle_line = row * kLinesPerRow + kLinesPerRow / 2;
    // A row takes the colours its middle line starts with.
    while (next_write < frame.dac_writes.size()) {
      const pc::DacWrite& write = frame.dac_writes[next_write];
      const pc::ScreenPoint shown = pc::firstShownAt(write);
      const bool in_effect = shown.line < middle_line || (shown.line == middle_line && shown.column == 0);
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
    // The row's 16 attribute colours, worked out once for its 80 cells.
    const pc::DacRegisters& registers = rows[static_cast<std::size_t>(row)];
    std::array<std::uint32_t, 16> colours{};
    for (std::size_t i = 0; i < colours.size(); ++i) {
      colours[i] = terminalColour(registers[pc::kAttributeColourRegister[i]], mode);
    }
    for (int column = 0; column < pc::kTextColumns; ++column) {
      const std::size_t cell = static_cast<std::size_t>(row * pc::kTextColumns + column);
      const std::uint8_t character = frame.text[cell * pc::kBytesPerCell];
      const std::uint8_t attribute = frame.text[cell * pc::kBytesPerCell + 1];
      const char32_t glyph = pc::cp437ToUnicode(character);
      // A blank glyph shows no foreground: it needs only its background,
      // which spares rewriting blanks when only their foreground register
      // changes (the text fades recolour register 62 under padded lines)
      // and switching the pen for every blank between words.
      const std::uint32_t background_colour = colours[pc::backgroundOf(attribute)];
      if (pc::isBlankGlyph(glyph)) {
        cells[cell] = {glyph, kAnyForeground, background_colour};
        continue;
      }
      const bool hidden = pc::blinks(attribute) && !blink_visible;
      cells[cell] = {glyph, hidden ? background_colour : colours[pc::foregroundOf(attribute)], background_colour};
    }
  }
  return cells;
}

void appendColours(std::string& out, ColourMode mode, std::uint32_t foreground, std::uint32_t background) {
  out += "\x1b[";
  if (foreground != kAnyForeground) {
    appendColour(out, mode, 38, foreground);
    out += ';';
  }
  appendColour(out, mode, 48, background);
  out += 'm';
}

void ScreenPainter::invalidate() {
  known_ = false;
  pen_foreground_known_ = false;
  pen_background_known_ = false;
  at_row_ = -1;
  at_column_ = -1;
  cursor_shown_ = CursorShown::unknown;
}

void ScreenPainter::setOrigin(int row, int column) {
  origin_row_ = row;
  origin_column_ = column;
  invalidate();
}

void ScreenPainter::moveTo(int row, int column, std::string& out) {
  if (row == at_row_ && column == at_column_) return;
  out += "\x1b[";
  appendNumber(out, static_cast<std::uint32_t>(origin_row_ + row + 1));
  out += ';';
  appendNumber(out, static_cast<std::uint32_t>(origin_column_ + column + 1));
  out += 'H';
  at_row_ = row;
  at_column_ = column;
}

bool ScreenPainter::fillGap(int row, int column, std::string& out) {
  if (row != at_row_ || at_column_ < 0 || column <= at_column_ || column - at_column_ > kLongestGapFill ||
      !pen_background_known_) {
    return false;
  }
  const std::size_t first = static_cast<std::size_t>(row * pc::kTextColumns + at_column_);
  const std::size_t end = static_cast<std::size_t>(row * pc::kTextColumns + column);
  for (std::size_t i = first; i < end; ++i) {
    if (!pc::isBlankGlyph(painted_[i].glyph) || painted_[i].background != pen_background_) return false;
  }
  for (std::size_t i = first; i < end; ++i) pc::appendUtf8(out, painted_[i].glyph);
  at_column_ = column;
  return true;
}

void ScreenPainter::setPen(const PaintedCell& cell, std::string& out) {
  const bool foreground_differs =
      cell.foreground != kAnyForeground && (!pen_foreground_known_ || cell.foreground != pen_foreground_);
  const bool background_differs = !pen_background_known_ || cell.background != pen_background_;
  if (!foreground_differs && !background_differs) return;
  out += "\x1b[";
  if (foreground_differs) appendColour(out, mode_, 38, cell.foreground);
  if (foreground_differs && background_differs) out += ';';
  if (background_differs) appendColour(out, mode_, 48, cell.background);
  out += 'm';
  if (foreground_differs) {
    pen_foreground_ = cell.foreground;
    pen_foreground_known_ = true;
  }
  pen_background_ = cell.background;
  pen_background_known_ = true;
}

namespace {

// How many cells of row `row` of `cells` equal row `painted_row` of `painted`.
int sameCells(const PaintedScreen& cells, int row, const PaintedScreen& painted, int painted_row) {
  const PaintedCell* const a = cells.data() + row * pc::kTextColumns;
  const PaintedCell* const b = painted.data() + painted_row * pc::kTextColumns;
  int same = 0;
  for (int column = 0; column < pc::kTextColumns; ++column) {
    // Without branches, so that the compiler can compare several at once.
    same += ((a[column].glyph ^ b[column].glyph) | (a[column].foreground ^ b[column].foreground) |
             (a[column].background ^ b[column].background)) == 0;
  }
  return same;
}

// A scroll costs about 20 bytes; one spared cell at least one byte.
constexpr int kLeastCellsSparedByScroll = 40;

}  // namespace

void ScreenPainter::scrollIfCheaper(const PaintedScreen& cells, std::string& out) {
  // Per row: the cells already right where they are, and those that a
  // scroll of one line up (row + 1 moved to row) or down would make right.
  std::array<int, pc::kTextRows> same{}, from_below{}, from_above{};
  int wrong = 0;
  for (int row = 0; row < pc::kTextRows; ++row) {
    same[static_cast<std::size_t>(row)] = sameCells(cells, row, painted_, row);
    wrong += pc::kTextColumns - same[static_cast<std::size_t>(row)];
  }
  // A scroll can spare no more cells than are wrong now.
  if (wrong < kLeastCellsSparedByScroll) return;
  for (int row = 0; row < pc::kTextRows; ++row) {
    const std::size_t r = static_cast<std::size_t>(row);
    from_below[r] = row + 1 < pc::kTextRows ? sameCells(cells, row, painted_, row + 1) : 0;
    from_above[r] = row > 0 ? sameCells(cells, row, painted_, row - 1) : 0;
  }
  // The best region top..bottom: scrolling it up keeps rows top..bottom-1
  // from below and loses row bottom; scrolling it down keeps rows
  // top+1..bottom from above and loses row top.
  int best_spared = kLeastCellsSparedByScroll - 1, best_top = 0, best_bottom = 0;
  bool best_up = true;
  for (int top = 0; top < pc::kTextRows; ++top) {
    int up_gain = 0, down_gain = 0;
    for (int bottom = top + 1; bottom < pc::kTextRows; ++bottom) {
      const std::size_t b = static_cast<std::size_t>(bottom);
      up_gain += from_below[b - 1] - same[b - 1];
      down_gain += from_above[b] - same[b];
      const int up_spared = up_gain - same[b];
      const int down_spared = down_gain - same[static_cast<std::size_t>(top)];
      if (up_spared > best_spared)
        std::tie(best_spared, best_top, best_bottom, best_up) = std::tuple(up_spared, top, bottom, true);
      if (down_spared > best_spared) {
        std::tie(best_spared, best_top, best_bottom, best_up) = std::tuple(down_spared, top, bottom, false);
      }
    }
  }
  if (best_spared < kLeastCellsSparedByScroll) return;

  // Colours reset, margins on the region, delete (up) or insert (down) a
  // line at its top, margins off. The line brought in takes the pen's
  // background on most terminals, on the whole width of the terminal: the
  // reset keeps columns beside a centred screen in the default colour.
  // Setting or clearing the margins homes the cursor.
  out += "\x1b[0m\x1b[";
  pen_foreground_known_ = false;
  pen_background_known_ = false;
  appendNumber(out, static_cast<std::uint32_t>(origin_row_ + best_top + 1));
  out += ';';
  appendNumber(out, static_cast<std::uint32_t>(origin_row_ + best_bottom + 1));
  out += 'r';
  at_row_ = -1;
  moveTo(best_top, 0, out);
  out += best_up ? "\x1b[M" : "\x1b[L";
  out += "\x1b[r";
  at_row_ = -1;
  at_column_ = -1;

  const auto row_at = [this](int row) { return painted_.begin() + row * pc::kTextColumns; };
  if (best_up) {
    std::copy(row_at(best_top + 1), row_at(best_bottom + 1), row_at(best_top));
    std::fill(row_at(best_bottom), row_at(best_bottom + 1), kUnknownCell);
  } else {
    std::copy_backward(row_at(best_top), row_at(best_bottom), row_at(best_bottom + 1));
    std::fill(row_at(best_top), row_at(best_top + 1), kUnknownCell);
  }
}

void ScreenPainter::paint(const pc::Frame& frame, std::string& out) {
  const PaintedScreen cells = screenCells(frame, mode_);
  if (known_ && scroll_regions_) scrollIfCheaper(cells, out);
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
    moveTo(std::clamp(cursor.row, 0, pc::kTextRows - 1), std::clamp(cursor.column, 0, pc::kTextColumns - 1), out);
    if (cursor_shown_ != CursorShown::shown) out += "\x1b[?25h";
    cursor_shown_ = CursorShown::shown;
  } else {
    if (cursor_shown_ != CursorShown::hidden) out += "\x1b[?25l";
    cursor_shown_ = CursorShown::hidden;
  }
}

}  // namespace frontends::terminal
