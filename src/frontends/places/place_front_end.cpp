#include "frontends/places/place_front_end.h"

#include <algorithm>
#include <charconv>
#include <utility>

namespace frontends::places {

PlaceFrontEnd::PlaceFrontEnd(pc::FrontEnd& shown, PlaceOptions options)
    : shown_(shown),
      options_(std::move(options)),
      replaying_(!options_.replay.empty() || options_.replay_until.ns > 0) {}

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
  // place was first read; it is held in case this run ends before the
  // place (a runtime error on the new article), and then said.
  if (replaying_) {
    replayed_output_ += bytes;
  } else {
    shown_.standardOutput(bytes);
  }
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
    if (shown_.serveHost()) requestClose();
    return;
  }
  shown_.pollInput(now, *this);
  if (grew_ && options_.reading_grew) options_.reading_grew(reading_);
  grew_ = false;
  if (!restarting_ && options_.restart_wanted && options_.restart_wanted()) {
    restarting_ = true;
    input.requestClose();
  }
}

void PlaceFrontEnd::keep(headless::ScriptKey key) {
  if (reading_.empty() || reading_.back().time != now_) reading_.push_back({now_, {}});
  reading_.back().keys.push_back(key);
  grew_ = grew_ || !replaying_;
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
  if (restarting_) return;
  if (replaying_) shown_.standardOutput(replayed_output_);
  shown_.programEnded(final_state, status);
}

namespace {

void appendKey(std::string& text, const headless::ScriptKey& key) {
  if (key.is_break) {
    text += "~b";
    return;
  }
  static constexpr char kHex[] = "0123456789abcdef";
  text += '~';
  for (const std::uint8_t byte : {key.keystroke.ascii, key.keystroke.scan}) {
    text += kHex[byte >> 4];
    text += kHex[byte & 0x0F];
  }
}

}  // namespace

void ReadingText::grow(const std::vector<headless::KeyEvent>& reading) {
  if (events_ > 0) {
    const std::vector<headless::ScriptKey>& keys = reading[events_ - 1].keys;
    for (; last_keys_ < keys.size(); ++last_keys_) appendKey(text_, keys[last_keys_]);
  }
  for (; events_ < reading.size(); ++events_) {
    const headless::KeyEvent& event = reading[events_];
    const std::int64_t ms = event.time.ns / pc::kNsPerMs;
    if (events_ > 0) text_ += '.';
    char digits[16];
    const auto written = std::to_chars(digits, digits + sizeof digits, ms - last_ms_, 36);
    text_.append(digits, written.ptr);
    last_ms_ = ms;
    for (const headless::ScriptKey& key : event.keys) appendKey(text_, key);
    last_keys_ = event.keys.size();
  }
}

std::string readingAsText(const std::vector<headless::KeyEvent>& reading) {
  ReadingText text;
  text.grow(reading);
  return text.text();
}

std::vector<headless::KeyEvent> readingFromText(std::string_view text) {
  std::vector<headless::KeyEvent> reading;
  std::int64_t ms = 0;
  std::size_t keys = 0;
  bool more = !text.empty();
  while (more) {
    const std::string number = std::to_string(reading.size() + 1);
    const std::size_t end = std::min(text.find('.'), text.size());
    std::string_view event = text.substr(0, end);
    more = end < text.size();
    text.remove_prefix(std::min(end + 1, text.size()));
    const auto broken = [&number] {
      return ReadingTextError("the address's reading is broken at key event " + number);
    };
    std::int64_t delta = 0;
    const auto [after_delta, error] = std::from_chars(event.data(), event.data() + event.size(), delta, 36);
    if (error == std::errc::result_out_of_range || (error == std::errc{} && delta > kMostReadingMs - ms)) {
      throw ReadingTextError("the address's reading goes on past " + std::to_string(kMostReadingMs / 3'600'000) +
                             " hours at key event " + number + ", longer than a reading holds");
    }
    if (error != std::errc{} || delta < 0) throw broken();
    ms += delta;
    event.remove_prefix(static_cast<std::size_t>(after_delta - event.data()));
    headless::KeyEvent kept{pc::EmulatedTime{ms * pc::kNsPerMs}, {}};
    while (!event.empty()) {
      if (++keys > kMostReadingKeys) {
        throw ReadingTextError("the address's reading has more than " + std::to_string(kMostReadingKeys) +
                               " keys, more than a reading holds");
      }
      if (event[0] != '~') throw broken();
      event.remove_prefix(1);
      if (event.starts_with('b')) {
        kept.keys.push_back({pc::Keystroke{}, true});
        event.remove_prefix(1);
        continue;
      }
      unsigned codes = 0;
      if (event.size() < 4) throw broken();
      const auto [after_codes, bad] = std::from_chars(event.data(), event.data() + 4, codes, 16);
      if (bad != std::errc{} || after_codes != event.data() + 4) throw broken();
      kept.keys.push_back({pc::Keystroke{static_cast<std::uint8_t>(codes >> 8), static_cast<std::uint8_t>(codes)}});
      event.remove_prefix(4);
    }
    if (kept.keys.empty()) throw broken();
    reading.push_back(std::move(kept));
  }
  return reading;
}

}  // namespace frontends::places
