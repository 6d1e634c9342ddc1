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
#include <ctime>
#include <optional>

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
  // The host time at which real time catches up with `now`: the front end
  // waits until then, or less when host input arrives, so that a key is
  // taken at once and its frame is emulated up to a frame ahead of real
  // time (the next wait is the longer for it). Nothing when `now` is already
  // due or the pacer has just taken a new base.
  std::optional<std::int64_t> dueHostNs(pc::EmulatedTime now);
  // Forget the base: the next hold starts afresh from the present.
  void rebase() { based_ = false; }

 private:
  PacingBase base_;
  bool based_ = false;
};

// The host's monotonic clock in nanoseconds.
std::int64_t hostMonotonicNs();
// `ns` nanoseconds (of the host clock, or a span of time) as a timespec.
timespec timespecOfNs(std::int64_t ns);
// Sleeps until the monotonic clock reads `host_ns`; a signal (a resize, a
// request to end) cuts the sleep short, and the next sync point sleeps the
// rest.
void sleepUntilHostNs(std::int64_t host_ns);

}  // namespace frontends
