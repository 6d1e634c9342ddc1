#include <gtest/gtest.h>

#include <string>

#include "pc/pc_keys.h"
#include "viewer/viewer.h"
#include "viewer_fixture.h"

namespace viewer_test {
namespace {

constexpr char kUpMarker = 24;
constexpr char kDownMarker = 25;

class TextWindowTest : public ::testing::Test {
 protected:
  explicit TextWindowTest(const std::map<int, std::string>& special_lines = {})
      : pc(writeArticle(folder, special_lines)) {}

  // The window of the current section as drawPage shows it at top line
  // `top`, one full line per row, markers in column 1.
  void expectPage(int section_number, int top) const {
    const article::Section section = article::kSectionTable.section(section_number);
    for (int row = section.headerRows + 1; row <= 25; ++row) {
      const int line = top + row - section.headerRows - 1;
      std::string expected =
          line <= section.endLine ? ViewerMachine::rowOfLine(numberedLine(line)) : std::string(80, ' ');
      if (row == section.headerRows + 1 && top > section.startLine) expected[0] = kUpMarker;
      if (row == 25 && top + 24 - section.headerRows < section.endLine) expected[0] = kDownMarker;
      EXPECT_EQ(pc.rowText(row), expected) << "row " << row;
    }
  }

  testing_support::TempDir folder;  // outlives the machine, which holds the article open
  ViewerMachine pc;
};

TEST_F(TextWindowTest, DrawPageShowsTheWindowWithTheMarkersThatApply) {
  pc.show(1, 27);
  for (int row = 1; row <= 8; ++row) EXPECT_EQ(pc.rowText(row), pc.pictureRow(7, row)) << row;
  expectPage(1, 27);  // down marker only
  pc.show(4, 300);
  expectPage(4, 300);  // both markers
  pc.show(4, 641);
  expectPage(4, 641);  // up marker only: line 654 on row 25
}

TEST_F(TextWindowTest, PageKeysOfSectionOneStepSixteenThenThree) {
  pc.show(1, 27);
  struct Step {
    void (*key)(viewer::Viewer&);
    int topAfter;
  };
  const Step steps[] = {
      {viewer::onPageDown, 43}, {viewer::onPageDown, 46}, {viewer::onPageDown, 46},
      {viewer::onPageUp, 30},   {viewer::onPageUp, 27},   {viewer::onPageUp, 27},
  };
  for (const Step& step : steps) {
    step.key(pc.viewer);
    EXPECT_EQ(pc.top(), step.topAfter);
  }
  pc.show(1, 46);
  EXPECT_EQ(pc.rowText(25), ViewerMachine::rowOfLine(numberedLine(62)));  // the end line, no down marker
}

TEST_F(TextWindowTest, KeysAtTheBoundsDoNothing) {
  struct Bound {
    int section, top;
    void (*key)(viewer::Viewer&);
  };
  const Bound bounds[] = {
      {1, 27, viewer::onUp},
      {1, 27, viewer::onPageUp},
      {1, 27, viewer::onHome},
      {1, 46, viewer::onDown},
      {1, 46, viewer::onPageDown},
      {1, 46, viewer::onEnd},
      // Section 2 is shorter than its window: no key moves it.
      {2, 66, viewer::onUp},
      {2, 66, viewer::onDown},
      {2, 66, viewer::onPageUp},
      {2, 66, viewer::onPageDown},
      {2, 66, viewer::onHome},
      {2, 66, viewer::onEnd},
  };
  for (const Bound& b : bounds) {
    pc.show(b.section, b.top);
    const pc::TextMemory before = pc.machine.textMemory();
    b.key(pc.viewer);
    EXPECT_EQ(pc.top(), b.top);
    EXPECT_EQ(pc.machine.textMemory(), before);
  }
}

TEST_F(TextWindowTest, SectionTwoShowsItsSevenLinesAndNoMarkers) {
  pc.show(2, 66);
  for (int row = 8; row <= 14; ++row) EXPECT_EQ(pc.rowText(row), ViewerMachine::rowOfLine(numberedLine(58 + row)));
  for (int row = 15; row <= 25; ++row) EXPECT_EQ(pc.rowText(row), pc.pictureRow(8, row));
}

// The marker cells are blanked before each row move, so the line that
// moves off a marker cell keeps a blank in column 1.
TEST_F(TextWindowTest, EachScrollStepLeavesOneLineWithABlankInColumnOne) {
  pc.show(1, 27);
  viewer::onDown(pc.viewer);  // t 28: line 43 moves from row 25 to row 24
  std::string line43 = ViewerMachine::rowOfLine(numberedLine(43));
  line43[0] = ' ';
  EXPECT_EQ(pc.rowText(24), line43);
  std::string line44 = ViewerMachine::rowOfLine(numberedLine(44));
  line44[0] = kDownMarker;
  EXPECT_EQ(pc.rowText(25), line44);
  std::string line28 = ViewerMachine::rowOfLine(numberedLine(28));
  line28[0] = kUpMarker;
  EXPECT_EQ(pc.rowText(9), line28);

  viewer::onUp(pc.viewer);  // t 27: line 28 moves from row 9 to row 10
  std::string line28_moved = ViewerMachine::rowOfLine(numberedLine(28));
  line28_moved[0] = ' ';
  EXPECT_EQ(pc.rowText(10), line28_moved);
  EXPECT_EQ(pc.rowText(9), ViewerMachine::rowOfLine(numberedLine(27)));
  EXPECT_EQ(pc.rowText(24), ViewerMachine::rowOfLine(numberedLine(42)));
}

// Home and End test the keyboard after every step: a key that arrives
// during a step ends the run after it, and is read and dropped.
TEST_F(TextWindowTest, HomeStopsAfterTheStepDuringWhichAKeyArrives) {
  pc.show(4, 301);
  // One step's length, measured on Up: the same row move, seek, read and
  // write as a step of Home.
  const pc::EmulatedTime before_up = pc.machine.now();
  viewer::onUp(pc.viewer);
  ASSERT_EQ(pc.top(), 300);
  const std::int64_t step_ns = pc.machine.now() - before_up;

  // Keys arrive at frame starts: start Home so that one falls half-way
  // through its fifth step.
  const std::int64_t lead_ns = 4 * step_ns + step_ns / 2;
  const pc::EmulatedTime press = pc::frameStartTime(pc::beamAt(pc.machine.now() + lead_ns).frame + 1);
  pc.machine.wait(press - (pc.machine.now() + lead_ns));
  pc.frontEnd.pressAt(press, *pc::printableKeystroke('x'));

  viewer::onHome(pc.viewer);
  EXPECT_TRUE(pc.frontEnd.pressed());
  EXPECT_EQ(pc.top(), 295);
  EXPECT_FALSE(console::keyWaiting(pc.console));  // the key is lost
}

TEST_F(TextWindowTest, AKeyAlreadyWaitingLetsHomeAndEndRunOneStep) {
  pc.show(4, 300);
  pc.machine.pressKey(*pc::printableKeystroke('x'));
  viewer::onHome(pc.viewer);
  EXPECT_EQ(pc.top(), 299);
  EXPECT_FALSE(console::keyWaiting(pc.console));
  pc.machine.pressKey(pc::kKeyEscape);
  viewer::onEnd(pc.viewer);
  EXPECT_EQ(pc.top(), 300);
  EXPECT_FALSE(console::keyWaiting(pc.console));
}

TEST_F(TextWindowTest, AKeyDuringEndStopsTheRunAndIsSwallowedEscIncluded) {
  for (const pc::Keystroke key : {pc::kKeyEscape, pc::kKeyDown}) {
    SCOPED_TRACE(int{key.scan});
    pc.show(4, 204);
    pc.frontEnd.pressAt(pc.machine.now() + 100 * pc::kNsPerMs, key);
    viewer::onEnd(pc.viewer);
    EXPECT_TRUE(pc.frontEnd.pressed());
    EXPECT_GT(pc.top(), 204);
    EXPECT_LT(pc.top(), 641);
    EXPECT_FALSE(console::keyWaiting(pc.console));  // both codes of an extended key read
    const int stopped_at = pc.top();
    viewer::onDown(pc.viewer);  // and the viewer goes on
    EXPECT_EQ(pc.top(), stopped_at + 1);
  }
}

// No write from column 1 is longer than 79 characters: column 80 of the
// window stays blank and the screen never scrolls, even from row 25.
class LongLinesTest : public TextWindowTest {
 protected:
  LongLinesTest()
      : TextWindowTest({{27, std::string(90, 'a')},
                        {30, std::string(100, 'b')},
                        {43, std::string(79, 'c')},
                        {44, std::string(80, 'd')}}) {}

  void expectHeaderInPlace() const {
    for (int row = 1; row <= 8; ++row) ASSERT_EQ(pc.rowText(row), pc.pictureRow(7, row)) << row;
  }
};

TEST_F(LongLinesTest, LinesAreCutToSeventyNineColumnsInEveryRoutine) {
  pc.show(1, 27);
  expectHeaderInPlace();
  EXPECT_EQ(pc.rowText(9), std::string(79, 'a') + " ");
  EXPECT_EQ(pc.rowText(12), std::string(79, 'b') + " ");
  EXPECT_EQ(pc.rowText(13), ViewerMachine::rowOfLine(numberedLine(31)));
  EXPECT_EQ(pc.rowText(25), kDownMarker + std::string(78, 'c') + " ");  // exactly 79: no scroll

  viewer::onDown(pc.viewer);  // line 44 comes in on row 25
  expectHeaderInPlace();
  EXPECT_EQ(pc.rowText(24), " " + std::string(78, 'c') + " ");
  EXPECT_EQ(pc.rowText(25), kDownMarker + std::string(78, 'd') + " ");

  viewer::onUp(pc.viewer);  // line 27 comes back in on row 9
  expectHeaderInPlace();
  EXPECT_EQ(pc.rowText(9), std::string(79, 'a') + " ");
}

}  // namespace
}  // namespace viewer_test
