// AdPlug's HSC player (ChscPlayer, Debian's libadplug-dev) as the oracle for
// our player: the same module loaded and run tick by tick, its chip traced
// into the same lines as zuv-music's regs and writes.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace music_test {

struct OracleTrace {
  std::vector<std::string> registers;   // "T <512 hex>", T = 0..ticks
  std::vector<std::string> writes;      // "T rr vv" / "T init"
  std::vector<unsigned> orderPosition;  // after each tick, from 1
};

// The first line where two traces part, with the lines before it.
::testing::AssertionResult sameTrace(const std::vector<std::string>& ours, const std::vector<std::string>& adplug);

// Throws when AdPlug refuses the module.
OracleTrace runAdplug(std::span<const std::uint8_t> module, int ticks);

// A VGM file as AdPlug's VGM player (CvgmPlayer) plays it through to its
// end, and on from its loop point to the first wait there.
struct OracleVgm {
  std::string title;
  std::vector<std::string> writes;  // "rr vv", in order
  double seconds = 0;               // the waits up to the end, summed
};

// Throws when AdPlug refuses the file.
OracleVgm playVgmWithAdplug(const std::string& path);

}  // namespace music_test
