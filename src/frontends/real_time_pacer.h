// Holding emulated time to real time, for the interactive front ends.
//
// At each sync point the machine's clock says how much emulated time has
// passed; the pacer sleeps until the host clock has moved on as far since
// its base, so emulated time never runs ahead of real time by more than the
// frame that is about to be scanned. When the host has fallen far behind (a
// stall, a suspended process, a long wait for the terminal to grow) the
// pacer takes the present as its new base rather than racing to catch up.
#pragma once

#include <cstdint>

#include "pc/emulated_time.h"

namespace frontends {

// The decision at one sync point, as a pure function of the two clocks.
struct PacingBase {
  std::int64_t host_ns = 0;
  pc::EmulatedTime emulated{};
};

// Behind by more than this (seven frames), the pacer re-bases.
inline constexpr std::int64_t kMaxLagNs = 100 * pc::kNsPerMs;

struct PacingStep {
  std::int64_t sleep_until_host_ns;  // no sleep when not after host_now_ns
  bool rebase;
};
PacingStep pacingStep(const PacingBase& base, std::int64_t host_now_ns, pc::EmulatedTime now);

class RealTimePacer {
 public:
  // Sleeps until real time has caught up with `now`.
  void hold(pc::EmulatedTime now);
  // Forget the base: the next hold starts afresh from the present.
  void rebase() { based_ = false; }

 private:
  PacingBase base_;
  bool based_ = false;
};

// The host's monotonic clock in nanoseconds.
std::int64_t hostMonotonicNs();

}  // namespace frontends
