// Small valid tune sources for the compiler tests, with known line numbers.
#pragma once

#include <string>
#include <vector>

namespace tune_test {

// Lines 1..27: instruments 00..08, three lines each; line 28: "order 00";
// then patterns 00..0E, each a header line and 64 empty rows, pattern p's
// header on line 29 + 65p. 1003 lines.
std::vector<std::string> validSourceLines();

// Row `row` with every cell "--- ..", written "RR | --- .. | ... |": the note
// of channel c (0..8) starts at column 6 + 9c, its effect at column 10 + 9c.
std::string emptyRow(int row);

// The row with one cell replaced.
std::string rowWithCell(int row, int channel, const std::string& note, const std::string& effect);

std::string joinLines(const std::vector<std::string>& lines);

inline constexpr int kOrderLine = 28;
inline constexpr int patternHeaderLine(int pattern) { return 29 + 65 * pattern; }
inline constexpr int rowLine(int pattern, int row) { return patternHeaderLine(pattern) + 1 + row; }

}  // namespace tune_test
