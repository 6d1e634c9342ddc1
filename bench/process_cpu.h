// The CPU time the whole process has used so far, every thread, in seconds:
// what the benchmarks charge a piece of work.
#pragma once

#include <ctime>

inline double processCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}
