// The music player's status record: the one copy of its layout, and the rule
// the raster bar reads its level by.
//
// The record, 40 bytes (multi-byte values little-endian):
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
#include <cstddef>
#include <cstdint>

#include "music/hsc_player.h"

namespace music {

inline constexpr int kPlayerStatusSize = 40;
inline constexpr int kChannelTriggersOffset = 27;
using PlayerStatus = std::array<std::uint8_t, kPlayerStatusSize>;

// The raster bar's level: the sum of the nine ChannelTriggers divided by 36,
// so 0, 7, 14, .., 63 for 0..9 channels struck.
inline constexpr int kMusicLevelDivisor = 36;
inline constexpr std::int16_t kTopMusicLevel = kChannelCount * kChannelTriggered / kMusicLevelDivisor;
static_assert(kTopMusicLevel == 63);

constexpr std::int16_t musicLevel(const PlayerStatus& status) {
  int sum = 0;
  for (int channel = 0; channel < kChannelCount; ++channel) {
    sum += status[static_cast<std::size_t>(kChannelTriggersOffset + channel)];
  }
  return static_cast<std::int16_t>(sum / kMusicLevelDivisor);
}

}  // namespace music
