#include "frontends/real_time_pacer.h"

#include <ctime>

namespace frontends {

PacingStep pacingStep(const PacingBase& base, std::int64_t host_now_ns, pc::EmulatedTime now) {
  const std::int64_t due_ns = base.host_ns + (now - base.emulated);
  if (host_now_ns - due_ns > kMaxLagNs) return {host_now_ns, true};
  return {due_ns, false};
}

std::int64_t hostMonotonicNs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * pc::kNsPerSecond + ts.tv_nsec;
}

std::optional<std::int64_t> RealTimePacer::dueHostNs(pc::EmulatedTime now) {
  const std::int64_t host_now_ns = hostMonotonicNs();
  if (!based_) {
    base_ = {host_now_ns, now};
    based_ = true;
    return std::nullopt;
  }
  const PacingStep step = pacingStep(base_, host_now_ns, now);
  if (step.rebase) {
    base_ = {host_now_ns, now};
    return std::nullopt;
  }
  if (step.sleep_until_host_ns <= host_now_ns) return std::nullopt;
  return step.sleep_until_host_ns;
}

timespec timespecOfNs(std::int64_t ns) {
  return {static_cast<time_t>(ns / pc::kNsPerSecond), static_cast<long>(ns % pc::kNsPerSecond)};
}

void sleepUntilHostNs(std::int64_t host_ns) {
  const timespec until = timespecOfNs(host_ns);
  clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr);
}

}  // namespace frontends
