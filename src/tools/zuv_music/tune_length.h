// How long a module plays before it repeats: its intro and its loop, found
// by running the playing core silently, and where each tick falls in the
// sound at 44,100 Hz.
//
// The order list decides the course of a tune: which row plays after which
// depends only on the row just played (its order position and row) and on
// the speed it was played at. So the tune loops from the first row played a
// second time in the same order position, row and speed: that is where its
// order list jumped back (an end marker, a jump, or the wrap after position
// 49). There are at most 50 x 64 x 16 such states, so every module that
// goes on playing loops within 51,200 rows. A module whose order list leads
// nowhere (a jump into a circle of jumps) stops there instead: the tick a
// row is due and none is found is its end.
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
// the loop's first tick on the first time round that starts as the next
// one does (music::sameCourse). The first time round often differs a
// little (a channel still holds the start's instrument, a key-off keeps
// the last note's block), so this is mostly the second; the eighth at the
// latest, and the second when none of the first eight is (a slide that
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
