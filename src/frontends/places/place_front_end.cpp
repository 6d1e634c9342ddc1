#include "frontends/places/place_front_end.h"

#include <utility>

namespace frontends::places {

PlaceFrontEnd::PlaceFrontEnd(pc::FrontEnd& shown, PlaceOptions options)
    : shown_(shown), options_(std::move(options)), replaying_(!options_.replay.empty()) {}

void PlaceFrontEnd::presentFrame(const pc::Frame& frame) {
  if (!replaying_) shown_.presentFrame(frame);
}

void PlaceFrontEnd::playAudio(std::span<const std::int16_t> samples) {
  if (!replaying_) shown_.playAudio(samples);
}

void PlaceFrontEnd::holdTime(pc::EmulatedTime now) {
  if (!replaying_) shown_.holdTime(now);
}

void PlaceFrontEnd::standardOutput(std::string_view bytes) {
  // What the program wrote on the way to the place was written when the
  // place was first read.
  if (!replaying_) shown_.standardOutput(bytes);
}

void PlaceFrontEnd::pollInput(pc::EmulatedTime now, pc::HostInput& input) {
  now_ = now;
  machine_input_ = &input;
  if (replaying_) {
    // The keys go in at the sync points they first came in, as a capture
    // script's do.
    const std::vector<headless::KeyEvent>& replay = options_.replay;
    while (next_replayed_ < replay.size() && replay[next_replayed_].time <= now &&
           replay[next_replayed_].time <= options_.replay_until) {
      for (const headless::ScriptKey& key : replay[next_replayed_].keys) {
        if (key.is_break) {
          pressBreak();
        } else {
          pressKey(key.keystroke);
        }
      }
      ++next_replayed_;
    }
    if (now >= options_.replay_until) replaying_ = false;
    return;
  }
  shown_.pollInput(now, *this);
  if (!restarting_ && options_.restart_wanted && options_.restart_wanted()) {
    restarting_ = true;
    input.requestClose();
  }
}

void PlaceFrontEnd::keep(headless::ScriptKey key) {
  if (reading_.empty() || reading_.back().time != now_) reading_.push_back({now_, {}});
  reading_.back().keys.push_back(key);
}

void PlaceFrontEnd::pressKey(pc::Keystroke key) {
  keep({key});
  machine_input_->pressKey(key);
}

void PlaceFrontEnd::pressBreak() {
  keep({pc::Keystroke{}, true});
  machine_input_->pressBreak();
}

void PlaceFrontEnd::requestClose() {
  if (!closed_at_) closed_at_ = now_;
  machine_input_->requestClose();
}

void PlaceFrontEnd::programEnded(const pc::Frame& final_state, int status) {
  ended_at_ = final_state.start;
  if (!restarting_) shown_.programEnded(final_state, status);
}

std::string PlaceFrontEnd::script() const {
  // A reading the reader closed stops at the sync point where they closed
  // it; one the program ended goes on to that end.
  return headless::readingScript(reading_, closed_at_.value_or(ended_at_));
}

}  // namespace frontends::places
