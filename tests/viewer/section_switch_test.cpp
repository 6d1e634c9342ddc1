/*
 * Checks the sideways slide between two pictures and the section switch that a viewer makes with
 * the previous and next keys. The slide tests run on a bare machine filled with a made-up picture
 * and compare text memory with that picture and the incoming one, cell by cell. The switch tests
 * run a whole viewer over an article written for the test, put a section up with show, call the
 * key routine and then look at the screen, the text colour and the stored top lines. Each test
 * starts from a fresh machine, so nothing carries over between them.
 */
#include <gtest/gtest.h>

#include <string>

#include "viewer/viewer.h"
#include "viewer_fixture.h"

namespace viewer_test {
namespace {

// Codes 24 and 25 are the up and down arrows of the PC character set; they replace the first
// character of a text row.
constexpr char kUpMarker = 24;
constexpr char kDownMarker = 25;

// Cell (row, column) of a picture made for the test: character = column,
// attribute = row, so every cell is told apart.
screen::Picture numberedPicture(std::uint8_t character_offset) {
  // With offset 0 the characters are 1 to 80, with offset 100 they are 101 to 180. The ranges
  // don't overlap and fit in a byte, so a cell also tells which picture it came from.
  screen::Picture picture{};
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      const auto at = static_cast<std::size_t>(screen::Picture::cellAt(row, column)) * 2;
      picture.bytes[at] = static_cast<std::uint8_t>(character_offset + column);
      picture.bytes[at + 1] = static_cast<std::uint8_t>(row);
    }
  }
  return picture;
}

struct Cell {
  std::uint8_t character, attribute;
  friend bool operator==(const Cell&, const Cell&) = default;
};

Cell screenCell(const pc::Machine& machine, int row, int column) {
  const auto at = static_cast<std::size_t>(screen::Picture::cellAt(row, column)) * 2;
  return {machine.textMemory()[at], machine.textMemory()[at + 1]};
}

Cell pictureCell(const screen::Picture& picture, int row, int column) {
  const int cell = screen::Picture::cellAt(row, column);
  return {picture.character(cell), picture.attribute(cell)};
}

class SlideTest : public ::testing::Test {
 protected:
  // The members below are initialised before this body runs, so the machine and old_screen are
  // ready to use here.
  SlideTest() { screen::copyCells(machine, screen::cellsOf(old_screen), 0, 0, screen::kCellCount); }

  pc::NullFrontEnd front_end;
  pc::Machine machine{pc::MachineConfig{.speed = pc::kPc486Speed}, front_end};
  const screen::Picture old_screen = numberedPicture(0);
  const screen::Picture incoming = numberedPicture(100);
};

TEST_F(SlideTest, FirstStepFromTheRightPutsPictureColumnsOneAndTwoAtTheRightEdge) {
  viewer::slideStepFromRight(machine, incoming, 0);
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 78; ++column) {
      // The old screen has moved two columns left: its column 3 is now in column 1, its column 80
      // in column 78.
      ASSERT_EQ(screenCell(machine, row, column), pictureCell(old_screen, row, column + 2)) << row << "," << column;
    }
    EXPECT_EQ(screenCell(machine, row, 79), pictureCell(incoming, row, 1)) << row;
    EXPECT_EQ(screenCell(machine, row, 80), pictureCell(incoming, row, 2)) << row;
  }
}

// Mirror case: the picture enters with its right edge first, and old column 1 lands in column 3.
TEST_F(SlideTest, FirstStepFromTheLeftPutsPictureColumnsSeventyNineAndEightyAtTheLeftEdge) {
  viewer::slideStepFromLeft(machine, incoming, 0);
  for (int row = 1; row <= 25; ++row) {
    EXPECT_EQ(screenCell(machine, row, 1), pictureCell(incoming, row, 79)) << row;
    EXPECT_EQ(screenCell(machine, row, 2), pictureCell(incoming, row, 80)) << row;
    for (int column = 3; column <= 80; ++column) {
      ASSERT_EQ(screenCell(machine, row, column), pictureCell(old_screen, row, column - 2)) << row << "," << column;
    }
  }
}

TEST_F(SlideTest, AWholeSlideEitherWayLeavesThePictureCellForCell) {
  for (auto slide : {viewer::slideInFromRight, viewer::slideInFromLeft}) {
    // Refilled for each direction; otherwise the second slide would start on the finished picture
    // and pass even if it moved nothing.
    screen::copyCells(machine, screen::cellsOf(old_screen), 0, 0, screen::kCellCount);
    slide(machine, incoming);
    EXPECT_TRUE(std::equal(incoming.bytes.begin(), incoming.bytes.end(), machine.textMemory().begin()));
  }
}

class SectionSwitchTest : public ::testing::Test {
 protected:
  // The folder is declared before pc, so it exists when the article is written, and the article is
  // complete before ViewerMachine opens and indexes it.
  SectionSwitchTest() : pc(writeArticle(folder, {})) {}

  // Looks at the header rows and the first text row only; callers check row 25 themselves where
  // the down marker matters.
  void expectSectionShown(int section_number, int top) const {
    const article::Section section = article::kSectionTable.section(section_number);
    EXPECT_EQ(pc.viewer.state.currentSection, section_number);
    for (int row = 1; row <= section.headerRows; ++row) {
      EXPECT_EQ(pc.rowText(row), pc.pictureRow(section.pictureIndex, row)) << row;
    }
    std::string first = ViewerMachine::rowOfLine(numberedLine(top));
    if (top > section.startLine) first[0] = kUpMarker;
    EXPECT_EQ(pc.rowText(section.headerRows + 1), first);
    EXPECT_EQ(pc.textColour(), (pc::DacColour{pc::Dac6(62), pc::Dac6(62), pc::Dac6(62)}));
  }

  testing_support::TempDir folder;  // outlives the machine, which holds the article open
  ViewerMachine pc;
};

TEST_F(SectionSwitchTest, ShowFirstSectionSlidesSectionOneInFromABlankScreen) {
  console::setTextMode(pc.console);
  viewer::showFirstSection(pc.viewer);
  expectSectionShown(1, 27);
  std::string bottom = ViewerMachine::rowOfLine(numberedLine(43));
  bottom[0] = kDownMarker;
  EXPECT_EQ(pc.rowText(25), bottom);
}

TEST_F(SectionSwitchTest, EachSectionKeepsItsOwnTopLine) {
  pc.show(4, 300);
  screen::fadeTextIn(pc.machine);
  viewer::nextSection(pc.viewer);
  // Section 5 has not been shown before, so 665 comes from the initial viewer state.
  expectSectionShown(5, 665);
  viewer::previousSection(pc.viewer);
  expectSectionShown(4, 300);  // line 300 on row 12, both markers
  EXPECT_EQ(pc.rowText(25)[0], kDownMarker);
  EXPECT_EQ(pc.viewer.state.topLine[5], 665);
}

TEST_F(SectionSwitchTest, ThereIsNoSectionBeforeOneOrAfterEight) {
  struct Bound {
    int section, top;
    void (*key)(viewer::Viewer&);
  };
  const Bound bounds[] = {{1, 27, viewer::previousSection}, {8, 924, viewer::nextSection}};
  for (const Bound& b : bounds) {
    pc.show(b.section, b.top);
    screen::fadeTextIn(pc.machine);
    const pc::TextMemory text = pc.machine.textMemory();
    const pc::DacRegisters colours = pc.machine.dac().registers();
    // A fade out and back in could restore the same colours, so the unchanged clock is what proves
    // that no effect ran.
    const pc::EmulatedTime before = pc.machine.now();
    b.key(pc.viewer);
    EXPECT_EQ(pc.viewer.state.currentSection, b.section);
    EXPECT_EQ(pc.machine.textMemory(), text);
    EXPECT_EQ(pc.machine.dac().registers(), colours);
    EXPECT_EQ(pc.machine.now(), before);  // no fade, no slide
  }
}

}  // namespace
}  // namespace viewer_test
