#include "pc/vga_timing.h"

namespace pc {

namespace {

// The status bits change only at line starts and at character clock 80 of a
// line, so the search steps from one such boundary to the next.
std::int64_t nextBoundaryClock(std::int64_t clock) {
  const std::int64_t line_start = clock - clock % kCharacterClocksPerLine;
  const std::int64_t blank_start = line_start + kDisplayedCharacterClocks;
  return clock < blank_start ? blank_start : line_start + kCharacterClocksPerLine;
}

}  // namespace

EmulatedTime nextInputStatusMatch(EmulatedTime t, std::uint8_t mask, std::uint8_t expected) {
  if ((inputStatusAt(t) & mask) == expected) return t;
  std::int64_t clock = characterClockAt(t);
  // Every combination of the two bits recurs within one frame and a line.
  for (std::int64_t steps = 0; steps < 2 * (kLinesPerFrame + 1); ++steps) {
    clock = nextBoundaryClock(clock);
    const EmulatedTime at = timeOfCharacterClock(clock);
    if ((inputStatusAt(at) & mask) == expected) return at;
  }
  return t;  // unreachable for the bits modelled: no combination is missing
}

}  // namespace pc
