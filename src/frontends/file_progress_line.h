// What the interactive front ends show while the program reads a long file
// from its start (pc::FileProgress), as the article is read before the
// first section: the window in its title, the terminal on a line after its
// screen, the page on its status line. A read that has taken less than
// kProgressShownAfterNs of emulated time shows nothing, so that the
// bundled issue, read within the intro in 1.8 s, starts as it always did;
// a 16 MiB article, whose reading takes 11 minutes, shows its progress from
// 2 s of reading on.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "pc/emulated_time.h"
#include "pc/file_progress.h"

namespace frontends {

inline constexpr std::int64_t kProgressShownAfterNs = 2 * pc::kNsPerSecond;

// "reading ZUV-05.TXT: 37 % of 16.0 MiB" (whole per cent, rounded down; the
// size in KiB under a MiB); empty where nothing is to be shown.
std::string fileProgressLine(const std::optional<pc::FileProgress>& progress);

}  // namespace frontends
