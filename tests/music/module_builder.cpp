/*
 * Builds an HSC module in one byte vector: instruments first, then the order list, then the
 * patterns. The constructor sizes it once and fills in nine instruments and a default order list;
 * the other methods overwrite bytes in place and return the builder, so calls can be chained.
 * Arguments turn straight into offsets, so they must lie within the sizes given at construction.
 */
#include "module_builder.h"

#include <algorithm>

namespace music_test {

using music::kInstrumentSize;
using music::kOrderListOffset;
using music::kOrderListSize;
using music::kPatternSize;
using music::kPatternsOffset;

ModuleBuilder::ModuleBuilder(int patterns, int trailing)
    : bytes_(kPatternsOffset + static_cast<std::size_t>(patterns) * kPatternSize + static_cast<std::size_t>(trailing)) {
  for (int i = 0; i < 9; ++i) {
    // For n = 5, byte 2 is 4Fh, byte 3 is 8Ah, byte 8 is 0Bh (bit 0 set: additive) and byte 11 is
    // 5Bh.
    const auto n = static_cast<std::uint8_t>(i);
    // Alternately FM and additive; byte 2/3 with both key-scale bit orders;
    // fine tunes 0..8 in the high nibble of byte 11.
    instrument(i, {static_cast<std::uint8_t>(0x21 + n), static_cast<std::uint8_t>(0x31 + n),
                   static_cast<std::uint8_t>(0x40 | (n * 3)), static_cast<std::uint8_t>(0x80 | (n * 2)), 0xF2,
                   static_cast<std::uint8_t>(0xE3 - n), 0x54, static_cast<std::uint8_t>(0x36 + n),
                   static_cast<std::uint8_t>((n << 1) | (n & 1)), static_cast<std::uint8_t>(n % 4), 1,
                   static_cast<std::uint8_t>((n << 4) | 0x0B)});
  }
  std::fill_n(bytes_.begin() + kOrderListOffset, kOrderListSize, std::uint8_t{0xFF});
  // The limit keeps order() inside the list when there are more patterns than positions.
  for (int p = 0; p < std::min(patterns, kOrderListSize); ++p) order(p, static_cast<std::uint8_t>(p));
}

ModuleBuilder& ModuleBuilder::instrument(int number, const Instrument& bytes) {
  std::copy(bytes.begin(), bytes.end(), bytes_.begin() + number * kInstrumentSize);
  return *this;
}

ModuleBuilder& ModuleBuilder::orders(std::initializer_list<std::uint8_t> entries) {
  // Clears the earlier entries first, so a shorter list ends where its own entries do.
  std::fill_n(bytes_.begin() + kOrderListOffset, kOrderListSize, std::uint8_t{0xFF});
  int position = 0;
  for (std::uint8_t entry : entries) order(position++, entry);
  return *this;
}

ModuleBuilder& ModuleBuilder::order(int position, std::uint8_t entry) {
  bytes_[kOrderListOffset + static_cast<std::size_t>(position)] = entry;
  return *this;
}

ModuleBuilder& ModuleBuilder::cell(int pattern, int row, int channel, std::uint8_t note_byte, std::uint8_t effect) {
  // A row is 18 bytes, two for each of nine channels: row 2, channel 3 lies 36 + 6 = 42 bytes into
  // its pattern.
  const std::size_t at = kPatternsOffset + static_cast<std::size_t>(pattern) * kPatternSize +
                         static_cast<std::size_t>(row) * 18 + static_cast<std::size_t>(channel) * 2;
  bytes_[at] = note_byte;
  // Written even when the caller gives no effect, so setting a cell again without one clears the
  // old effect to 0.
  bytes_[at + 1] = effect;
  return *this;
}

}  // namespace music_test
