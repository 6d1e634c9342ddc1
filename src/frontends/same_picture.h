// Whether a frame would show exactly what the previous one showed, so that
// a front end can skip drawing it: idle reading hands over 70 frames a
// second, nearly all of them unchanged.
#pragma once

#include <cstddef>

#include "pc/front_end.h"
#include "pc/vga_text.h"
#include "render/renderer.h"

namespace frontends {

// Whether anything on the screen follows the blink phase: the cursor when it
// fills at least one line of its cell, or a cell whose attribute blinks.
inline bool somethingBlinks(const pc::Frame& frame) {
  if (render::cursorLines(frame.cursor).any()) return true;
  for (std::size_t attribute = 1; attribute < frame.text.size(); attribute += 2) {
    if (pc::blinks(frame.text[attribute])) return true;
  }
  return false;
}

inline bool sameWrite(const pc::DacWrite& a, const pc::DacWrite& b) {
  return a.line == b.line && a.column == b.column && a.index == b.index && a.colour == b.colour;
}

// Same text and cursor with no text written while either was scanned, the same colour registers at the frame's start
// with the same writes at the same beam positions (a raster bar that rewrites its registers with the same values every
// frame draws the same picture), and the same blink phase where something on the screen blinks.
inline bool showsSamePicture(const pc::Frame& frame, const pc::Frame& previous) {
  if (frame.text != previous.text || !frame.text_writes.empty() || !previous.text_writes.empty() ||
      !(frame.cursor == previous.cursor) || frame.dac_at_start != previous.dac_at_start ||
      frame.dac_writes.size() != previous.dac_writes.size()) {
    return false;
  }
  for (std::size_t i = 0; i < frame.dac_writes.size(); ++i) {
    if (!sameWrite(frame.dac_writes[i], previous.dac_writes[i])) return false;
  }
  return frame.blinkVisible() == previous.blinkVisible() || !somethingBlinks(frame);
}

}  // namespace frontends
