// Timing of VGA 80x25 colour text mode (mode 3), as the CRTC registers of
// that mode program it (00h-18h: 5F 4F 50 82 55 81 BF 1F 00 4F 0D 0E 00 00 00
// 00 9C 8E 8F 28 1F 96 B9 A3 FF):
//
//   dot clock      28.322 MHz, 9 dots per character clock
//   horizontal     100 character clocks a line, 80 displayed  -> 31.47 kHz
//   vertical       449 lines a frame, 400 displayed            -> 70.09 Hz
//   retrace        vertical retrace on lines 412-413 (start 19Ch, end xEh)
//
// Input status register 1 (3DAh, colour modes):
//   bit 0  display disabled: the beam is outside the displayed area
//          (character clocks 80-99 of every line, and lines 400-448)
//   bit 3  vertical retrace in progress
//
// The beam is a pure function of emulated time: character clock 0 of line 0
// of frame 0 is at time 0.
#pragma once

#include <cstdint>
#include <iterator>

#include "pc/emulated_time.h"

namespace pc {

inline constexpr std::int64_t kDotClockHz = 28'322'000;
inline constexpr std::int64_t kDotsPerCharacter = 9;
inline constexpr int kCharacterClocksPerLine = 100;
inline constexpr int kDisplayedCharacterClocks = 80;
inline constexpr int kLinesPerFrame = 449;
inline constexpr int kDisplayedLines = 400;
inline constexpr int kRetraceFirstLine = 412;
inline constexpr int kRetraceLastLine = 413;
inline constexpr std::int64_t kCharacterClocksPerFrame =
    static_cast<std::int64_t>(kCharacterClocksPerLine) * kLinesPerFrame;

inline constexpr std::uint16_t kPortInputStatus = 0x3DA;
inline constexpr std::uint8_t kStatusDisplayDisabled = 0x01;
inline constexpr std::uint8_t kStatusVerticalRetrace = 0x08;

// Character clocks run at kDotClockHz / kDotsPerCharacter per second.
constexpr std::int64_t characterClockAt(EmulatedTime t) {
  return countAtTime(t.ns, kDotClockHz, kDotsPerCharacter * kNsPerSecond);
}
constexpr EmulatedTime timeOfCharacterClock(std::int64_t clock) {
  return {timeOfCount(clock, kDotClockHz, kDotsPerCharacter * kNsPerSecond)};
}

struct BeamPosition {
  std::int64_t frame;
  int line;    // 0..448
  int column;  // character clock within the line, 0..99
};

constexpr BeamPosition beamAt(EmulatedTime t) {
  const std::int64_t clock = characterClockAt(t);
  const std::int64_t in_frame = clock % kCharacterClocksPerFrame;
  return {clock / kCharacterClocksPerFrame, static_cast<int>(in_frame / kCharacterClocksPerLine),
          static_cast<int>(in_frame % kCharacterClocksPerLine)};
}

constexpr EmulatedTime frameStartTime(std::int64_t frame) {
  return timeOfCharacterClock(frame * kCharacterClocksPerFrame);
}

// The lines of a frame by what 3DAh shows on them (the bits this machine
// models), before character clock 80 and from it: the displayed lines, the
// blank lines above the retrace, the retrace, the blank lines after it.
struct LineKind {
  int end_line;  // the first line of the next kind
  std::uint8_t before_blank, from_blank;
};
inline constexpr LineKind kLineKinds[] = {
    {kDisplayedLines, 0, kStatusDisplayDisabled},
    {kRetraceFirstLine, kStatusDisplayDisabled, kStatusDisplayDisabled},
    {kRetraceLastLine + 1, kStatusDisplayDisabled | kStatusVerticalRetrace,
     kStatusDisplayDisabled | kStatusVerticalRetrace},
    {kLinesPerFrame, kStatusDisplayDisabled, kStatusDisplayDisabled},
};

constexpr const LineKind& kindOfLine(std::int64_t line) {
  for (const LineKind& kind : kLineKinds) {
    if (line < kind.end_line) return kind;
  }
  return kLineKinds[std::size(kLineKinds) - 1];
}

// The value of 3DAh during character clock `clock`.
constexpr std::uint8_t inputStatusAtClock(std::int64_t clock) {
  const std::int64_t in_frame = clock % kCharacterClocksPerFrame;
  const LineKind& kind = kindOfLine(in_frame / kCharacterClocksPerLine);
  return in_frame % kCharacterClocksPerLine < kDisplayedCharacterClocks ? kind.before_blank : kind.from_blank;
}

// The value of 3DAh at time t.
constexpr std::uint8_t inputStatusAt(EmulatedTime t) { return inputStatusAtClock(characterClockAt(t)); }

// The first time at or after t at which (inputStatusAt & mask) == expected.
// Used by the machine to answer a polling loop on 3DAh without spinning.
EmulatedTime nextInputStatusMatch(EmulatedTime t, std::uint8_t mask, std::uint8_t expected);

}  // namespace pc
