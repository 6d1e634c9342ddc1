// How far each scroll key moves the text window, as pure rules over a
// section of the layout table and its top line t. With header rows h the
// window is rows h+1..25 and its bottom row shows line t + 24 - h; the keys
// keep startLine <= t <= the larger of startLine and endLine - (24 - h).
// A step count of 0 or less means the key does nothing.
#pragma once

#include "article/layout.h"

namespace viewer {

constexpr int bottomLine(const article::Section& section, int topLine) { return topLine + article::pageStep(section); }

// Page Up: a page, or what is left above the window if that is less.
constexpr int pageUpSteps(const article::Section& section, int topLine) {
  const int page = article::pageStep(section);
  return topLine - page >= section.startLine ? page : topLine - section.startLine;
}

// Page Down: a page, or what is left below the window if that is less.
constexpr int pageDownSteps(const article::Section& section, int topLine) {
  const int page = article::pageStep(section);
  return topLine + 2 * page <= section.endLine ? page : section.endLine - bottomLine(section, topLine);
}

constexpr int homeSteps(const article::Section& section, int topLine) { return topLine - section.startLine; }

constexpr int endSteps(const article::Section& section, int topLine) {
  return section.endLine - bottomLine(section, topLine);
}

}  // namespace viewer
