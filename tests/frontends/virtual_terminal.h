// A terminal emulator (libvterm) to feed front-end output into, and the
// screen it then shows: each cell's character and colours, and the cursor.
#pragma once

#include <vterm.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "pc/cp437.h"

namespace frontends::testing {

// One cell as plain values, so that a test can compare it without libvterm's types.
struct ShownCell {
  char32_t character;        // 0 for a cell never written
  std::uint32_t foreground;  // 0xRRGGBB; for an indexed colour, 0x1000000 | index
  std::uint32_t background;
  // Tells the terminal's default background from the same RGB value set explicitly, which
  // `background` alone cannot.
  bool default_background;
};

class VirtualTerminal {
 public:
  VirtualTerminal(int rows, int columns) : vt_(vterm_new(rows, columns)) {
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
    callbacks_.settermprop = &VirtualTerminal::onTermProp;
    callbacks_.sb_pushline = &VirtualTerminal::onPushLine;
    vterm_screen_set_callbacks(screen_, &callbacks_, this);
    vterm_screen_enable_altscreen(screen_, 1);
    vterm_screen_reset(screen_, 1);
  }
  ~VirtualTerminal() { vterm_free(vt_); }
  VirtualTerminal(const VirtualTerminal&) = delete;
  VirtualTerminal& operator=(const VirtualTerminal&) = delete;

  // Parser state stays in `vt_` between calls, so an escape sequence may be split across two
  // feeds.
  void feed(std::string_view bytes) {
    vterm_input_write(vt_, bytes.data(), bytes.size());
    vterm_screen_flush_damage(screen_);
  }

  ShownCell cell(int row, int column) const {
    VTermScreenCell c{};
    vterm_screen_get_cell(screen_, VTermPos{row, column}, &c);
    // Keeps the first code point only; combining marks in the cell are dropped.
    return {static_cast<char32_t>(c.chars[0]), colourOf(c.fg), colourOf(c.bg), VTERM_COLOR_IS_DEFAULT_BG(&c.bg)};
  }

  // The text of a row's columns [first, first + columns), trailing blanks
  // dropped, as UTF-8.
  std::string rowText(int row, int columns, int first = 0) const {
    std::string text(static_cast<std::size_t>(columns) * 4, '\0');
    const size_t length =
        vterm_screen_get_text(screen_, text.data(), text.size(), VTermRect{row, row + 1, first, first + columns});
    text.resize(length);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
  }

  // The lines that scrolled off the top, oldest first, as rowText gives them.
  const std::vector<std::string>& scrollback() const { return scrollback_; }

  VTermPos cursor() const {
    VTermPos pos{};
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    return pos;
  }
  bool cursorVisible() const { return cursor_visible_; }
  bool altScreen() const { return alt_screen_; }

 private:
  static std::uint32_t colourOf(const VTermColor& colour) {
    if (VTERM_COLOR_IS_INDEXED(&colour)) return 0x1000000u | colour.indexed.idx;
    return static_cast<std::uint32_t>(colour.rgb.red) << 16 | static_cast<std::uint32_t>(colour.rgb.green) << 8 |
           colour.rgb.blue;
  }
  static int onPushLine(int columns, const VTermScreenCell* cells, void* user) {
    std::string text;
    for (int column = 0; column < columns; ++column) {
      const uint32_t c = cells[column].chars[0];
      pc::appendUtf8(text, c == 0 ? U' ' : static_cast<char32_t>(c));
    }
    while (!text.empty() && text.back() == ' ') text.pop_back();
    static_cast<VirtualTerminal*>(user)->scrollback_.push_back(std::move(text));
    return 1;
  }
  static int onTermProp(VTermProp prop, VTermValue* value, void* user) {
    auto* self = static_cast<VirtualTerminal*>(user);
    if (prop == VTERM_PROP_CURSORVISIBLE) self->cursor_visible_ = value->boolean != 0;
    if (prop == VTERM_PROP_ALTSCREEN) self->alt_screen_ = value->boolean != 0;
    return 1;
  }

  VTerm* vt_;
  VTermScreen* screen_;
  VTermScreenCallbacks callbacks_{};
  std::vector<std::string> scrollback_;
  bool cursor_visible_ = true;
  bool alt_screen_ = false;
};

}  // namespace frontends::testing
