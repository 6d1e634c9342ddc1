// A place in the issue as text a person can read, write and pass on, for a
// link, zuv --place and a capture script's `place`. Two forms, each with the
// format's version and a short fingerprint of the article's bytes:
//
//   v=1&a=5d2c81f0&s=4&l=120      section 4, its line 120 at the window's top
//   v=1&a=5d2c81f0&r=READING      the whole reading (places::readingAsText)
//
// The short form is turned into the keys a reader would press to get there:
// Right to the section, then Page Down and Down to the line. The exact form
// is the reading's own keys. Both run the program again, so a place is the
// same screen on every front end. A place made on another article, or in a
// later format, is refused: its keys would land on other text.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "article/layout.h"
#include "driver/program.h"
#include "frontends/headless/capture_script.h"
#include "frontends/places/place_front_end.h"

namespace tools {

inline constexpr int kPlaceFormat = 1;

// The article's fingerprint: its bytes' 32-bit FNV-1a hash, 8 hex digits.
std::string articleFingerprint(std::span<const std::uint8_t> article);

// A place as its text holds it. `section` 0: the exact form, `reading` its
// keys; else section 1..8 and its line (1: the section's first).
struct Place {
  int format = kPlaceFormat;
  std::string fingerprint;  // empty: not given (typed by hand), not checked
  int section = 0;
  int line = 1;
  std::vector<frontends::headless::KeyEvent> reading;
};

// what(): one line for the reader, e.g. "the place was made on another
// article (a=1234abcd; zuv-05.txt here is 5d2c81f0)".
class PlaceError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The place a text holds; throws PlaceError for a text that is not one or
// is of a later format.
Place placeFromText(std::string_view text);

// Throws PlaceError when `place` was made on another article than the one
// whose fingerprint is `fingerprint`.
void checkPlaceArticle(const Place& place, std::string_view fingerprint);

// The short form and the exact form of a place on the article `fingerprint`.
std::string shortPlaceText(std::string_view fingerprint, int section, int line);
std::string exactPlaceText(std::string_view fingerprint, const std::vector<frontends::headless::KeyEvent>& reading);

// The keys that reach the place from the program's start: the exact form's
// reading, or the short form's keys, each pressed once the one before has
// acted (one key acts per pass of the program's main loop and the keys
// waiting behind it are dropped). A line past the section's last page is its
// last page. The sync point where they have all acted: where the reader
// takes over.
struct PlaceKeys {
  std::vector<frontends::headless::KeyEvent> keys;
  pc::EmulatedTime reached;
};
PlaceKeys keysToPlace(const Place& place);

// Where the viewer stands: the section shown and the top line (an article
// line) it keeps for each section; at the program's start, section 1 and
// every section at its first line.
struct ViewerPlace {
  int section = 1;
  std::array<std::int16_t, article::kSectionCount + 1> tops = article::kSectionTable.startLines;
};

// The keys from `from` to section `section` with its line `line` (1: the
// section's first) at the window's top, as the short form reaches it, the
// first pressed at `first_at`: Left or Right to the section, then Page
// Up or Down and Up or Down from the top line it kept.
PlaceKeys keysFrom(pc::EmulatedTime first_at, const ViewerPlace& from, int section, int line);

// When a key pressed after the sync point `now` is sure to be read: once
// whatever the reader's last key began (a slide, the intro) has ended.
pc::EmulatedTime keyReadAfter(pc::EmulatedTime now);

// The run that takes a reading to section `section` with its line `line` at
// the window's top (a find's hit, a bookmark), made from `at_place`, the
// options of a run at the reading's place: the reading so far, less an Esc
// or break key that ended it, then the keys from where the viewer stood
// (`from`), once whatever its last key began has ended. Back then walks
// back through those keys as through the reader's own.
frontends::places::PlaceOptions goingTo(const frontends::places::PlaceOptions& at_place, const ViewerPlace& from,
                                        int section, int line);

// The keys to the place `text` names, checked against the article file at
// `article_path`; throws PlaceError. An article that cannot be read is not
// checked: the program says what is wrong with it.
PlaceKeys keysToPlaceIn(std::string_view text, const std::string& article_path);

// The fingerprint of the article file at `path` (read up to 16 MB); empty
// when it cannot be read.
std::string articleFileFingerprint(const std::string& path);

// The reading to carry on from of one that has stopped: all its keys but an
// Esc or break key that ended it (carrying on, the reader is back before
// the end).
std::vector<frontends::headless::KeyEvent> readingToCarryOn(std::vector<frontends::headless::KeyEvent> reading);

// Where the reader is, as the short form names it, followed from what the
// viewer says it has shown (a section and its top line, each line scrolled
// in at the window's top or bottom), passed on to `also` if given.
class ShownPlace final : public driver::ProgramWatcher {
 public:
  explicit ShownPlace(driver::ProgramWatcher* also = nullptr) : also_(also) {}

  void sectionShown(int section, int top_line) override;
  void lineScrolledIn(int line) override;

  // 0 until the first section is shown.
  int section() const { return shown_ ? place_.section : 0; }
  // The window's top line, 1 the section's first.
  int line() const;
  // The section shown and each section's top line.
  const ViewerPlace& place() const { return place_; }

 private:
  driver::ProgramWatcher* also_;
  bool shown_ = false;
  ViewerPlace place_;
};

}  // namespace tools
