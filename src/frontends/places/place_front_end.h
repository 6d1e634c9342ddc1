// A place in the issue: the article, and the keys a reader pressed with the
// sync points they came in. The program is deterministic, so the same keys
// at the same sync points reach the same screen; a place is kept by keeping
// the keys, and reached again by running them again.
//
// PlaceFrontEnd stands between the machine and the front end the reader
// sees. It keeps the reading (every key that reached the machine, and where
// the reader closed the program), so that it can be written down as a
// capture script. It can first run the keys of an earlier reading: up to
// the place where that reading stood, nothing is shown or heard (the
// machine makes no sound: pc::FrontEnd::shown) and time is not held to real
// time, so the program gets there at host speed, the shown front end served
// meanwhile (pc::FrontEnd::serveHost: a closed window or an ending signal
// ends the run); from there the reader goes on. And it can end a run for a new one when its
// owner says so (the article file has changed), without telling the shown
// front end that the program ended.
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "frontends/headless/capture_script.h"
#include "pc/front_end.h"

namespace frontends::places {

struct PlaceOptions {
  // The keys of an earlier reading, run again first, and the sync point
  // where the reading hands over to the reader (keys after it are dropped);
  // unseen up to there even without keys.
  std::vector<headless::KeyEvent> replay;
  pc::EmulatedTime replay_until{};
  // Asked at each sync point while the reader reads: true ends the run, so
  // that a new one can take the reading on.
  std::function<bool()> restart_wanted;
  // Told at the end of each sync point where the reader's keys made the
  // reading longer: its last key event is then complete (the keys of one
  // sync point come in one by one).
  std::function<void(const std::vector<headless::KeyEvent>& reading)> reading_grew;
};

// A reading in a few characters, for a page's address: each key event as
// the milliseconds since the one before (base 36), then its keys, each four
// hex digits (ASCII code, scan code) or `b` for the break key, all after
// `~`; events joined by `.`. Milliseconds are enough: a time cut down to
// the millisecond still falls after the sync point before the key's, so the
// key goes in at its own sync point again.
std::string readingAsText(const std::vector<headless::KeyEvent>& reading);

// That text kept as the reading grows, for a page's address written while
// the reader reads: each call adds only what came since the one before (new
// key events, and new keys of the last one at its sync point), so a key
// costs the same at any length of reading.
class ReadingText {
 public:
  // `reading` is the reading of the last call with keys added at its end.
  void grow(const std::vector<headless::KeyEvent>& reading);
  const std::string& text() const { return text_; }

 private:
  std::string text_;
  std::size_t events_ = 0;     // key events in the text
  std::size_t last_keys_ = 0;  // keys of the last of them in the text
  std::int64_t last_ms_ = 0;   // its time
};

// The most a reading in a page's address holds: four hours of reading and
// 20,000 keys (one every 0.72 s all that time). A reading gets back
// at host speed, but the page still runs it; these keep an address typed
// or made by hand from holding the tab for long.
inline constexpr std::int64_t kMostReadingMs = 4 * 60 * 60 * 1000;
inline constexpr std::size_t kMostReadingKeys = 20'000;

// A text that is not a reading, or one past those bounds; what() is a line
// for the page ("the address's reading is broken at event 3").
class ReadingTextError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The reading such a text holds; throws ReadingTextError.
std::vector<headless::KeyEvent> readingFromText(std::string_view text);

class PlaceFrontEnd final : public pc::FrontEnd, private pc::HostInput {
 public:
  PlaceFrontEnd(pc::FrontEnd& shown, PlaceOptions options);

  // The reading so far, the replayed keys included, in time order.
  const std::vector<headless::KeyEvent>& reading() const { return reading_; }
  // The latest sync point: where the reading stands.
  pc::EmulatedTime now() const { return now_; }
  // Whether the run ended because a new one was asked for; the shown front
  // end was not told of this run's end.
  bool restarting() const { return restarting_; }
  // Where the reading's capture script ends: a reading the reader closed
  // stops at the sync point where they closed it; one the program ended
  // goes on to that end.
  pc::EmulatedTime scriptEnd() const { return closed_at_.value_or(ended_at_); }

  void presentFrame(const pc::Frame& frame) override;
  void playAudio(std::span<const std::int16_t> samples) override;
  void pollInput(pc::EmulatedTime now, pc::HostInput& input) override;
  void holdTime(pc::EmulatedTime now) override;
  void standardOutput(std::string_view bytes) override;
  // Told even while replaying: the progress of a long read goes on showing
  // (the reading run again reads the article again), and a new run's
  // front end is not left with the last run's.
  void fileProgress(const std::optional<pc::FileProgress>& progress) override { shown_.fileProgress(progress); }
  pc::FrontEndNeeds needs() const override { return shown_.needs(); }
  bool shown() const override { return !replaying_ && shown_.shown(); }
  bool serveHost() override { return shown_.serveHost(); }
  void programEnded(const pc::Frame& final_state, int status) override;

 private:
  // The reader's input on its way to the machine, kept on the way.
  void pressKey(pc::Keystroke key) override;
  void pressBreak() override;
  void requestClose() override;
  void keep(headless::ScriptKey key);

  pc::FrontEnd& shown_;
  PlaceOptions options_;
  std::size_t next_replayed_ = 0;
  bool replaying_;
  std::string replayed_output_;  // standard output of the run while it replays
  std::vector<headless::KeyEvent> reading_;
  pc::EmulatedTime now_{};
  pc::HostInput* machine_input_ = nullptr;
  std::optional<pc::EmulatedTime> closed_at_;
  pc::EmulatedTime ended_at_{};
  bool restarting_ = false;
  bool grew_ = false;  // the reader's keys came in at this sync point
};

}  // namespace frontends::places
