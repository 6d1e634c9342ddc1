// The one loop that runs a reading: the program run through a PlaceFrontEnd
// before the shown front end, and, while the owner asks, run again at the
// reading so far (a watched article that changed) or from the start (a new
// article). zuv, the page, zuv-capture, the tests and the benchmarks all run
// the program through it, so every run takes the same path to the machine.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "frontends/places/place_front_end.h"
#include "pc/front_end.h"

namespace frontends::places {

// What follows a run, as its owner says: nothing, a run from the start, one
// at the reading's place, or one at the place just before its last key (the
// reader's Back: the reading run again without that key, up to the sync
// point where it came in, unseen even when no key is left; a reading
// without keys starts over).
enum class NextRun { none, fromStart, atPlace, beforeLastKey };

// The options of a run that goes back to just before `reading`'s key `key`
// (0 its first; the page's timeline): the keys before it run again, up to
// the sync point where it came in, those that came in there before it
// going in there too. A key past the reading's last keeps the reading
// whole, up to its last sync point.
PlaceOptions beforeKey(std::vector<headless::KeyEvent> reading, std::size_t key);
// The same, just before `reading`'s last key (Back).
PlaceOptions beforeLastKey(std::vector<headless::KeyEvent> reading);

// One run of the program to its end on the front end it is handed (the
// program's entry on a machine made for it), whose reading the run may
// follow as it grows; the exit status.
using RunOnce = std::function<int(PlaceFrontEnd& front_end)>;

// The hooks of a reading's owner; without them the reading is one run.
struct ReadingOwner {
  // Before each run: the owner puts its hooks for the run into its options
  // (restart_wanted, reading_grew). May be empty.
  std::function<void(PlaceOptions& options)> before_run;
  // After each run: what follows it. Empty: a run ended for a new one
  // (PlaceFrontEnd::restarting) is followed by one at its place, any other
  // end ends the reading.
  std::function<NextRun(const PlaceFrontEnd& ended)> after_run;
};

struct ReadingEnd {
  int status = 0;  // the last run's exit status
  std::vector<headless::KeyEvent> reading;
  pc::EmulatedTime script_end;  // PlaceFrontEnd::scriptEnd
  // The whole reading as a capture script.
  std::string script() const { return headless::readingScript(reading, script_end); }
};

// Runs the reading on `shown`, the first run taking `first`.
ReadingEnd runReading(pc::FrontEnd& shown, const RunOnce& run, PlaceOptions first = {}, const ReadingOwner& owner = {});

}  // namespace frontends::places
