// HSC modules built by the tests, cell by cell.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "music/hsc_player.h"

namespace music_test {

using Instrument = std::array<std::uint8_t, 12>;

class ModuleBuilder {
 public:
  // `patterns` patterns, then `trailing` bytes that belong to none. The
  // order list plays the patterns in turn, then ends. Instruments 0..8 differ
  // from channel to channel and carry key-scale bits and fine tunes.
  explicit ModuleBuilder(int patterns, int trailing = 0);

  ModuleBuilder& instrument(int number, const Instrument& bytes);
  ModuleBuilder& orders(std::initializer_list<std::uint8_t> entries);  // the rest FFh
  ModuleBuilder& order(int position, std::uint8_t entry);
  ModuleBuilder& cell(int pattern, int row, int channel, std::uint8_t note, std::uint8_t effect = 0);

  const std::vector<std::uint8_t>& bytes() const { return bytes_; }
  std::vector<std::uint8_t>& bytes() { return bytes_; }

 private:
  std::vector<std::uint8_t> bytes_;
};

// Notes by name: octave 0..7, semitone 0 (C) .. 11 (B).
constexpr std::uint8_t note(int octave, int semitone) { return static_cast<std::uint8_t>(octave * 12 + semitone + 1); }
inline constexpr std::uint8_t kPause = 0x7F;
inline constexpr std::uint8_t kInstrumentCell = 0x80;

}  // namespace music_test
