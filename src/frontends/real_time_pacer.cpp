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

void sleepUntilHostNs(std::int64_t host_ns) {
  timespec until{};
  until.tv_sec = static_cast<time_t>(host_ns / pc::kNsPerSecond);
  until.tv_nsec = static_cast<long>(host_ns % pc::kNsPerSecond);
  clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr);
}

}  // namespace frontends
