// Whether a frame would show exactly what the previous one showed, so that
// a front end can skip drawing it: idle reading hands over 70 frames a
// second, nearly all of them unchanged.
#pragma once

#include "pc/front_end.h"

namespace frontends {

// Same text, cursor, colour registers and blink phase, and no register
// written while either frame was scanned (a raster bar may rewrite a
// register to the same values each frame, but must be drawn).
inline bool showsSamePicture(const pc::Frame& frame, const pc::Frame& previous) {
  return frame.dac_writes.empty() && previous.dac_writes.empty() &&
         frame.blinkVisible() == previous.blinkVisible() && frame.text == previous.text &&
         frame.cursor == previous.cursor && frame.dac_at_start == previous.dac_at_start;
}

}  // namespace frontends
