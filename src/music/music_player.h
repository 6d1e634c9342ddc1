// The music player as the viewer uses it: the HSC core of hsc_player.h
// bound to the machine's AdLib card (ports 388h/389h) and its user timer
// tick (INT 1Ch, 18.2 ticks a second, held back while interrupts are off).
//
// Order of use: playerStartUp, startModule, playLoadedModule, then
// getPlayerStatus on every pass of the main loop, fadeOutMusic, stopMusic,
// freeLoadedModule.
//
// The status record, 40 bytes (multi-byte values little-endian):
//
//   0      play state: 0 stopped, 1 playing, 2 fading out, 3 faded to silence
//          (the tune still plays on, unheard)
//   1      order position of the row last played (0..49)
//   2      pattern of the row last played
//   3      row last played (0..63)
//   4      speed: ticks per row (1..16)
//   5      ticks until the next row
//   6      fade-out step, 0..63 (63: silent)
//   7      fade-in counter, 31 down to 0 (0: no fade-in)
//   8      six-voice (rhythm) mode: 1 on, 0 off
//   9      the rhythm register BDh as the tune last set it
//   10..11 ticks played since the start (wraps)
//   12..13 rows played since the start (wraps)
//   14..15 times the tune returned to order position 0: its loops (wraps)
//   16..24 instrument on channel 1..9
//   25     patterns in the module
//   26     channels that started a note in the row played on the latest tick
//   27..35 ChannelTriggers: byte 26 + c is 255 when channel c (1..9) started
//          a note (not a pause) in the row played on the latest tick, else 0;
//          all nine are cleared on every tick, rows or not
//   36..39 the note byte last started on channels 1..4 (1..96)
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "music/hsc_player.h"
#include "pc/machine.h"

namespace music {

inline constexpr int kPlayerStatusSize = 40;
inline constexpr int kChannelTriggersOffset = 27;
using PlayerStatus = std::array<std::uint8_t, kPlayerStatusSize>;

// The version line's text, after "- ".
inline constexpr std::string_view kPlayerVersion = "HSC-Tracker player 1.0 for AdLib, 18.2 Hz";

// Writes a text through the console (the console's writeText).
using ConsoleWriter = std::function<void(std::string_view)>;

struct MusicPlayer {
  pc::Machine* machine = nullptr;
  HscPlayerState core;
  bool hooked = false;  // the user tick hook is ours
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

// A copy of the status record (layout above).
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
