// The program's entry: start-up, the main loop and its key dispatch, and the
// hand-over to the exit. One function takes a machine and the command line
// and returns the exit status, so the viewer, the capture tool and the tests
// all run the same program.
#pragma once

#include <span>
#include <string>

#include "pc/machine.h"

namespace viewer {
struct ViewerState;
}

namespace driver {

// The viewer's facts while the reader reads, for the views of the reading
// beside the screen (tools/reading_watch.h reads them at each sync point):
// from the moment the first section has been shown until the main loop
// ends (Esc, or any other end of the program). Read only.
class ReadingFacts {
 public:
  // Whether the reader is reading: the facts below hold.
  bool reading() const { return viewer_ != nullptr; }
  // The section on the screen, 1..8 (from the key that changes it on,
  // while its picture slides in).
  int currentSection() const;
  // The current section's top line: the article line on its window's
  // first row.
  int topLine() const;

 private:
  friend class ReadingFactsHold;
  const viewer::ViewerState* viewer_ = nullptr;
};

// `facts`, when given, follows the run's reading.
int runProgram(pc::Machine& machine, std::span<const std::string> args, ReadingFacts* facts = nullptr);

}  // namespace driver
