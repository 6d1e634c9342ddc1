// ZUV_RECORD's file: the reading as a capture script (zuv-capture replays
// it to the same frames), kept at the path itself as the reading grows. The
// head is written at the start, so that a path that cannot be written is
// said before the reader has read anything; each key event once it is
// complete (the sync point it came in has ended), written through to the
// file, so a zuv killed even by SIGKILL leaves every key read so far; the
// `until` line at the end. A record cut short has no `until`, and is
// replayed as the reading so far (capture_script.h: a script's default
// end). A run again at the place (a watched article changed) goes on
// adding to it, so a record is never made shorter by a later run; only the
// reader's Back takes a key away (startAgain). It is written on the
// viewer's thread, at the sync point: a line's write(2) into the page cache
// and, after a Back, a rename; nothing waits for the disk.
#pragma once

#include <string>
#include <vector>

#include "frontends/calm_view.h"
#include "frontends/headless/capture_script.h"
#include "output/output_file.h"
#include "pc/emulated_time.h"

namespace tools::zuv {

class ReadingRecord {
 public:
  // Writes the head at `path` (a regular file written beside it and renamed
  // over it, then grown where it stands: OutputFile::publish). A
  // reading kept calm says so at its head, so that zuv-capture replays it
  // calm. Throws output::OutputError.
  ReadingRecord(const std::string& path, frontends::Motion motion);
  // `reading` grew, each of its key events complete (PlaceOptions::
  // reading_grew): the events not yet written are added.
  void grow(const std::vector<frontends::headless::KeyEvent>& reading);
  // Back took the reading's last key away: a regular file is written again
  // with `reading`, the keys left (beside it, renamed over it whole), and
  // grows from there. A FIFO or device cannot take back what it was given:
  // it keeps that key, and the keys after it are added.
  void startAgain(const std::vector<frontends::headless::KeyEvent>& reading);
  // Adds the events not yet written and `until` at `end`; whether the
  // whole reading is kept. A failure stops the writing and is kept, for
  // the caller to say after the run.
  bool finish(const std::vector<frontends::headless::KeyEvent>& reading, pc::EmulatedTime end);
  const std::string& failure() const { return failure_; }

 private:
  void begin(const std::vector<frontends::headless::KeyEvent>& reading);
  void add(const std::vector<frontends::headless::KeyEvent>& reading);

  output::OutputFile file_;
  frontends::Motion motion_;
  bool rewritable_;          // a regular file, written again after a Back
  std::size_t written_ = 0;  // key events written
  std::string failure_;
};

}  // namespace tools::zuv
