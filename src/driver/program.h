// The program's entry: start-up, the main loop and its key dispatch, and the
// hand-over to the exit. One function takes a machine and the command line,
// runs the program to its end, tells the machine's front end of the end and
// returns the exit status, so the viewer, the page, the capture tool, the
// tests and the benchmarks all run the same program the same way.
#pragma once

#include <span>
#include <string>

#include "pc/machine.h"
#include "viewer/viewer.h"

namespace driver {

// Follows the reading beside the program: the sections shown, the lines
// scrolled in (viewer::Watcher).
using ProgramWatcher = viewer::Watcher;

// Runs the program on `machine` with `args` as its command line, to its end;
// the front end gets the final screen (Machine::programEnded). The exit
// status. A watcher, if given, is told what the viewer shows.
int runProgram(pc::Machine& machine, std::span<const std::string> args, ProgramWatcher* watcher = nullptr);
// The same on a machine of `config` shown on `front_end`, made for the run.
int runProgram(const pc::MachineConfig& config, pc::FrontEnd& front_end, std::span<const std::string> args,
               ProgramWatcher* watcher = nullptr);

}  // namespace driver
