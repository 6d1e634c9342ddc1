#include "frontends/places/reading_runs.h"

#include <utility>

namespace frontends::places {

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
  }
}

}  // namespace frontends::places
