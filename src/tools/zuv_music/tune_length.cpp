#include "tools/zuv_music/tune_length.h"

#include <utility>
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

// Where a pattern's first row leaves the course, as one number: its order
// position and the speed in effect after it (its own Fx, or the one it was
// played at).
std::size_t courseState(int position, int speed) {
  return static_cast<std::size_t>(position) * kSpeeds + static_cast<std::size_t>(speed - 1);
}

}  // namespace

TuneLength tuneLength(std::span<const std::uint8_t> module) {
  music::HscPlayerState player;
  if (!music::startHsc(player, module, kSilent)) return {};
  // The tick each course state was first played on; 0: not yet.
  std::vector<std::int64_t> first_played(static_cast<std::size_t>(music::kLastOrderPosition + 1) * kSpeeds, 0);
  for (std::int64_t tick = 1;; ++tick) {
    const bool row_due = player.ticksToRow == 1;
    const std::uint16_t rows = player.rowsPlayed;
    music::tickHsc(player, kSilent);
    if (player.rowsPlayed == rows) {
      if (row_due) return {tick, 0};
      continue;
    }
    if (player.playedRow != 0) continue;
    std::int64_t& first = first_played[courseState(player.playedPosition, player.speed)];
    if (first != 0) return {first, tick - first};
    first = tick;
  }
}

std::int64_t repeatingLoopStart(std::span<const std::uint8_t> module, const TuneLength& length) {
  if (length.loopTicks == 0) return length.introTicks;
  constexpr int kTimesRound = 8;
  // The loop's first tick of one time round: its writes (register in the
  // high byte), and the player after it.
  struct FirstTick {
    std::vector<std::uint16_t> writes;
    music::HscPlayerState after;
  };
  const auto record = [](void* context, std::uint8_t reg, std::uint8_t value) {
    static_cast<std::vector<std::uint16_t>*>(context)->push_back(static_cast<std::uint16_t>(reg << 8 | value));
  };
  music::HscPlayerState player;
  music::startHsc(player, module, kSilent);
  for (std::int64_t tick = 1; tick < length.introTicks; ++tick) music::tickHsc(player, kSilent);
  FirstTick previous;
  for (int time_round = 0; time_round <= kTimesRound; ++time_round) {
    FirstTick first;
    music::tickHsc(player, {&first.writes, [](void*) {}, record});
    first.after = player;
    if (time_round > 0 && first.writes == previous.writes && music::sameCourse(first.after, previous.after)) {
      return ticksThroughLoops(length, time_round - 1);
    }
    for (std::int64_t tick = 1; tick < length.loopTicks; ++tick) music::tickHsc(player, kSilent);
    previous = std::move(first);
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
