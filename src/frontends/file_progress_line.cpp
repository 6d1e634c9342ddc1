#include "frontends/file_progress_line.h"

#include <cstdio>

namespace frontends {

std::string fileProgressLine(const std::optional<pc::FileProgress>& progress) {
  if (!progress || progress->read_ns < kProgressShownAfterNs) return {};
  constexpr std::uint64_t kKiB = 1024;
  constexpr std::uint64_t kMiB = 1024 * kKiB;
  const std::uint64_t percent = progress->size == 0 ? 100 : progress->position * 100 / progress->size;
  char size[32];
  if (progress->size >= kMiB) {
    std::snprintf(size, sizeof size, "%.1f MiB", static_cast<double>(progress->size) / kMiB);
  } else {
    std::snprintf(size, sizeof size, "%llu KiB", static_cast<unsigned long long>(progress->size / kKiB));
  }
  return "reading " + progress->name + ": " + std::to_string(percent) + " % of " + size;
}

}  // namespace frontends
