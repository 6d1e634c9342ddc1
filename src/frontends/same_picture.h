// Whether a frame would show exactly what the previous one showed, so that
// a front end can skip drawing it: idle reading hands over 70 frames a
// second, nearly all of them unchanged.
#pragma once

#include <cstddef>

#include "pc/front_end.h"

namespace frontends {

// Whether anything on the screen follows the blink phase: the cursor when it
// fills at least one of its cell's 16 lines (the CRTC compares the 5-bit
// start and end lines with the cell's row counter), or a cell whose
// attribute has bit 7 set.
inline bool somethingBlinks(const pc::Frame& frame) {
  const int start = frame.cursor.start_line & 0x1F;
  const int end = frame.cursor.end_line & 0x1F;
  if (!frame.cursor.hidden() && start <= end && start < 16) return true;
  for (std::size_t attribute = 1; attribute < frame.text.size(); attribute += 2) {
    if ((frame.text[attribute] & 0x80) != 0) return true;
  }
  return false;
}

inline bool sameWrite(const pc::DacWrite& a, const pc::DacWrite& b) {
  return a.line == b.line && a.column == b.column && a.index == b.index && a.colour == b.colour;
}

// Same text and cursor, the same colour registers at the frame's start with
// the same writes at the same beam positions (a raster bar that rewrites its
// registers with the same values every frame draws the same picture), and
// the same blink phase where something on the screen blinks.
inline bool showsSamePicture(const pc::Frame& frame, const pc::Frame& previous) {
  if (frame.text != previous.text || !(frame.cursor == previous.cursor) ||
      frame.dac_at_start != previous.dac_at_start || frame.dac_writes.size() != previous.dac_writes.size()) {
    return false;
  }
  for (std::size_t i = 0; i < frame.dac_writes.size(); ++i) {
    if (!sameWrite(frame.dac_writes[i], previous.dac_writes[i])) return false;
  }
  return frame.blinkVisible() == previous.blinkVisible() || !somethingBlinks(frame);
}

}  // namespace frontends
