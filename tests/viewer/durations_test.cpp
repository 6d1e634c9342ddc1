// How long the unpaced effects last on the 486 speed model with the bundled
// issue: a section slide about a quarter of a second, an End run through the
// longest section (section 4, 437 steps) a few seconds.
#include <gtest/gtest.h>

#include <cstdio>

#include "viewer/viewer.h"
#include "viewer_fixture.h"

namespace viewer_test {
namespace {

double seconds(std::int64_t ns) { return static_cast<double>(ns) / 1e9; }

TEST(DurationsTest, SlideAndEndRunOnTheBundledIssue) {
  ViewerMachine pc(ZUV_ISSUE_DIR);

  pc.show(3, 89);
  pc::EmulatedTime start = pc.machine.now();
  viewer::slideInFromRight(pc.machine, screen::kPictureBank[1]);
  const std::int64_t slide_ns = pc.machine.now() - start;

  pc.show(4, 204);
  start = pc.machine.now();
  viewer::onEnd(pc.viewer);
  const std::int64_t end_run_ns = pc.machine.now() - start;
  ASSERT_EQ(pc.top(), 641);

  start = pc.machine.now();
  viewer::previousSection(pc.viewer);
  const std::int64_t switch_ns = pc.machine.now() - start;

  std::printf("slide %.3f s, End run through section 4 %.3f s (%.2f ms a step), section switch %.3f s\n",
              seconds(slide_ns), seconds(end_run_ns), seconds(end_run_ns) * 1000 / 437, seconds(switch_ns));
  RecordProperty("slide_ms", static_cast<int>(slide_ns / pc::kNsPerMs));
  RecordProperty("end_run_ms", static_cast<int>(end_run_ns / pc::kNsPerMs));
  EXPECT_GT(slide_ns, 150 * pc::kNsPerMs);
  EXPECT_LT(slide_ns, 400 * pc::kNsPerMs);
  EXPECT_GT(end_run_ns, 1 * pc::kNsPerSecond);
  EXPECT_LT(end_run_ns, 6 * pc::kNsPerSecond);
}

}  // namespace
}  // namespace viewer_test
