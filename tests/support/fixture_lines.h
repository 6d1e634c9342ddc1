// Article fixtures as a list of lines, each with its own line end, so that a
// test case can break one line's text or its end alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace testing_support {

using FixtureLines = std::vector<std::string>;

// `count` lines "  line N" with CR LF; every line starts with blanks, as the
// house rules ask (the scroll markers sit in column 1).
inline FixtureLines validLines(int count) {
  FixtureLines lines;
  for (int n = 1; n <= count; ++n) lines.push_back("  line " + std::to_string(n) + "\r\n");
  return lines;
}

inline std::vector<std::uint8_t> joined(const FixtureLines& lines) {
  std::vector<std::uint8_t> bytes;
  for (const std::string& text : lines) bytes.insert(bytes.end(), text.begin(), text.end());
  return bytes;
}

// Line n, counted from 1.
inline std::string& lineAt(FixtureLines& lines, int n) { return lines[static_cast<std::size_t>(n - 1)]; }

}  // namespace testing_support
