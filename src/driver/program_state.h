// Everything the program keeps for the run, as plain state. Start-up gives
// each field its starting value, in the order its steps set them.
#pragma once

#include <array>
#include <cstdint>

#include "article/article.h"
#include "console/console.h"
#include "music/music_player.h"
#include "pc/machine.h"
#include "screen/palette.h"
#include "screen/raster.h"
#include "viewer/viewer.h"

namespace driver {

struct Program {
  pc::Machine* machine = nullptr;
  console::Console console;
  music::MusicPlayer player;
  article::Article article;
  screen::Palette savedPalette{};
  screen::RasterState raster;
  viewer::Viewer viewer;
  // The player's status as last copied, its music level, and the player's
  // count of changes when it was copied.
  music::PlayerStatus playerStatus{};
  std::int16_t musicLevel = 0;
  std::uint64_t playerStatusChanges = 0;
  std::uint8_t lastKey = 0;
};

// The title animation: four phases, 194 steps, each ending with one
// indexStep of the article file.
void runIntro(Program& program);

// The closing sequence after Esc; ends the program with status 0.
[[noreturn]] void runExit(Program& program);

}  // namespace driver
