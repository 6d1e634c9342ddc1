#include "tools/zuv_music/tune_length.h"

#include <vector>

#include "music/hsc_player.h"
#include "pc/front_end.h"
#include "pc/pit.h"

namespace tools::zuv_music {

namespace {

// The core alone: nothing is heard.
constexpr music::ChipWriter kSilent{nullptr, [](void*) {}, [](void*, std::uint8_t, std::uint8_t) {}};

// Speeds run 1..16 (effect Fx sets x + 1).
constexpr int kSpeeds = 16;

// The course state a row is played in, as one number.
std::size_t courseState(int position, int row, int speed) {
  return (static_cast<std::size_t>(position) * music::kRowsPerPattern + static_cast<std::size_t>(row)) * kSpeeds +
         static_cast<std::size_t>(speed - 1);
}

}  // namespace

TuneLength tuneLength(std::span<const std::uint8_t> module) {
  music::HscPlayerState player;
  if (!music::startHsc(player, module, kSilent)) return {};
  // The tick each course state was first played on; 0: not yet.
  std::vector<std::int64_t> first_played(
      static_cast<std::size_t>(music::kLastOrderPosition + 1) * music::kRowsPerPattern * kSpeeds, 0);
  for (std::int64_t tick = 1;; ++tick) {
    const int speed = player.speed;
    const bool row_due = player.ticksToRow == 1;
    const std::uint16_t rows = player.rowsPlayed;
    music::tickHsc(player, kSilent);
    if (player.rowsPlayed == rows) {
      if (row_due) return {tick, 0};
      continue;
    }
    std::int64_t& first = first_played[courseState(player.playedPosition, player.playedRow, speed)];
    if (first != 0) return {first, tick - first};
    first = tick;
  }
}

std::int64_t repeatingLoopStart(std::span<const std::uint8_t> module, const TuneLength& length) {
  if (length.loopTicks == 0) return length.introTicks;
  constexpr int kTimesRound = 8;
  music::HscPlayerState player;
  music::startHsc(player, module, kSilent);
  for (std::int64_t tick = 1; tick < length.introTicks; ++tick) music::tickHsc(player, kSilent);
  for (int time_round = 0; time_round < kTimesRound; ++time_round) {
    const music::HscPlayerState start = player;
    for (std::int64_t tick = 0; tick < length.loopTicks; ++tick) music::tickHsc(player, kSilent);
    if (music::sameCourse(start, player)) return ticksThroughLoops(length, time_round);
  }
  return ticksThroughLoops(length, 1);
}

std::int64_t ticksThroughLoops(const TuneLength& length, std::int64_t loops) {
  return length.introTicks + loops * length.loopTicks;
}

std::int64_t sampleOfTick(std::int64_t tick) {
  return pc::countAtTime(pc::tickTime(tick).ns, pc::kAudioSampleRate, pc::kNsPerSecond);
}

}  // namespace tools::zuv_music
