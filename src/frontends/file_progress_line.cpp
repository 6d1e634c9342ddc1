#include "frontends/file_progress_line.h"

#include <cstdio>

namespace frontends {

std::string fileProgressLine(const std::optional<pc::FileProgress>& progress) {
  if (!progress || progress->read_ns < kProgressShownAfterNs) return {};
  constexpr unsigned long long kKiB = 1024;
  constexpr unsigned long long kMiB = 1024 * kKiB;
  const unsigned long long size = progress->size;
  const unsigned long long percent = size == 0 ? 100 : progress->position * 100 / size;
  // One whole-number format, the size rounded to a tenth of a MiB: the
  // page's program carries no floating-point formatting for this line.
  const unsigned long long tenths = (size * 10 + kMiB / 2) / kMiB;
  char line[160];
  if (size >= kMiB) {
    std::snprintf(line, sizeof line, "reading %.100s: %llu %% of %llu.%llu MiB", progress->name.c_str(), percent,
                  tenths / 10, tenths % 10);
  } else {
    std::snprintf(line, sizeof line, "reading %.100s: %llu %% of %llu KiB", progress->name.c_str(), percent,
                  size / kKiB);
  }
  return line;
}

}  // namespace frontends
