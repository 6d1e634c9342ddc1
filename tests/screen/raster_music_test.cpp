// The raster bar fed by the real music player: the status record the player
// fills on each tick of the tune gives the bar the height its
// channel triggers make.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

#include "machine_fixture.h"
#include "music/music_module.h"
#include "music/music_player.h"
#include "screen/raster.h"

namespace screen_test {
namespace {

TEST(RasterMusicTest, TheTunesTriggersSetTheBarThroughThePlayersStatus) {
  ScreenMachine pc;
  music::MusicPlayer player;
  music::playerStartUp(player, pc.machine, {}, [](std::string_view) {});
  music::startModule(player, music::kMusicModule);
  screen::RasterState raster;
  screen::buildSineTable(raster);

  std::set<int> levels_seen;
  int ticks = 0;
  // Once through the tune: until it first returns to order position 0.
  while (music::getPlayerStatus(player)[14] == 0) {
    ASSERT_LT(++ticks, 20'000) << "the tune never loops";
    const std::int64_t next_tick = pc.machine.ticksElapsed() + 1;
    pc.machine.wait(pc::tickTime(next_tick).ns - pc.machine.now().ns);
    ASSERT_EQ(pc.machine.ticksElapsed(), next_tick);

    const auto struck = std::count_if(player.core.triggers.begin(), player.core.triggers.end(),
                                      [](std::uint8_t trigger) { return trigger != 0; });
    const std::int16_t level = music::musicLevel(music::getPlayerStatus(player));
    ASSERT_EQ(level, 7 * struck) << "tick " << next_tick;
    levels_seen.insert(level);

    screen::drawRasterFrame(pc.machine, raster, level);
    const auto bar_writes =
        std::count_if(pc.machine.currentFrame().dac_writes.begin(), pc.machine.currentFrame().dac_writes.end(),
                      [](const pc::DacWrite& write) { return write.index == screen::kRasterRegister; });
    ASSERT_EQ(bar_writes, 2 * (level + 1) + 1) << "tick " << next_tick;  // the bar, then black
  }
  // The tune strikes several channels at once often enough for the bar to
  // move through more than a couple of heights.
  EXPECT_GE(levels_seen.size(), 4u);
}

}  // namespace
}  // namespace screen_test
