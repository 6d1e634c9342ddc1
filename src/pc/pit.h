// The 8253/8254 programmable interval timer's channel 0, the timer tick.
//
//   40h  r/w    channel 0 counter
//   43h  write  mode/command
//
// Channel 0 counts down the PIT's 1,193,182 Hz input (the PC's 14.31818 MHz
// crystal divided by 12) and raises IRQ 0 each time it passes zero. The BIOS
// leaves it at its power-on divisor, 0, which counts as 65,536: about 18.2
// ticks a second. The BIOS's IRQ 0 handler (INT 08h) counts the tick and
// calls INT 1Ch, the user tick hook. Nothing here reprograms the channel, so
// the ports are not modelled: only the ticks' times.
#pragma once

#include <cstdint>

#include "pc/emulated_time.h"

namespace pc {

inline constexpr std::int64_t kPitInputHz = 1'193'182;
inline constexpr std::int64_t kPitDivisor = 65'536;

// Tick n (from 1) falls due at n * 65536 / 1193182 seconds.
constexpr EmulatedTime tickTime(std::int64_t tick) {
  return {timeOfCount(tick, kPitInputHz, kPitDivisor * kNsPerSecond)};
}

}  // namespace pc
