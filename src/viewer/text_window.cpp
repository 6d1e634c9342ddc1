#include <algorithm>
#include <string_view>

#include "screen/palette.h"
#include "screen/screen_buffer.h"
#include "viewer/scroll_steps.h"
#include "viewer/viewer.h"

namespace viewer {

namespace {

constexpr int kLastRow = screen::kRows;
constexpr std::uint8_t kUpMarker = 24;    // an up arrow in code page 437
constexpr std::uint8_t kDownMarker = 25;  // a down arrow
constexpr std::uint8_t kBlank = ' ';

article::Section currentSection(const Viewer& viewer) {
  return article::kSectionTable.section(viewer.state.currentSection);
}

std::int16_t& topLine(Viewer& viewer) {
  return viewer.state.topLine[static_cast<std::size_t>(viewer.state.currentSection)];
}

// The line as drawPage writes it: cut to 79 characters, a trailing CR kept
// (it only returns the cursor to column 1).
std::string_view cutToWindow(const article::ArticleLine& line) { return article::shownColumnsOf(line.view()); }

// The row a scroll step writes: exactly 79 characters, the line cut, or
// without its CR and padded with blanks, so that it covers columns 1..79 of
// the row it lands on, which still holds the line just copied away from it.
struct RowText {
  std::array<char, article::kShownColumns> characters;
  std::string_view view() const { return {characters.data(), characters.size()}; }
};

RowText scrollRowText(const article::ArticleLine& line) {
  std::string_view text = line.view();
  if (text.size() <= article::kShownColumns && !text.empty() && text.back() == article::kCarriageReturn) {
    text.remove_suffix(1);
  }
  text = article::shownColumnsOf(text);
  RowText row;
  row.characters.fill(static_cast<char>(kBlank));
  std::copy(text.begin(), text.end(), row.characters.begin());
  return row;
}

void writeScrolledLine(Viewer& viewer, int line, int row) {
  const article::ArticleLine text = article::readArticleLine(*viewer.article, static_cast<std::int16_t>(line));
  console::setCursor(*viewer.console, 1, row);
  console::setTextColour(*viewer.console, screen::kTextAttributeColour);
  console::writeText(*viewer.console, scrollRowText(text).view());
}

void stepUp(Viewer& viewer) {
  --topLine(viewer);
  scrollUpOne(viewer);
  if (viewer.watcher) viewer.watcher->lineScrolledIn(topLine(viewer));
}

void stepDown(Viewer& viewer) {
  ++topLine(viewer);
  scrollDownOne(viewer);
  if (viewer.watcher) viewer.watcher->lineScrolledIn(bottomLine(currentSection(viewer), topLine(viewer)));
}

// After each step of Home and End: a waiting key ends the run, and it and
// every key behind it are read and dropped.
bool keyStopsRun(Viewer& viewer) {
  if (!console::keyWaiting(*viewer.console)) return false;
  while (console::keyWaiting(*viewer.console)) console::readKey(*viewer.console);
  return true;
}

}  // namespace

void drawPage(Viewer& viewer) {
  const article::Section section = currentSection(viewer);
  const int top = topLine(viewer);
  const int rows =
      bottomLine(section, top) <= section.endLine ? article::windowRows(section) : section.endLine - top + 1;
  for (int i = 1; i <= rows; ++i) {
    const article::ArticleLine line = article::readArticleLine(*viewer.article, static_cast<std::int16_t>(top + i - 1));
    console::setCursor(*viewer.console, 1, section.headerRows + i);
    console::writeText(*viewer.console, cutToWindow(line));
  }
  drawMarkers(viewer);
}

void scrollUpOne(Viewer& viewer) {
  const article::Section section = currentSection(viewer);
  eraseMarkers(viewer);
  // Rows h+1..24 down to rows h+2..25.
  screen::copyCells(*viewer.machine, screen::kScreenBuffer, screen::Picture::cellAt(section.headerRows + 1, 1),
                    screen::Picture::cellAt(section.headerRows + 2, 1), article::pageStep(section) * screen::kColumns);
  writeScrolledLine(viewer, topLine(viewer), section.headerRows + 1);
  drawMarkers(viewer);
}

void scrollDownOne(Viewer& viewer) {
  const article::Section section = currentSection(viewer);
  eraseMarkers(viewer);
  // Rows h+2..25 up to rows h+1..24.
  screen::copyCells(*viewer.machine, screen::kScreenBuffer, screen::Picture::cellAt(section.headerRows + 2, 1),
                    screen::Picture::cellAt(section.headerRows + 1, 1), article::pageStep(section) * screen::kColumns);
  writeScrolledLine(viewer, bottomLine(section, topLine(viewer)), kLastRow);
  drawMarkers(viewer);
}

void drawMarkers(Viewer& viewer) {
  const article::Section section = currentSection(viewer);
  const int top = topLine(viewer);
  if (top > section.startLine) {
    console::setCursor(*viewer.console, 1, section.headerRows + 1);
    console::writeChar(*viewer.console, kUpMarker);
  }
  if (bottomLine(section, top) < section.endLine) {
    console::setCursor(*viewer.console, 1, kLastRow);
    console::writeChar(*viewer.console, kDownMarker);
  }
}

void eraseMarkers(Viewer& viewer) {
  const article::Section section = currentSection(viewer);
  console::setCursor(*viewer.console, 1, section.headerRows + 1);
  console::writeChar(*viewer.console, kBlank);
  console::setCursor(*viewer.console, 1, kLastRow);
  console::writeChar(*viewer.console, kBlank);
}

void onUp(Viewer& viewer) {
  if (topLine(viewer) > currentSection(viewer).startLine) stepUp(viewer);
}

void onDown(Viewer& viewer) {
  const article::Section section = currentSection(viewer);
  if (bottomLine(section, topLine(viewer)) < section.endLine) stepDown(viewer);
}

void onPageUp(Viewer& viewer) {
  const int steps = pageUpSteps(currentSection(viewer), topLine(viewer));
  for (int i = 0; i < steps; ++i) stepUp(viewer);
}

void onPageDown(Viewer& viewer) {
  const int steps = pageDownSteps(currentSection(viewer), topLine(viewer));
  for (int i = 0; i < steps; ++i) stepDown(viewer);
}

void onHome(Viewer& viewer) {
  const int steps = homeSteps(currentSection(viewer), topLine(viewer));
  for (int i = 0; i < steps; ++i) {
    stepUp(viewer);
    if (keyStopsRun(viewer)) return;
  }
}

void onEnd(Viewer& viewer) {
  const int steps = endSteps(currentSection(viewer), topLine(viewer));
  for (int i = 0; i < steps; ++i) {
    stepDown(viewer);
    if (keyStopsRun(viewer)) return;
  }
}

}  // namespace viewer
