// The watching viewer's word on moved sections: each run's article checked
// as zuv-check checks it, and what a save changed in where its sections
// start said as the checker's finding, for the section being read (the
// reading's watch knows it: tools/reading_watch.h).
#pragma once

#include <optional>
#include <string>

#include "tools/zuv_check/article_check.h"

namespace tools::zuv {

class SectionNotes {
 public:
  // Checks zuv-05.txt as it is now. The note for the reader of `section`
  // (zuv_check::sectionShiftNote) of what changed since the last look;
  // empty the first time, when nothing moved, and when the file cannot be
  // read (the program says why).
  std::string afterSave(int section);

 private:
  std::optional<zuv_check::ArticleReport> last_;
};

}  // namespace tools::zuv
