// The article's lines as the viewer's line index finds them, for the tools
// that read the article whole (the check, the export, the reading's news):
// a line ends at each CR, and the next one starts two bytes later, the byte
// after the CR taken for its LF without looking at it (article.h,
// nextLineStart); an LF on its own ends nothing. A line as the viewer reads
// it runs from its start up to its CR.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace tools::zuv_check {

// The bytes of a shown line that the console acts on instead of showing a
// glyph: BEL beeps, BS moves the cursor back, LF moves it down.
inline constexpr std::uint8_t kBel = 7;
inline constexpr std::uint8_t kBs = 8;
inline constexpr std::uint8_t kLf = 10;

struct ArticleLines {
  std::span<const std::uint8_t> bytes;
  // Line n (from 1) starts at starts[n - 1]; a start at or past the end of
  // the file is no line.
  std::vector<std::size_t> starts;

  int lineCount() const { return static_cast<int>(starts.size()); }
  std::size_t start(int line) const { return starts[static_cast<std::size_t>(line - 1)]; }
  // The line the byte at `offset` is read with by the index scan.
  int lineOf(std::size_t offset) const {
    return static_cast<int>(std::upper_bound(starts.begin(), starts.end(), offset) - starts.begin());
  }
  // A line's bytes from its start up to, not including, its CR; empty for a
  // line past the end of the file (the viewer reads such a line as empty).
  std::string_view text(int line) const;
};

// The lines of `bytes`, which must outlive the map.
ArticleLines mapLines(std::span<const std::uint8_t> bytes);

}  // namespace tools::zuv_check
