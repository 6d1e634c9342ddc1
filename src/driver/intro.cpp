// The intro: the title picture drops onto the screen row by row, the two
// halves of the title row slide in from the screen edges and meet on row 20,
// the issue label and date glow up to red, and the whole screen fades to
// black. Nothing but the article's indexing paces it: each step ends with one
// indexStep. So that the animation is seen at its designed pace where reading
// the file is fast, each step also lasts until at least the next display
// frame has begun, and so is shown in at least one frame.
#include <cstdint>

#include "driver/program_state.h"
#include "screen/palette.h"
#include "screen/picture.h"
#include "screen/screen_buffer.h"

namespace driver {

namespace {

constexpr int kIntroPicture = 10;
constexpr int kTitleRowScreenRow = 20;

class IntroStep {
 public:
  explicit IntroStep(Program& program) : program_(program), started_(program.machine->now()) {}
  // The step's indexStep, then the rest of the display frame it began in.
  void end() {
    article::indexStep(program_.article);
    pc::Machine& machine = *program_.machine;
    const pc::EmulatedTime next_frame = pc::frameStartTime(pc::beamAt(started_).frame + 1);
    if (machine.now() < next_frame) machine.wait(next_frame - machine.now());
  }

 private:
  Program& program_;
  pc::EmulatedTime started_;
};

}  // namespace

void runIntro(Program& program) {
  pc::Machine& machine = *program.machine;
  const screen::Picture& title = screen::kPictureBank[kIntroPicture];
  constexpr int kRow = screen::kColumns;
  constexpr int kHalfRow = screen::kColumns / 2;

  // Phase 1: rows 1-24 move down one row and row n of the picture enters at
  // row 1, for n = 25 down to 1.
  for (int n = screen::kRows; n >= 1; --n) {
    IntroStep step(program);
    screen::copyCells(machine, screen::kScreenBuffer, 0, kRow, (screen::kRows - 1) * kRow);
    screen::copyCells(machine, screen::cellsOf(title), (n - 1) * kRow, 0, kRow);
    step.end();
  }

  // Phase 2: the halves of the title row converge on row 20, k = 40 down to 0.
  const int target_row = (kTitleRowScreenRow - 1) * kRow;
  for (int k = kHalfRow; k >= 0; --k) {
    IntroStep step(program);
    screen::copyCells(machine, screen::cellsOf(screen::kTitleRow), k, target_row, kHalfRow - k);
    screen::copyCells(machine, screen::cellsOf(screen::kTitleRow), kHalfRow, target_row + kHalfRow + k, kHalfRow - k);
    step.end();
  }

  console::setTextColour(program.console, screen::kTextAttributeColour);
  console::setCursor(program.console, 34, 22);
  console::writeText(program.console, "- ZUV Issue #5 -");
  console::setCursor(program.console, 34, 23);
  console::writeText(program.console, "August 29th,1995");

  // Phase 3: the label glows from black to full red.
  for (int i = 0; i <= 63; ++i) {
    IntroStep step(program);
    screen::setDacColour(machine, screen::kTextColour, static_cast<std::uint8_t>(i), 0, 0);
    step.end();
  }

  screen::savePalette(machine, program.savedPalette);

  // Phase 4: the whole screen fades to black.
  for (int level = 63; level >= 0; --level) {
    IntroStep step(program);
    screen::setPaletteLevel(machine, program.savedPalette, static_cast<std::uint8_t>(level));
    step.end();
  }
}

}  // namespace driver
