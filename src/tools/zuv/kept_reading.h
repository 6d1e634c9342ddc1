// The reading kept between starts of zuv, so that a reader can carry on
// where they stopped: one file a article, named by the article's
// fingerprint, in $XDG_STATE_HOME/zuv/ (or ~/.local/state/zuv/ when that is
// not set to an absolute path, as the XDG base directories say). The file
// holds the place's exact form (tools/place_text.h), so a kept reading on
// another article is never run: it is another file, and the place refuses
// it. It is written as every output is (output/output_file.h): a new file
// renamed over the old one once complete and synced, the folder synced
// after the rename, so a write cut short, even by SIGKILL or a power loss,
// leaves the old one as it was.
//
// It is kept as the reading grows (KeptReadingWriter), so that a zuv killed
// mid-reading keeps all but its last second: each key adds to the text the
// writer holds, and a thread of the writer's own writes the file out at
// most once a second. That write syncs to the disk, which can take a busy
// disk a long time; on the viewer's thread it would hold the sync point
// and the frames behind it, so it never runs there: the viewer's thread
// only hands over what the key added.
#pragma once

#include <condition_variable>
#include <filesystem>
#include <initializer_list>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "frontends/headless/capture_script.h"
#include "frontends/places/place_front_end.h"
#include "tools/settings.h"

namespace tools::zuv {

// The folder kept readings go in; empty when neither XDG_STATE_HOME nor
// HOME gives one.
std::filesystem::path keptReadingFolder(const EnvironmentLookup& lookup);

// Puts `text`, its parts one after the other, in `file` inside `folder`
// (made if need be) as every kept file is put: written whole and synced,
// renamed over the old one, the folder synced; no parts take the file
// away. Throws output::OutputError.
void keepStateFile(const std::filesystem::path& folder, const std::filesystem::path& file,
                   std::initializer_list<std::string_view> text);

// The place to carry on from that is kept for the article `fingerprint` in
// `folder`, if one is: the kept reading less an Esc or break key that ended
// it (a zuv killed in the closing sequence kept the Esc; carrying on, the
// reader is back before the end). A kept text this zuv cannot read is
// handed back as it is, for the place's reader to refuse.
std::optional<std::string> keptPlace(const std::filesystem::path& folder, std::string_view fingerprint);

// Keeps `reading` for the article `fingerprint` in `folder` (made if
// missing); a reading without keys takes the kept one away. Throws
// output::OutputError.
void keepReading(const std::filesystem::path& folder, std::string_view fingerprint,
                 const std::vector<frontends::headless::KeyEvent>& reading);

// Keeps a reading as it grows, for the article `fingerprint` in `folder`;
// keeps nothing when either is empty. Called on the viewer's thread; the
// file is written by the writer's own.
class KeptReadingWriter {
 public:
  KeptReadingWriter(std::filesystem::path folder, std::string fingerprint);
  ~KeptReadingWriter();  // stops the writer, after a write it has begun
  KeptReadingWriter(const KeptReadingWriter&) = delete;
  KeptReadingWriter& operator=(const KeptReadingWriter&) = delete;

  // `reading` is the one of the call before with keys added at its end
  // (PlaceOptions::reading_grew); costs what the keys add, at any length
  // of reading.
  void grow(const std::vector<frontends::headless::KeyEvent>& reading);
  // The reading went back (the reader's Back): `reading`, the keys left,
  // is kept in place of the one before, and grows from there.
  void startAgain(const std::vector<frontends::headless::KeyEvent>& reading);
  // The reading has ended: the writer stops and the whole of `reading` is
  // kept (keepReading). Throws output::OutputError.
  void finish(const std::vector<frontends::headless::KeyEvent>& reading);

 private:
  void hand(std::size_t from, bool afresh);
  void writeWhileReading();
  void stop() noexcept;

  std::filesystem::path folder_;
  std::string fingerprint_;
  frontends::places::ReadingText text_;  // the viewer thread's
  std::mutex handing_;
  std::condition_variable handed_;
  // Guarded by handing_: the text added since the writer last took it, or
  // (afresh_) the whole text in place of what it took.
  std::string pending_;
  bool afresh_ = false;
  bool stopping_ = false;
  std::thread writer_;
};

}  // namespace tools::zuv
