// The watching viewer's word on moved sections: each run's article checked
// as zuv-check checks it, and what a save changed in where its sections
// start said as the checker's finding, for the section being read, which
// the viewer tells it as it watches the runs.
#pragma once

#include <optional>
#include <string>

#include "driver/program.h"
#include "tools/zuv_check/article_check.h"

namespace tools::zuv {

class SectionNotes final : public driver::ProgramWatcher {
 public:
  // Checks zuv-05.txt as it is now. The note for the reader of the section
  // last shown (zuv_check::sectionShiftNote) of what changed since the last
  // look; empty the first time, when nothing moved, and when the file cannot
  // be read (the program says why).
  std::string afterSave();

  void sectionShown(int section, int) override { section_ = section; }
  void lineScrolledIn(int) override {}

 private:
  int section_ = 1;
  std::optional<zuv_check::ArticleReport> last_;
};

}  // namespace tools::zuv
