// The program's entry: start-up, the main loop and its key dispatch, and the
// hand-over to the exit. One function takes a machine and the command line
// and returns the exit status, so the viewer, the capture tool and the tests
// all run the same program.
#pragma once

#include <span>
#include <string>

#include "pc/machine.h"

namespace driver {

int runProgram(pc::Machine& machine, std::span<const std::string> args);

}  // namespace driver
