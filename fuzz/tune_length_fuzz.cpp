// The tune's length on arbitrary module bytes: it is always found, and it is
// what it says. A module that never loops plays no row at all; a loop starts
// on a pattern's first row and comes back to the same row at the same speed
// after loopTicks; the loop the VGM repeats starts on one of its first eight
// times round.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "music/hsc_player.h"
#include "tools/zuv_music/tune_length.h"

namespace {

constexpr music::ChipWriter kSilent{nullptr, [](void*) {}, [](void*, std::uint8_t, std::uint8_t) {}};

void check(bool condition) {
  if (!condition) std::abort();
}

// Where the player's latest row was played, and the speed after it.
struct RowPlace {
  int position, row, speed;
  bool operator==(const RowPlace&) const = default;
};
RowPlace rowPlace(const music::HscPlayerState& player) {
  return {player.playedPosition, player.playedRow, player.speed};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> module(data, size);
  const tools::zuv_music::TuneLength length = tools::zuv_music::tuneLength(module);
  music::HscPlayerState player;
  if (!music::startHsc(player, module, kSilent)) {
    check(length.introTicks == 0 && length.loopTicks == 0);
    return 0;
  }
  check(length.introTicks >= 1 && length.loopTicks >= 0);
  if (length.loopTicks == 0) {
    check(length.introTicks == 1);
    music::tickHsc(player, kSilent);
    check(player.rowsPlayed == 0);
    return 0;
  }
  // Each of the two ticks plays a row: the loop's first, then the same again.
  const auto row_on_tick = [&player](std::int64_t ticks_before) {
    for (std::int64_t tick = 1; tick < ticks_before; ++tick) music::tickHsc(player, kSilent);
    const std::uint16_t rows = player.rowsPlayed;
    music::tickHsc(player, kSilent);
    check(player.rowsPlayed != rows);
    return rowPlace(player);
  };
  const RowPlace loop_start = row_on_tick(length.introTicks);
  check(loop_start.row == 0);
  check(row_on_tick(length.loopTicks) == loop_start);

  const std::int64_t repeating = tools::zuv_music::repeatingLoopStart(module, length);
  check(repeating >= length.introTicks && (repeating - length.introTicks) % length.loopTicks == 0 &&
        (repeating - length.introTicks) / length.loopTicks < 8);
  return 0;
}
