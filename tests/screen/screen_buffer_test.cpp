/*
 * Checks the copying of character and attribute pairs into the emulated text screen, from the
 * screen itself, a stored picture or a title row. The copy tests start from a screen of known
 * cells, run one or more copies, then compare the whole screen with what it held before or with
 * the source, so a stray write fails as well as a wrong one. The emulated time a copy costs is
 * checked too, and the last test shows whole pictures from the bank. Cells count from 0, row by
 * row, 80 to a row and two bytes each.
 */
#include "screen/screen_buffer.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "machine_fixture.h"

namespace screen_test {
namespace {

using screen::kCellCount;
using screen::kColumns;

struct Cell {
  std::uint8_t character;
  std::uint8_t attribute;
  // Compares both bytes, so a right character with a wrong attribute still fails.
  friend bool operator==(const Cell&, const Cell&) = default;
};

Cell screenCell(const pc::Machine& machine, int cell) {
  // The character is the even byte and the attribute the odd one after it: cell 81 is bytes 162
  // and 163.
  const auto at = static_cast<std::size_t>(cell) * 2;
  return {machine.textMemory()[at], machine.textMemory()[at + 1]};
}

Cell pictureCell(const screen::Picture& picture, int cell) {
  return {picture.character(cell), picture.attribute(cell)};
}

// Every cell of the screen different: character = cell mod 256, attribute
// = its row, so a cell moved to the wrong place shows.
pc::TextMemory numberedCells() {
  pc::TextMemory text{};
  for (int cell = 0; cell < kCellCount; ++cell) {
    text[static_cast<std::size_t>(cell) * 2] = static_cast<std::uint8_t>(cell);
    // The row tells apart cells whose characters repeat: cells 0 and 256 both hold character 0,
    // but their attributes are 1 and 4.
    text[static_cast<std::size_t>(cell) * 2 + 1] = static_cast<std::uint8_t>(cell / kColumns + 1);
  }
  return text;
}

screen::Picture letteredPicture() {
  screen::Picture picture{};
  for (int cell = 0; cell < kCellCount; ++cell) {
    picture.bytes[static_cast<std::size_t>(cell) * 2] = static_cast<std::uint8_t>('A' + cell % 26);
    // Row 15 of numberedCells() also has attribute 0x0F, but its characters run from 96 to 175,
    // clear of the letters 65 to 90, so a copied letter cannot pass for an untouched cell.
    picture.bytes[static_cast<std::size_t>(cell) * 2 + 1] = 0x0F;
  }
  return picture;
}

class CopyCellsTest : public ::testing::Test {
 protected:
  // The body runs after all members are initialised, so `before` is already filled although it is
  // declared further down.
  CopyCellsTest() { pc.machine.writeVideo(0, before); }

  // Cells [first, first + count) of the screen now hold what cells
  // [from, from + count) held before; every other cell is unchanged.
  void expectMoved(int from, int first, int count) const {
    for (int cell = 0; cell < kCellCount; ++cell) {
      const bool moved = cell >= first && cell < first + count;
      // With from 80, first 0 and count 1920, cell 5 must hold former cell 85, while cell 1925
      // lies outside the target and must hold its own former value.
      const int was = moved ? cell - first + from : cell;
      ASSERT_EQ(screenCell(pc.machine, cell), cellBefore(was)) << "cell " << cell;
    }
  }
  Cell cellBefore(int cell) const {
    return {before[static_cast<std::size_t>(cell) * 2], before[static_cast<std::size_t>(cell) * 2 + 1]};
  }

  ScreenMachine pc;
  const pc::TextMemory before = numberedCells();
};

struct ScreenMove {
  const char* what;
  int firstSource;
  int firstTarget;
  int count;
  // The smallest of the count, the cells left after the source and those left after the target.
  // From 800 to 880 with 1200 cells, the target has only 1120 left, which is 14 rows.
  int cellsCopied;  // after the cut at the end of the screen
};

TEST_F(CopyCellsTest, ScreenMovesReadEverySourceCellBeforeWriting) {
  const ScreenMove moves[] = {
      {"rows 1-24 down one row (target higher)", 0, 80, 24 * 80, 24 * 80},
      {"rows 2-25 up one row (target lower)", 80, 0, 24 * 80, 24 * 80},
      {"columns 3-80 of row 5 to columns 1-78", 4 * 80 + 2, 4 * 80, 78, 78},
      {"columns 1-78 of row 5 to columns 3-80", 4 * 80, 4 * 80 + 2, 78, 78},
      {"a block reaching past row 25 is cut", 10 * 80, 11 * 80, 15 * 80, 14 * 80},
      {"a run past the source's last cell is cut", 1990, 100, 50, 10},
      {"a count of 0 copies nothing", 100, 200, 0, 0},
  };
  for (const ScreenMove& move : moves) {
    SCOPED_TRACE(move.what);
    // Undoes the previous move, since expectMoved() compares with `before` and not with the last
    // result.
    pc.machine.writeVideo(0, before);
    screen::copyCells(pc.machine, screen::kScreenBuffer, move.firstSource, move.firstTarget, move.count);
    expectMoved(move.firstSource, move.firstTarget, move.cellsCopied);
  }
}

TEST_F(CopyCellsTest, RowsMovedDownTwentyFourTimesAllEqualTheFormerRowOne) {
  // Row 1 is never a target. Each pass carries its text one row further, so after 24 passes it has
  // reached row 25.
  for (int i = 0; i < 24; ++i) screen::copyCells(pc.machine, screen::kScreenBuffer, 0, 80, 24 * 80);
  for (int cell = 0; cell < kCellCount; ++cell) {
    ASSERT_EQ(screenCell(pc.machine, cell), cellBefore(cell % kColumns)) << "cell " << cell;
  }
}

TEST_F(CopyCellsTest, StoredSourcesAreCutAtTheirOwnEndAndAtTheScreensEnd) {
  const screen::Picture picture = letteredPicture();
  screen::copyCells(pc.machine, screen::cellsOf(picture), 1995, 0, 20);  // 5 cells left in the picture
  screen::copyCells(pc.machine, screen::cellsOf(picture), 0, 1990, 20);  // 10 cells left on the screen
  for (int cell = 0; cell < kCellCount; ++cell) {
    // The two copies touch separate ends of the screen, cells 0 to 4 and 1990 to 1999, so one
    // check after both can tell them apart.
    const Cell expected = cell < 5       ? pictureCell(picture, 1995 + cell)
                          : cell >= 1990 ? pictureCell(picture, cell - 1990)
                                         : cellBefore(cell);
    ASSERT_EQ(screenCell(pc.machine, cell), expected) << "cell " << cell;
  }
}

TEST_F(CopyCellsTest, TheTitleRowHoldsEightyCells) {
  screen::TitleRow row{};
  for (int cell = 0; cell < kColumns; ++cell) {
    row.bytes[static_cast<std::size_t>(cell) * 2] = static_cast<std::uint8_t>('a' + cell % 26);
    row.bytes[static_cast<std::size_t>(cell) * 2 + 1] = 0x0F;
  }
  screen::copyCells(pc.machine, screen::cellsOf(row), 75, 19 * 80 + 40, 30);
  for (int cell = 0; cell < kCellCount; ++cell) {
    // The run asks for 30 cells from cell 75, but the row ends after cell 79, so five arrive, at
    // cells 1560 to 1564.
    const bool copied = cell >= 19 * 80 + 40 && cell < 19 * 80 + 45;
    const Cell expected = copied ? Cell{row.character(75 + cell - (19 * 80 + 40)), 0x0F} : cellBefore(cell);
    ASSERT_EQ(screenCell(pc.machine, cell), expected) << "cell " << cell;
  }
}

TEST_F(CopyCellsTest, ARunStartingBeforeCellZeroLosesOnlyThoseCells) {
  screen::copyCells(pc.machine, screen::kScreenBuffer, -3, 10, 8);  // source cells -3..-1 do not exist
  // The target moves along with the cut: source cell 0 lands on 13, not 10, and cells 10 to 12
  // keep their contents.
  expectMoved(0, 13, 5);
}

TEST_F(CopyCellsTest, ScreenCellsAreChargedForReadAndWriteStoredCellsForTheWriteOnly) {
  const pc::SpeedModel& speed = pc.machine.speed();
  pc::EmulatedTime start = pc.machine.now();
  screen::copyCells(pc.machine, screen::kScreenBuffer, 2, 0, 78);
  // Charges are per byte: 78 cells are 156 bytes, each read once and written once.
  EXPECT_EQ(pc.machine.now() - start, 156 * (speed.video_read_byte_ns + speed.video_write_byte_ns));

  const screen::Picture picture = letteredPicture();
  start = pc.machine.now();
  screen::copyCells(pc.machine, screen::cellsOf(picture), 0, 78, 2);
  EXPECT_EQ(pc.machine.now() - start, 4 * speed.video_write_byte_ns);

  start = pc.machine.now();
  screen::copyCells(pc.machine, screen::kScreenBuffer, 0, 80, 0);
  // An empty copy must not advance the clock at all.
  EXPECT_EQ(pc.machine.now(), start);
}

TEST(ShowPictureTest, CopiesTheWholePictureAndLeavesCursorAndColoursAlone) {
  ScreenMachine pc;
  pc.machine.setCursorPosition(12, 30);
  const pc::CursorState cursor = pc.machine.cursor();
  const pc::DacRegisters colours = pc.machine.dac().registers();
  // Picture 0 comes last so that it has to wipe out picture 7, and so that the check for blanks
  // below finds it on the screen.
  for (int index : {7, 0}) {
    screen::showPicture(pc.machine, index);
    for (int cell = 0; cell < kCellCount; ++cell) {
      ASSERT_EQ(screenCell(pc.machine, cell), pictureCell(screen::kPictureBank[static_cast<std::size_t>(index)], cell))
          << "picture " << index << " cell " << cell;
    }
  }
  // Picture 0 is all blanks in white on black.
  for (int cell = 0; cell < kCellCount; ++cell) ASSERT_EQ(screenCell(pc.machine, cell), (Cell{0x20, 0x0F}));
  EXPECT_EQ(pc.machine.cursor(), cursor);
  EXPECT_EQ(pc.machine.dac().registers(), colours);
}

}  // namespace
}  // namespace screen_test
