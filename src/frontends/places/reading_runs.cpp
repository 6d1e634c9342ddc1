#include "frontends/places/reading_runs.h"

#include <utility>

namespace frontends::places {

PlaceOptions beforeLastKey(std::vector<headless::KeyEvent> reading) {
  PlaceOptions options;
  if (reading.empty()) return options;
  // The keys before it at the same sync point stay, and go in there.
  options.replay_until = reading.back().time;
  reading.back().keys.pop_back();
  if (reading.back().keys.empty()) reading.pop_back();
  options.replay = std::move(reading);
  return options;
}

ReadingEnd runReading(pc::FrontEnd& shown, const RunOnce& run, PlaceOptions first, const ReadingOwner& owner) {
  PlaceOptions options = std::move(first);
  for (;;) {
    if (owner.before_run) owner.before_run(options);
    PlaceFrontEnd reading(shown, std::move(options));
    const int status = run(reading);
    NextRun next = reading.restarting() ? NextRun::atPlace : NextRun::none;
    if (owner.after_run) next = owner.after_run(reading);
    if (next == NextRun::none) return {status, reading.reading(), reading.scriptEnd()};
    options = {};
    if (next == NextRun::atPlace) {
      options.replay = reading.reading();
      options.replay_until = reading.now();
    }
    if (next == NextRun::beforeLastKey) options = beforeLastKey(reading.reading());
  }
}

}  // namespace frontends::places
