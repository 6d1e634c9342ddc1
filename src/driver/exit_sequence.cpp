// The exit: the article is closed, music and screen fade out, the exit
// picture fades in, holds, and slides down off the screen; the music stops,
// the text mode comes back with the normal cursor, and the end picture stays
// on the screen for the prompt. It reads no keys and writes no text, so
// nothing cuts it short; its fixed delays add up to about 6.6 seconds.
#include <cstdint>

#include "article/layout.h"
#include "driver/program_state.h"
#include "screen/screen_buffer.h"

namespace driver {

namespace {

constexpr int kFadeStepMs = 30;
constexpr int kHoldMs = 2100;
constexpr int kSlideSteps = 25;
constexpr int kSlideStepMs = 25;
constexpr int kEndPicture = 9;
constexpr std::uint8_t kUnderlineStart = 6;
constexpr std::uint8_t kUnderlineEnd = 7;

void fadePalette(Program& program, bool up) {
  for (int step = 0; step <= 63; ++step) {
    const int level = up ? step : 63 - step;
    screen::setPaletteLevel(*program.machine, program.savedPalette, static_cast<std::uint8_t>(level));
    console::delayMs(program.console, kFadeStepMs);
  }
}

}  // namespace

void runExit(Program& program) {
  pc::Machine& machine = *program.machine;
  article::closeArticle(program.article);
  screen::savePalette(machine, program.savedPalette);
  // The player fades the tune out by itself from its tick, over about 3.5 s,
  // while the screen fades.
  music::fadeOutMusic(program.player);
  fadePalette(program, false);
  screen::showPicture(machine, article::kSectionTable.exitPicture);
  fadePalette(program, true);
  console::delayMs(program.console, kHoldMs);
  // Rows 2..25 take what rows 1..24 held: the blank top row of the exit
  // picture spreads down one more row each step.
  for (int step = 0; step < kSlideSteps; ++step) {
    screen::copyCells(machine, screen::kScreenBuffer, 0, screen::kColumns, (screen::kRows - 1) * screen::kColumns);
    console::delayMs(program.console, kSlideStepMs);
  }
  music::stopMusic(program.player);
  music::freeLoadedModule(program.player);
  console::setTextMode(program.console);
  console::setCursorShape(program.console, kUnderlineStart, kUnderlineEnd);
  screen::showPicture(machine, kEndPicture);
  console::setCursor(program.console, 1, 21);
  machine.terminate(0);
}

}  // namespace driver
