#include "render/renderer.h"

#include <algorithm>
#include <cstddef>
#include <vector>

#include "pc/vga_dac.h"
#include "pc/vga_text.h"
#include "pc/vga_timing.h"
#include "render/vga_font.h"

namespace render {

namespace {

constexpr int kCellWidth = 9;
constexpr int kCellHeight = kGlyphRows;
constexpr std::uint16_t kFullCellRow = 0x1FF;

static_assert(kFrameWidth == pc::kTextColumns * kCellWidth);
static_assert(kFrameHeight == pc::kTextRows * kCellHeight);
static_assert(kFrameHeight == pc::kDisplayedLines);

std::uint32_t pixelColour(const pc::DacColour& colour) {
  return (std::uint32_t{colour.red.to8Bit()} << 16) | (std::uint32_t{colour.green.to8Bit()} << 8) |
         std::uint32_t{colour.blue.to8Bit()};
}

// For each colour register, the attribute colours (bit n: colour n) that the
// attribute controller sends to it; most registers feed none.
constexpr std::array<std::uint16_t, 256> kAttributeColoursOfRegister = [] {
  std::array<std::uint16_t, 256> colours{};
  for (std::size_t colour = 0; colour < pc::kAttributeColourRegister.size(); ++colour)
    colours[pc::kAttributeColourRegister[colour]] |= static_cast<std::uint16_t>(1u << colour);
  return colours;
}();

// The 16 attribute colours as pixels, as the beam currently sees them. Only
// a write to one of their registers changes them.
struct AttributeColours {
  std::array<std::uint32_t, 16> pixel;

  explicit AttributeColours(const pc::DacRegisters& registers) {
    for (std::size_t colour = 0; colour < pixel.size(); ++colour)
      pixel[colour] = pixelColour(registers[pc::kAttributeColourRegister[colour]]);
  }

  void apply(const pc::DacWrite& write) {
    const unsigned fed = kAttributeColoursOfRegister[write.index];
    if (fed == 0) return;
    const std::uint32_t value = pixelColour(write.colour);
    for (std::size_t colour = 0; colour < pixel.size(); ++colour)
      if ((fed >> colour) & 1u) pixel[colour] = value;
  }
};

// Whether the write has shown by the time the beam draws this point.
bool shownBy(const pc::DacWrite& write, int line, int column) {
  const pc::ScreenPoint point = pc::firstShownAt(write);
  return point.line < line || (point.line == line && point.column <= column);
}

// The frame's register writes in the order they were made, passed as the
// beam reaches the point where each shows. A write listed after a later
// point of the screen than its own shows from wherever the beam then is.
class WriteStream {
 public:
  explicit WriteStream(const std::vector<pc::DacWrite>& writes) : writes_(writes) {}

  void applyDue(int line, int column, AttributeColours& colours) {
    while (next_ < writes_.size() && shownBy(writes_[next_], line, column)) colours.apply(writes_[next_++]);
  }

  // The column of this line at which the next write shows, or the end of
  // the line when it shows on a later line (or never, from line 400 on).
  int nextChangeColumn(int line) const {
    if (next_ == writes_.size()) return pc::kTextColumns;
    const pc::ScreenPoint point = pc::firstShownAt(writes_[next_]);
    return point.line == line ? point.column : pc::kTextColumns;
  }

 private:
  const std::vector<pc::DacWrite>& writes_;
  std::size_t next_ = 0;
};

// Text memory as the beam finds it on each line: a row no write changed
// within the frame as the frame ends showing it; a written row as it stood
// when line 0 began, each write taken in from the line after the one it
// was made on.
class TextAsScanned {
 public:
  explicit TextAsScanned(const pc::Frame& frame) : text_(frame.text), writes_(frame.text_writes) {
    constexpr std::ptrdiff_t kRowBytes = pc::kTextColumns * pc::kBytesPerCell;
    for (const pc::TextRowWrite& write : writes_) {
      const std::ptrdiff_t first = write.row * kRowBytes;
      std::copy(frame.text_at_start.begin() + first, frame.text_at_start.begin() + first + kRowBytes,
                text_.begin() + first);
    }
  }

  void applyDue(int line) {
    for (; next_ < writes_.size() && writes_[next_].line < line; ++next_) {
      const pc::TextRowWrite& write = writes_[next_];
      std::copy(write.cells.begin(), write.cells.end(),
                text_.begin() + static_cast<std::ptrdiff_t>(write.row) * pc::kTextColumns * pc::kBytesPerCell);
    }
  }
  const pc::TextMemory& text() const { return text_; }

 private:
  pc::TextMemory text_;
  const std::vector<pc::TextRowWrite>& writes_;
  std::size_t next_ = 0;
};

// The text rows that a write changes within the frame.
std::array<bool, pc::kTextRows> rowsWritten(const pc::Frame& frame) {
  std::array<bool, pc::kTextRows> written{};
  for (const pc::TextRowWrite& write : frame.text_writes) written[static_cast<std::size_t>(write.row)] = true;
  return written;
}

// The cell the cursor is in and the lines of it that it fills this frame.
struct CursorCells {
  int row = -1;
  int column = -1;
  CursorLines lines;

  bool fills(int text_row, int glyph_line) const { return text_row == row && lines.contains(glyph_line); }
};

CursorCells cursorCells(const pc::CursorState& cursor, bool blink_visible) {
  if (!blink_visible) return {};
  return {cursor.row, cursor.column, cursorLines(cursor)};
}

void drawCellRow(std::uint32_t* out, std::uint16_t row_bits, std::uint32_t foreground, std::uint32_t background) {
  for (int x = 0; x < kCellWidth; ++x)
    out[x] = ((row_bits >> (kCellWidth - 1 - x)) & 1u) != 0 ? foreground : background;
}

// Draws one scan line of `text` into `out`: `colours` as the beam starts
// the line, the writes that show within it applied where they show.
void drawLine(const pc::TextMemory& text, int line, bool blink_visible, const CursorCells& cursor,
              AttributeColours& colours, WriteStream& writes, std::uint32_t* out) {
  const int text_row = line / kCellHeight;
  const int glyph_line = line % kCellHeight;
  const int cursor_column = cursor.fills(text_row, glyph_line) ? cursor.column : -1;
  const std::uint8_t* cells =
      text.data() + static_cast<std::ptrdiff_t>(text_row) * pc::kTextColumns * pc::kBytesPerCell;
  int column = 0;
  while (column < pc::kTextColumns) {
    writes.applyDue(line, column, colours);
    const int run_end = writes.nextChangeColumn(line);
    for (; column < run_end; ++column) {
      const std::uint8_t code = cells[column * pc::kBytesPerCell];
      const std::uint8_t attribute = cells[column * pc::kBytesPerCell + 1];
      const std::uint32_t foreground = colours.pixel[pc::foregroundOf(attribute)];
      const std::uint32_t background = colours.pixel[pc::backgroundOf(attribute)];
      const bool glyph_shown = !pc::blinks(attribute) || blink_visible;
      std::uint16_t row_bits = glyph_shown ? glyphRow9(code, glyph_line) : 0;
      if (column == cursor_column) row_bits = kFullCellRow;
      drawCellRow(out + column * kCellWidth, row_bits, foreground, background);
    }
  }
}

bool sameTextRow(const pc::TextMemory& a, const pc::TextMemory& b, int text_row) {
  const std::ptrdiff_t first = static_cast<std::ptrdiff_t>(text_row) * pc::kTextColumns * pc::kBytesPerCell;
  return std::equal(a.begin() + first, a.begin() + first + pc::kTextColumns * pc::kBytesPerCell, b.begin() + first);
}

}  // namespace

void renderFrame(const pc::Frame& frame, FrameImage& image) {
  AttributeColours colours(frame.dac_at_start);
  WriteStream writes(frame.dac_writes);
  const bool blink_visible = frame.blinkVisible();
  const CursorCells cursor = cursorCells(frame.cursor, blink_visible);
  TextAsScanned text(frame);
  for (int line = 0; line < kFrameHeight; ++line) {
    text.applyDue(line);
    drawLine(text.text(), line, blink_visible, cursor, colours, writes,
             image.pixels.data() + static_cast<std::ptrdiff_t>(line) * kFrameWidth);
  }
}

void renderChanges(const pc::Frame& frame, const pc::Frame& previous, FrameImage& image, ChangedLines& changed) {
  changed.reset();
  AttributeColours colours(frame.dac_at_start);
  AttributeColours previous_colours(previous.dac_at_start);
  WriteStream writes(frame.dac_writes);
  WriteStream previous_writes(previous.dac_writes);
  const bool blink_visible = frame.blinkVisible();
  const CursorCells cursor = cursorCells(frame.cursor, blink_visible);
  // The blink phase and the cursor change a few times a second: then every
  // line is drawn again.
  const bool every_line = blink_visible != previous.blinkVisible() || !(frame.cursor == previous.cursor);
  // A row is drawn as it was where it ends the same in both frames and no
  // write changes it within either.
  const std::array<bool, pc::kTextRows> written = rowsWritten(frame);
  const std::array<bool, pc::kTextRows> previously_written = rowsWritten(previous);
  std::array<bool, pc::kTextRows> same_text{};
  for (int row = 0; row < pc::kTextRows; ++row) {
    const std::size_t r = static_cast<std::size_t>(row);
    same_text[r] = !written[r] && !previously_written[r] && sameTextRow(frame.text, previous.text, row);
  }
  TextAsScanned text(frame);

  std::array<std::uint32_t, kFrameWidth> drawn{};
  for (int line = 0; line < kFrameHeight; ++line) {
    // A line can differ only where its text, or the colours it starts with,
    // differ, or where a register changes within it in either frame.
    writes.applyDue(line, 0, colours);
    previous_writes.applyDue(line, 0, previous_colours);
    text.applyDue(line);
    const bool may_differ = every_line || !same_text[static_cast<std::size_t>(line / kCellHeight)] ||
                            colours.pixel != previous_colours.pixel ||
                            writes.nextChangeColumn(line) < pc::kTextColumns ||
                            previous_writes.nextChangeColumn(line) < pc::kTextColumns;
    if (!may_differ) continue;
    drawLine(text.text(), line, blink_visible, cursor, colours, writes, drawn.data());
    std::uint32_t* out = image.pixels.data() + static_cast<std::ptrdiff_t>(line) * kFrameWidth;
    if (std::equal(drawn.begin(), drawn.end(), out)) continue;
    std::copy(drawn.begin(), drawn.end(), out);
    changed.set(static_cast<std::size_t>(line));
  }
}

}  // namespace render
