// Emulated time: the one clock of the machine, in nanoseconds since power-on.
//
// Nothing in the machine or the viewer reads the host clock. Every operation
// that took time on the real PC advances this clock by its cost, and waiting
// operations advance it until their condition holds, so a run is a pure
// function of its inputs and the emulated times at which they arrive.
#pragma once

#include <compare>
#include <cstdint>

namespace pc {

struct EmulatedTime {
  std::int64_t ns = 0;

  friend constexpr auto operator<=>(EmulatedTime, EmulatedTime) = default;
  friend constexpr EmulatedTime operator+(EmulatedTime t, std::int64_t delta_ns) { return {t.ns + delta_ns}; }
  friend constexpr std::int64_t operator-(EmulatedTime a, EmulatedTime b) { return a.ns - b.ns; }
};

// Products of a time and a rate overflow 64 bits after a few hours of ns.
__extension__ typedef __int128 Int128;

inline constexpr std::int64_t kNsPerUs = 1'000;
inline constexpr std::int64_t kNsPerMs = 1'000'000;
inline constexpr std::int64_t kNsPerSecond = 1'000'000'000;

// Smallest t with floor(t * rate / 1e9) >= count: when the count-th event of a
// rate_hz clock falls due. Exact for the rates of this machine.
constexpr std::int64_t timeOfCount(std::int64_t count, std::int64_t numerator, std::int64_t denominator) {
  // event k of a clock that runs numerator/denominator events per ns
  const Int128 n = static_cast<Int128>(count) * denominator;
  return static_cast<std::int64_t>((n + numerator - 1) / numerator);
}

// floor(t * numerator / denominator)
constexpr std::int64_t countAtTime(std::int64_t time_ns, std::int64_t numerator, std::int64_t denominator) {
  return static_cast<std::int64_t>(static_cast<Int128>(time_ns) * numerator / denominator);
}

}  // namespace pc
