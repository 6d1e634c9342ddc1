// The language runtime's termination: the runtime error report and the exit
// status, from wherever the error happened.
#pragma once

#include <string_view>

#include "pc/machine.h"

namespace console {

// Writes "Runtime error NNN at LOCATION." and CR LF to standard output and
// ends the program with NNN as its exit status.
[[noreturn]] void runtimeError(pc::Machine& machine, int error, std::string_view location);

}  // namespace console
