// AdPlug's HSC player (the format's reference) run on module bytes, with
// every register write it makes recorded.
#pragma once

#include <cstdint>
#include <vector>

#include "tune_compiler.h"

namespace tune_test {

struct RegisterWrite {
  int reg;
  int value;
};

struct OracleTick {
  unsigned orderPosition;  // after the tick
  std::vector<RegisterWrite> writes;
};

// Loads the module into AdPlug's ChscPlayer and plays `tickCount` timer ticks.
// writesAtLoad receives the writes of loading and starting.
std::vector<OracleTick> playWithReference(const tune::ModuleBytes& module, int tickCount,
                                          std::vector<RegisterWrite>* writesAtLoad = nullptr);

}  // namespace tune_test
