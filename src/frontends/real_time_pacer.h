// Holding emulated time to real time, for the interactive front ends.
//
// At each sync point the machine's clock says how much emulated time has
// passed; a hold sleeps until the host clock has moved on as far since the
// pacer's base. A front end whose frame left the screen as it was may go on
// without a hold wherever the frame it emulates next then ends at most
// kMaxLeadNs (two frames) ahead of real time: it then sleeps at every other
// sync point, each sleep two frames long. Host input (a key, a window
// event, a signal) ends a hold at once, so that a key is taken at the next
// poll rather than at the end of the frame being slept through, and shows
// within the frame it is taken in; but the machine never runs more than
// kMaxInputLeadNs (three frames) ahead of real time: where going on at once
// would take it further, the hold sleeps until it may go on, the input
// gathered meanwhile and taken then. So however fast input comes, the next
// hold never has more than three frames to sleep off, and what moves on
// screen after a burst of input (a fade, a slide) runs at its own pace.
// Ahead of real time, the picture is ahead of the sound by as much (the
// samples wait in the sound ring, which plays them at the device's pace):
// after a key, for the frames until a hold has brought the machine back to
// real time, at most three frames (43 ms) more than the sound's usual lag.
// When the host has fallen far behind (a stall, a suspended process, a long
// wait for the terminal to grow) the pacer takes the present as its new
// base rather than racing to catch up.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <utility>

#include "pc/emulated_time.h"
#include "pc/vga_timing.h"

namespace frontends {

// One display frame of the machine's VGA, 14.27 ms.
inline constexpr std::int64_t kFrameNs = pc::frameStartTime(1).ns;
// The furthest emulated time runs ahead of real time at a sync point when
// frames that left the screen as it was go on without a hold.
inline constexpr std::int64_t kMaxLeadNs = 2 * kFrameNs;
// The furthest it runs ahead when input ends a hold at once.
inline constexpr std::int64_t kMaxInputLeadNs = 3 * kFrameNs;
// Behind by more than this (seven frames), the pacer re-bases.
inline constexpr std::int64_t kMaxLagNs = 100 * pc::kNsPerMs;

// The host time and emulated time that were the same moment.
struct PacingBase {
  std::int64_t host_ns = 0;
  pc::EmulatedTime emulated{};
};

// The pacing at one sync point, as a pure function of the two clocks.
struct PacingStep {
  // When real time catches up with the machine's emulated time.
  std::int64_t due_ns;
  // From when the machine may go on before it is due: the frame it emulates
  // next then ends at most kMaxLeadNs ahead of real time.
  std::int64_t go_on_ns;
  // The host is far behind: the present becomes the base (due at once).
  bool rebase;
  friend bool operator==(const PacingStep&, const PacingStep&) = default;
};
PacingStep pacingStep(const PacingBase& base, std::int64_t host_now_ns, pc::EmulatedTime now);
// Whether the machine may go on to its next frame at host time
// `host_now_ns`, input or not: a front end whose frame left the screen as it
// was may skip the hold there.
constexpr bool mayGoOn(const PacingStep& step, std::int64_t host_now_ns) { return host_now_ns >= step.go_on_ns; }
// From when input may end the hold at once: the frame emulated next then
// ends at most kMaxInputLeadNs ahead of real time.
constexpr std::int64_t inputGoOnNs(const PacingStep& step) { return step.go_on_ns - (kMaxInputLeadNs - kMaxLeadNs); }

// What a hold does next at host time `host_now_ns`; `input_came` says
// whether host input (or a signal) has come since the hold began.
struct HoldAction {
  enum class Kind {
    goOn,          // the hold is over
    waitForInput,  // until `until_ns` or until input comes, whichever is first
    sleep,         // until `until_ns`, input left waiting for the next poll
  };
  Kind kind;
  std::int64_t until_ns = 0;
  friend bool operator==(const HoldAction&, const HoldAction&) = default;
};
HoldAction holdAction(const PacingStep& step, std::int64_t host_now_ns, bool input_came);

class RealTimePacer {
 public:
  // The pacing for the machine at `now`, taking the present as the base the
  // first time, after rebase() and when the host has fallen far behind.
  PacingStep step(pc::EmulatedTime now);
  // Holds at a sync point as `step` says, by holdAction(): a front end's
  // `wait_for_input(until_ns)` waits until then or until input or a signal
  // comes, and says whether one came.
  template <typename WaitForInput>
  static void hold(const PacingStep& step, WaitForInput&& wait_for_input);
  // Forget the base: the next step starts afresh from the present.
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
// request to end) cuts the sleep short.
void sleepUntilHostNs(std::int64_t host_ns);

// How often a front end serves its host while the machine runs unseen
// (pc::FrontEnd::serveHost): often enough that a closed window or an ending
// signal ends the run at once as the reader sees it, and a browser gets its
// turn well within the 50 ms that makes a task long; seldom enough that the
// run loses nothing to it.
inline constexpr std::int64_t kHostTurnNs = 20 * pc::kNsPerMs;

// A line said to the reader where the reader looks (the window's title, the
// terminal's row below the screen) for a few seconds of host time: long
// enough to be read once, short enough not to stand over the reading.
class ReaderNote {
 public:
  static constexpr std::int64_t kShownNs = 8 * pc::kNsPerSecond;
  void show(std::string text, std::int64_t host_now_ns) {
    text_ = std::move(text);
    until_ns_ = host_now_ns + kShownNs;
  }
  // The note while it is shown, else empty.
  std::string_view at(std::int64_t host_now_ns) const {
    return host_now_ns < until_ns_ ? std::string_view(text_) : std::string_view();
  }

 private:
  std::string text_;
  std::int64_t until_ns_ = 0;
};

// The host's turns while the machine runs unseen: one falls due each
// `interval_ns` of host time, the first at once.
class HostTurns {
 public:
  explicit HostTurns(std::int64_t interval_ns) : interval_ns_(interval_ns) {}
  // Whether a turn is due; it is then taken.
  bool due() {
    const std::int64_t now_ns = hostMonotonicNs();
    if (taken_ && now_ns - last_ns_ < interval_ns_) return false;
    taken_ = true;
    last_ns_ = now_ns;
    return true;
  }

 private:
  std::int64_t interval_ns_;
  std::int64_t last_ns_ = 0;
  bool taken_ = false;
};

template <typename WaitForInput>
void RealTimePacer::hold(const PacingStep& step, WaitForInput&& wait_for_input) {
  bool input_came = false;
  for (;;) {
    const HoldAction action = holdAction(step, hostMonotonicNs(), input_came);
    switch (action.kind) {
      case HoldAction::Kind::goOn: return;
      case HoldAction::Kind::waitForInput: input_came = wait_for_input(action.until_ns); break;
      case HoldAction::Kind::sleep: sleepUntilHostNs(action.until_ns); break;
    }
  }
}

}  // namespace frontends
