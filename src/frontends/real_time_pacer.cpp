#include "frontends/real_time_pacer.h"

#include <ctime>

namespace frontends {

PacingStep pacingStep(const PacingBase& base, std::int64_t host_now_ns, pc::EmulatedTime now) {
  const std::int64_t due_ns = base.host_ns + (now - base.emulated);
  if (host_now_ns - due_ns > kMaxLagNs) return {host_now_ns, host_now_ns, true};
  // Two frames of lead less the one about to run: going on is allowed one frame, about 14.27 ms,
  // before due.
  return {due_ns, due_ns + kFrameNs - kMaxLeadNs, false};
}

HoldAction holdAction(const PacingStep& step, std::int64_t host_now_ns, bool input_came) {
  if (host_now_ns >= step.due_ns) return {HoldAction::Kind::goOn};
  if (!input_came) return {HoldAction::Kind::waitForInput, step.due_ns};
  if (host_now_ns >= inputGoOnNs(step)) return {HoldAction::Kind::goOn};
  return {HoldAction::Kind::sleep, inputGoOnNs(step)};
}

std::int64_t hostMonotonicNs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * pc::kNsPerSecond + ts.tv_nsec;
}

PacingStep RealTimePacer::step(pc::EmulatedTime now) {
  const std::int64_t host_now_ns = hostMonotonicNs();
  if (based_) {
    const PacingStep step = pacingStep(base_, host_now_ns, now);
    if (!step.rebase) return step;
  }
  base_ = {host_now_ns, now};
  based_ = true;
  return {host_now_ns, host_now_ns, true};
}

timespec timespecOfNs(std::int64_t ns) {
  return {static_cast<time_t>(ns / pc::kNsPerSecond), static_cast<long>(ns % pc::kNsPerSecond)};
}

void sleepUntilHostNs(std::int64_t host_ns) {
  const timespec until = timespecOfNs(host_ns);
  // The deadline is absolute, so time spent before the call does not lengthen the sleep.
  clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr);
}

}  // namespace frontends
