#include "viewer/scroll_steps.h"

#include <gtest/gtest.h>

namespace viewer_test {
namespace {

using article::kSectionTable;

struct StepCase {
  int section;
  int topLine;
  int pageUp, pageDown, home, end;
};

// Section 1: lines 27..62, 8 header rows, page 16. Section 2: lines 66..72
// in a window of 18 rows. Section 4: lines 204..654, 11 header rows, page 13.
TEST(ScrollStepsTest, StepCountsOfEachKey) {
  const StepCase cases[] = {
      {1, 27, 0, 16, 0, 19},                               // at the start: a full page down
      {1, 43, 16, 3, 16, 3},                               // only 3 lines left below
      {1, 46, 16, 0, 19, 0},                               // at the end: line 62 on row 25
      {1, 30, 3, 16, 3, 16},                               // 3 lines left above
      {2, 66, 0, -11, 0, -11},                             // shorter than its window: never moves
      {4, 300, 13, 13, 96, 341}, {4, 641, 13, 0, 437, 0},  // 641 + 13 = 654, the end line
      {4, 628, 13, 13, 424, 13},                           // exactly two pages to the end
  };
  for (const StepCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << "section " << c.section << " t " << c.topLine);
    const article::Section section = kSectionTable.section(c.section);
    EXPECT_EQ(viewer::pageUpSteps(section, c.topLine), c.pageUp);
    EXPECT_EQ(viewer::pageDownSteps(section, c.topLine), c.pageDown);
    EXPECT_EQ(viewer::homeSteps(section, c.topLine), c.home);
    EXPECT_EQ(viewer::endSteps(section, c.topLine), c.end);
  }
}

}  // namespace
}  // namespace viewer_test
