// The music player as the viewer uses it: the HSC core of hsc_player.h
// bound to the machine's AdLib card (ports 388h/389h) and its user timer
// tick (INT 1Ch, 18.2 ticks a second, held back while interrupts are off).
//
// Order of use: playerStartUp, startModule, playLoadedModule, then
// getPlayerStatus on every pass of the main loop, fadeOutMusic, stopMusic,
// freeLoadedModule. The status record's layout is in player_status.h.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "music/hsc_player.h"
#include "music/player_status.h"
#include "pc/machine.h"

namespace music {

// The version line's text, after "- ".
inline constexpr std::string_view kPlayerVersion = "HSC-Tracker player 1.0 for AdLib, 18.2 Hz";

// Writes a text through the console (the console's writeText).
using ConsoleWriter = std::function<void(std::string_view)>;

struct MusicPlayer {
  pc::Machine* machine = nullptr;
  HscPlayerState core;
  bool hooked = false;                 // the user tick hook is ours
  pc::Machine::TickHook previousHook;  // the handler startModule replaced, given back by stopMusic
  // Counts the calls that may have changed the status record (each tick of
  // the hook, each start, fade and stop), so that a caller can keep its copy
  // until the count moves.
  std::uint64_t statusChanges = 0;
};

// The player's start-up: binds it to the machine, stopped; when the last
// command-line argument is exactly "/#", writes "- " + kPlayerVersion + CR LF.
void playerStartUp(MusicPlayer& player, pc::Machine& machine, std::span<const std::string> args,
                   const ConsoleWriter& writeText);

// Stops any module playing, resets the chip (every register to 0 through the
// ports), hooks the user timer tick and starts at the first order position;
// the first row plays on the next tick. The module is read in place for as
// long as it plays. Bytes that are no module leave the player stopped.
void startModule(MusicPlayer& player, std::span<const std::uint8_t> module);

// Would play a module loaded from a file. The viewer's tune is program data,
// already playing since startModule; no module is ever loaded from disk, so
// there is nothing to do.
void playLoadedModule(MusicPlayer& player);

// A copy of the status record (player_status.h).
PlayerStatus getPlayerStatus(const MusicPlayer& player);
PlayerStatus playerStatusOf(const HscPlayerState& core);

// Starts the fade to silence over 63 ticks and returns at once.
void fadeOutMusic(MusicPlayer& player);

// Gives the user tick hook back to the handler startModule found there,
// keys every channel off with its levels down and its release fastest, and
// marks the player stopped. Safe at any time, twice, or before any start:
// this is also what the program's entry calls on an abnormal end (article-file error,
// Ctrl-Break, window closed) so that no note is left hanging.
void stopMusic(MusicPlayer& player);

// Would release a module loaded from a file; none ever is (see
// playLoadedModule), and the viewer's tune is program data.
void freeLoadedModule(MusicPlayer& player);

}  // namespace music
