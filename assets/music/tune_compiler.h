// The tune compiler: reads the readable tune source (README.md in this folder
// describes it) and lays it out as the HSC-Tracker module the player reads.
//
// Module layout, byte offsets:
//   0     .. 1535   128 instruments of 12 bytes (unused ones all zero)
//   1536  .. 1586   the order list: pattern numbers, the end marker FFh, FFh fill
//   1587  .. 18866  15 patterns of 64 rows x 9 channels x (note byte, effect byte)
//   18867 .. 18876  10 zero bytes that belong to no pattern
#pragma once

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "music/hsc_player.h"
#include "music/music_module.h"

namespace tune {

// The module format's own sizes are the player's (music/hsc_player.h).
inline constexpr int kInstrumentCount = music::kInstrumentCount;
inline constexpr int kInstrumentBytes = music::kInstrumentSize;
inline constexpr int kOrderListOffset = static_cast<int>(music::kOrderListOffset);  // 1536
inline constexpr int kOrderListBytes = music::kOrderListSize;
// The end marker takes the place after the last order entry, so 50 entries fit.
inline constexpr int kMaxOrderEntries = kOrderListBytes - 1;
inline constexpr int kPatternOffset = static_cast<int>(music::kPatternsOffset);  // 1587
inline constexpr int kPatternCount = 15;
inline constexpr int kRowsPerPattern = music::kRowsPerPattern;
inline constexpr int kChannelCount = music::kChannelCount;
inline constexpr int kCellBytes = 2;
inline constexpr int kRowBytes = kChannelCount * kCellBytes;       // 18
inline constexpr int kPatternBytes = kRowsPerPattern * kRowBytes;  // 1152
static_assert(kPatternBytes == static_cast<int>(music::kPatternSize));
inline constexpr int kTrailingZeroBytes = 10;
static_assert(kPatternOffset + kPatternCount * kPatternBytes + kTrailingZeroBytes == music::kMusicModuleSize);

// Order list: an entry B2h..FFh ends the list, and the player restarts at
// position 0, which is how the tune loops.
inline constexpr std::uint8_t kOrderEnd = music::kOrderEnd;

// Note bytes: n = 12 * octave + semitone + 1 for octaves 0..7; 7Fh is a pause
// (key off); a note byte with bit 7 set loads the instrument its effect byte
// names instead of playing.
inline constexpr std::uint8_t kNoteNone = 0x00;
inline constexpr std::uint8_t kNotePause = 0x7F;
inline constexpr std::uint8_t kNoteLoadInstrument = 0x80;

using ModuleBytes = std::array<std::uint8_t, music::kMusicModuleSize>;

// A fault in the source, with its place: what() reads "file:line:column: message".
class SourceError : public std::runtime_error {
 public:
  SourceError(const std::string& file, int line, int column, const std::string& message);

  int line() const { return line_; }
  int column() const { return column_; }
  const std::string& message() const { return message_; }

 private:
  int line_;
  int column_;
  std::string message_;
};

// Compiles a whole tune source; fileName only labels errors. Throws SourceError.
ModuleBytes compileTune(std::string_view source, const std::string& fileName);

// The C++ definition of music::kMusicModule holding the module's bytes.
std::string moduleDefinitionCpp(const ModuleBytes& module, std::string_view sourceName);

}  // namespace tune
