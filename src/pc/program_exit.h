// Ending the program from anywhere: DOS function 4Ch, or the runtime's
// termination after an error or Ctrl-Break. It unwinds to the program's entry,
// which returns the status, so one process can run the program many times.
#pragma once

namespace pc {

struct ProgramExit {
  int status;
};

}  // namespace pc
