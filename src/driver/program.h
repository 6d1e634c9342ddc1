// The program's entry: start-up, the main loop and its key dispatch, and the
// hand-over to the exit. One function takes a machine and the command line,
// runs the program to its end, tells the machine's front end of the end and
// returns the exit status, so the viewer, the page, the capture tool, the
// tests and the benchmarks all run the same program the same way.
#pragma once

#include <span>
#include <string>

#include "pc/machine.h"

namespace driver {

// Runs the program on `machine` with `args` as its command line, to its end;
// the front end gets the final screen (Machine::programEnded). The exit
// status.
int runProgram(pc::Machine& machine, std::span<const std::string> args);
// The same on a machine of `config` shown on `front_end`, made for the run.
int runProgram(const pc::MachineConfig& config, pc::FrontEnd& front_end, std::span<const std::string> args);
// The same, and `section` set to the section the reader was in when the
// program ended (1 before the first is shown), for a caller that says
// something of it (the watching viewer's note of moved sections).
int runProgram(const pc::MachineConfig& config, pc::FrontEnd& front_end, std::span<const std::string> args,
               int& section);

}  // namespace driver
