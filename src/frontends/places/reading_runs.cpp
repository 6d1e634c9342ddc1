#include "frontends/places/reading_runs.h"

#include <utility>

namespace frontends::places {

PlaceOptions beforeKey(std::vector<headless::KeyEvent> reading, std::size_t key) {
  PlaceOptions options;
  if (reading.empty()) return options;
  // The event the key came in with, and the key's place in it.
  std::size_t event = 0;
  for (; event < reading.size() && key >= reading[event].keys.size(); ++event) key -= reading[event].keys.size();
  if (event == reading.size()) {
    options.replay_until = reading.back().time;
    options.replay = std::move(reading);
    return options;
  }
  // The keys before it at the same sync point stay, and go in there.
  options.replay_until = reading[event].time;
  reading[event].keys.resize(key);
  reading.resize(key == 0 ? event : event + 1);
  options.replay = std::move(reading);
  return options;
}

PlaceOptions beforeLastKey(std::vector<headless::KeyEvent> reading) {
  std::size_t keys = 0;
  for (const headless::KeyEvent& event : reading) keys += event.keys.size();
  return beforeKey(std::move(reading), keys == 0 ? 0 : keys - 1);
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
