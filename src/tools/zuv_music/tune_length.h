// How long a module plays before it repeats: its intro and its loop, found
// by running the playing core silently, and where each tick falls in the
// sound at 44,100 Hz.
//
// The order list decides the course of a tune: what follows a row depends
// only on that row (its order position and row, whose cells hold any
// pattern break, position jump or speed change) and on the speed in effect
// after it. Every jump of the order list lands on a pattern's first row. So
// the tune loops from the first pattern start played a second time with the
// same speed after it: there its order list jumped back (an end marker, a
// jump, a pattern break, or the wrap after position 49). There are at most
// 50 x 16 such states, so a tune loops within 800 patterns. The one kind of
// module that never loops plays no row at all: its order list leads to no
// pattern (it starts with an end marker, or with jumps that lead only to
// jumps), and it ends on tick 1, where its first row is due.
//
//   tick 0      the start's writes (chip reset, instruments)
//   tick 1      the first row
//   tick L      the loop's first row, first time round  (L = introTicks)
//   tick L + P  the same row again                      (P = loopTicks)
#pragma once

#include <cstdint>
#include <span>

namespace tools::zuv_music {

struct TuneLength {
  // The tick on which the loop's first row is played, first time round; for
  // a tune without a loop, the tick on which it ends.
  std::int64_t introTicks = 0;
  std::int64_t loopTicks = 0;  // 0: the tune never loops
};

// The length of `module` (bytes that moduleProblem accepts).
TuneLength tuneLength(std::span<const std::uint8_t> module);

// The tick from which the loop's writes repeat exactly, time after time:
// the loop's first tick on the first time round whose first tick writes as
// the next one's does and leaves the player as it does (music::sameCourse),
// so that all that follows is the same. The first time round often differs
// a little (a key-off keeps the block of the last note before it, which the
// start has not played), so this is then the second; the eighth at the
// latest, and the second when none of the first eight repeats (a slide that
// never ends makes every time round differ). introTicks for a tune that
// never loops.
std::int64_t repeatingLoopStart(std::span<const std::uint8_t> module, const TuneLength& length);

// The tick on which the N-th loop from the start ends, the next loop's
// first row: introTicks + N loops; the end of a tune that never loops.
std::int64_t ticksThroughLoops(const TuneLength& length, std::int64_t loops);

// The sample at 44,100 Hz on which tick `tick`'s writes land: the one whose
// span holds the tick's time on the PIT's clock (tick 0 on sample 0).
std::int64_t sampleOfTick(std::int64_t tick);

}  // namespace tools::zuv_music
