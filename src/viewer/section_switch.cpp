#include "screen/palette.h"
#include "screen/screen_buffer.h"
#include "viewer/viewer.h"

namespace viewer {

namespace {

constexpr int kSlideSteps = 40;  // two columns a step
constexpr int kColumnsPerStep = 2;
constexpr int kMovedCells = screen::kColumns - kColumnsPerStep;  // 78

const screen::Picture& pictureOfCurrentSection(const Viewer& viewer) {
  const article::Section section = article::kSectionTable.section(viewer.state.currentSection);
  return screen::kPictureBank[static_cast<std::size_t>(section.pictureIndex)];
}

void tellSectionShown(const Viewer& viewer) {
  const auto section = viewer.state.currentSection;
  if (viewer.watcher) viewer.watcher->sectionShown(section, viewer.state.topLine[static_cast<std::size_t>(section)]);
}

}  // namespace

void previousSection(Viewer& viewer) {
  // Stops at 1, since entry 0 of topLine belongs to no section.
  if (viewer.state.currentSection <= 1) return;
  --viewer.state.currentSection;
  showSection(viewer, SlideDirection::fromLeft);
}

void nextSection(Viewer& viewer) {
  if (viewer.state.currentSection >= article::kSectionCount) return;
  ++viewer.state.currentSection;
  showSection(viewer, SlideDirection::fromRight);
}

void showSection(Viewer& viewer, SlideDirection direction) {
  screen::fadeTextOut(*viewer.machine);
  if (direction == SlideDirection::fromLeft) {
    slideInFromLeft(*viewer.machine, pictureOfCurrentSection(viewer));
  } else {
    slideInFromRight(*viewer.machine, pictureOfCurrentSection(viewer));
  }
  // Written while TextColour is still (1, 1, 1): the text comes up with the fade.
  drawPage(viewer);
  screen::fadeTextIn(*viewer.machine);
  tellSectionShown(viewer);
}

void showFirstSection(Viewer& viewer) {
  screen::setDacColour(*viewer.machine, screen::kTextColour, 0, 0, 0);
  slideInFromRight(*viewer.machine, pictureOfCurrentSection(viewer));
  drawPage(viewer);
  screen::fadeTextIn(*viewer.machine);
  tellSectionShown(viewer);
}

void slideStepFromRight(pc::Machine& machine, const screen::Picture& picture, int step) {
  for (int row = 1; row <= screen::kRows; ++row) {
    const int row_start = screen::Picture::cellAt(row, 1);
    // Source and target overlap by 76 cells, so copyCells must act as a move. The shift comes
    // before the edge is filled, or the new columns would be shifted along too.
    screen::copyCells(machine, screen::kScreenBuffer, row_start + kColumnsPerStep, row_start, kMovedCells);
    screen::copyCells(machine, screen::cellsOf(picture), row_start + kColumnsPerStep * step, row_start + kMovedCells,
                      kColumnsPerStep);
  }
}

void slideStepFromLeft(pc::Machine& machine, const screen::Picture& picture, int step) {
  for (int row = 1; row <= screen::kRows; ++row) {
    const int row_start = screen::Picture::cellAt(row, 1);
    screen::copyCells(machine, screen::kScreenBuffer, row_start, row_start + kColumnsPerStep, kMovedCells);
    // Step 0 takes picture columns 79 and 80, step 39 columns 1 and 2, which completes the
    // picture.
    screen::copyCells(machine, screen::cellsOf(picture), row_start + kMovedCells - kColumnsPerStep * step, row_start,
                      kColumnsPerStep);
  }
}

void slideInFromRight(pc::Machine& machine, const screen::Picture& picture) {
  for (int step = 0; step < kSlideSteps; ++step) slideStepFromRight(machine, picture, step);
}

void slideInFromLeft(pc::Machine& machine, const screen::Picture& picture) {
  for (int step = 0; step < kSlideSteps; ++step) slideStepFromLeft(machine, picture, step);
}

}  // namespace viewer
