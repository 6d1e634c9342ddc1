// The music-driven raster bar and the typed-word triggers.
//
// The raster bar is drawn behind the screen's content by rewriting colour
// register 0 (attribute colour 0, the background of every stored picture
// cell) in the horizontal blanking interval of each of its scanlines. Its
// middle line sweeps up and down the screen along SineTable, one entry per
// frame drawn; its height and brightness follow how many of the nine FM
// channels struck a note on the music player's latest tick: its level,
// 0..63, is music::musicLevel of the player's status record.
//
// The KeyWordBuffer holds the last five ordinary keys typed other than Space,
// upper-cased by the caller: while it reads "QUILT" the main loop draws a
// frame of the bar on every pass; when it becomes "FABLE" a reply is written
// down the screen edges.
#pragma once

#include <array>
#include <cstdint>

#include "console/console.h"
#include "pc/machine.h"
#include "screen/palette.h"

namespace screen {

inline constexpr int kSineTableSize = 128;
// Entries are numbers of scanlines, 0..159.
using SineTable = std::array<std::uint16_t, kSineTableSize>;

inline constexpr int kKeyWordLength = 5;
// Oldest key first.
using KeyWordBuffer = std::array<std::uint8_t, kKeyWordLength>;
inline constexpr KeyWordBuffer kStartingKeyWords = {'i', 'r', 'o', 'c', 'k'};
inline constexpr KeyWordBuffer kRasterWord = {'Q', 'U', 'I', 'L', 'T'};
inline constexpr KeyWordBuffer kReplyWord = {'F', 'A', 'B', 'L', 'E'};

struct RasterState {
  SineTable sineTable{};
  std::uint8_t rasterPhase = 0;  // a frame uses entry rasterPhase AND 127; wraps 255 -> 0
  std::uint8_t rasterChannel = kRasterRed;
  KeyWordBuffer keyWordBuffer = kStartingKeyWords;
};

// Fills the SineTable, counting rasterPhase from 0 to 127 and leaving it
// there, so the first frame drawn uses entry 127.
void buildSineTable(RasterState& raster);

// True while the KeyWordBuffer reads "QUILT".
bool rasterWordTyped(const RasterState& raster);

// One frame of the bar, with interrupts disabled throughout: waits for the
// end of the next vertical retrace, counts SineTable[rasterPhase AND 127] +
// (63 - level) + 1 scanlines, then colours 2 * (level + 1) scanlines with
// intensities 0, 1, .., level, level, .., 0, and leaves register 0 black.
void drawRasterFrame(pc::Machine& machine, RasterState& raster, std::int16_t level);

// Space: red -> green -> blue -> red.
void cycleRasterChannel(RasterState& raster);

// Shifts the upper-cased code `c` into the KeyWordBuffer and writes the edge
// reply when the buffer then reads "FABLE".
void pushTypedKey(RasterState& raster, console::Console& console, std::uint8_t c);

// "You" down column 1 and "rang?" down column 80 from row 1, one character at
// a time through the console in its current text attribute.
void writeEdgeReply(console::Console& console);

}  // namespace screen
