// Reading the numbered fixture article back off the screen.
#pragma once

#include <string>

#include "run_viewer.h"

namespace e2e {

// The number of the fixture line ("Line N") shown on screen row `row`, or
// -1 when the row shows none. Column 1 may hold a marker or a blank.
inline int lineOnRow(const pc::TextMemory& text, int row) {
  const std::string shown = testing_support::rowText(text, row);
  const std::size_t at = shown.find("ine ");
  if (at == std::string::npos || at > 1) return -1;
  return std::stoi(shown.substr(at + 4));
}

inline pc::TextMemory cellsFile(const std::filesystem::path& path) {
  const std::string bytes = testing_support::readFile(path);
  pc::TextMemory text{};
  for (std::size_t i = 0; i < text.size() && i < bytes.size(); ++i) text[i] = static_cast<std::uint8_t>(bytes[i]);
  return text;
}

}  // namespace e2e
