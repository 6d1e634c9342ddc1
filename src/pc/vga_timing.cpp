#include "pc/vga_timing.h"

namespace pc {

EmulatedTime nextInputStatusMatch(EmulatedTime t, std::uint8_t mask, std::uint8_t expected) {
  const auto matches = [=](std::uint8_t status) { return (status & mask) == expected; };
  std::int64_t clock = characterClockAt(t);
  if (matches(inputStatusAtClock(clock))) return t;
  // From kind to kind of line: within one the two statuses repeat line by
  // line, so the first match in it is on the current line or the next. Every
  // combination of the bits recurs within a frame.
  for (std::size_t step = 0; step <= 2 * std::size(kLineKinds); ++step) {
    const std::int64_t frame_start = clock - clock % kCharacterClocksPerFrame;
    const std::int64_t line = (clock - frame_start) / kCharacterClocksPerLine;
    const std::int64_t line_start = frame_start + line * kCharacterClocksPerLine;
    const LineKind& kind = kindOfLine(line);
    if (clock - line_start < kDisplayedCharacterClocks && matches(kind.from_blank)) {
      return timeOfCharacterClock(line_start + kDisplayedCharacterClocks);
    }
    if (line + 1 < kind.end_line) {
      const std::int64_t next_line = line_start + kCharacterClocksPerLine;
      if (matches(kind.before_blank)) return timeOfCharacterClock(next_line);
      if (matches(kind.from_blank)) return timeOfCharacterClock(next_line + kDisplayedCharacterClocks);
    }
    // The first line of the next kind; after the last, the next frame's.
    clock = frame_start + kind.end_line * kCharacterClocksPerLine;
    if (matches(inputStatusAtClock(clock))) return timeOfCharacterClock(clock);
  }
  return t;  // unreachable for the bits modelled: no combination is missing
}

}  // namespace pc
