/*
 * Builds a valid tune source as a list of lines, so that a test can swap a line by its number
 * before joinLines makes the text to compile. Rows have a fixed width, which lets cells be
 * replaced by offset.
 */
#include "tune_test_sources.h"

#include <cstdio>

namespace tune_test {
namespace {

std::string hex2(int value) {
  // Room for two digits and the closing zero, so values must stay within 00..FF.
  char text[3];
  std::snprintf(text, sizeof text, "%02X", static_cast<unsigned>(value));
  return text;
}

}  // namespace

std::vector<std::string> validSourceLines() {
  std::vector<std::string> lines;
  for (int i = 0; i < 9; ++i) {
    lines.push_back("instrument " + hex2(i) + " plain feedback=0 connection=fm");
    lines.push_back("  carrier mult=1 level=0 attack=15 decay=0 sustain=0 release=0");
    lines.push_back("  modulator mult=1 level=63 attack=15 decay=0 sustain=0 release=0");
  }
  lines.push_back("order 00");
  for (int p = 0; p < 15; ++p) {
    lines.push_back("pattern " + hex2(p));
    for (int r = 0; r < 64; ++r) lines.push_back(emptyRow(r));
  }
  return lines;
}

std::string emptyRow(int row) {
  std::string text = hex2(row) + " |";
  for (int c = 0; c < 9; ++c) text += " --- .. |";
  return text;
}

std::string rowWithCell(int row, int channel, const std::string& note, const std::string& effect) {
  std::string text = emptyRow(row);
  // Channel 2 gives offset 23, which is column 24.
  const std::size_t noteAt = static_cast<std::size_t>(5 + 9 * channel);
  text.replace(noteAt, 3, note);
  text.replace(noteAt + note.size() + 1, 2, effect);
  return text;
}

std::string joinLines(const std::vector<std::string>& lines) {
  std::string text;
  // The last line ends with a newline too.
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

}  // namespace tune_test
