/*
 * Builds the whole report in memory, writes it once, then ends the program.
 */
#include "console/runtime.h"

#include <cstdio>
#include <string>

namespace console {

void runtimeError(pc::Machine& machine, int error, std::string_view location) {
  char number[8];
  // The remainder bounds the width: 1005 prints as 005, 2 as 002.
  std::snprintf(number, sizeof number, "%03d", error % 1000);
  std::string report = "Runtime error ";
  report += number;
  report += " at ";
  report += location;
  report += ".\r\n";
  machine.writeStandardOutput(report);
  machine.terminate(error);
}

}  // namespace console
