// The program's own tune against AdPlug's player: 2000 ticks, about 110
// seconds, over more than one loop of its order list.
#include <gtest/gtest.h>

#include <vector>

#include "adplug_oracle.h"
#include "music/music_module.h"
#include "tools/zuv_music/music_trace.h"

namespace music_test {
namespace {

TEST(TuneOracleTest, TheTuneMatchesAdplugFor2000Ticks) {
  constexpr int kTicks = 2000;
  const std::vector<std::uint8_t> tune(music::kMusicModule.begin(), music::kMusicModule.end());
  const OracleTrace adplug = runAdplug(tune, kTicks);
  EXPECT_TRUE(sameTrace(tools::zuv_music::traceWrites(tune, kTicks), adplug.writes));
  EXPECT_TRUE(sameTrace(tools::zuv_music::traceRegisters(tune, kTicks), adplug.registers));
}

}  // namespace
}  // namespace music_test
