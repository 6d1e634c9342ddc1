// The eleven stored pictures and the title row, as the program holds them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "picture_checks.h"
#include "screen/picture.h"

namespace {

using picture_checks::faultsOf;
using picture_checks::PictureExpectation;
using screen::kPictureBank;
using screen::Picture;

// For each picture: the rows and columns that hold art, the attributes that
// occur, and for a section picture the first row it leaves blank. Section
// pictures follow the issue layout: header rows 8 (pictures 6, 7), 7 (2, 3,
// 8) and 11 (1); pictures 1, 2, 3 and 8 keep their last header row blank.
const std::vector<PictureExpectation> kExpectations = {
    {0, std::nullopt, std::nullopt, {0x0F}, std::nullopt, false},
    {1, {{1, 10}}, {{8, 72}}, {0x07, 0x08, 0x0F}, 11, false},
    {2, {{1, 6}}, {{2, 79}}, {0x07, 0x08, 0x0F}, 7, false},
    {3, {{1, 6}}, {{1, 80}}, {0x07, 0x08, 0x0F}, 7, false},
    {4, {{1, 6}}, {{1, 78}}, {0x07, 0x08, 0x0F}, std::nullopt, true},
    {5, {{10, 15}}, {{21, 61}}, {0x07, 0x08, 0x0F}, std::nullopt, false},  // exit: row 1 blank
    {6, {{1, 8}}, {{3, 75}}, {0x08, 0x09}, 9, false},
    {7, {{1, 8}}, {{4, 77}}, {0x01, 0x06, 0x08, 0x0F}, 9, false},
    {8, {{1, 6}}, {{7, 77}}, {0x03, 0x07, 0x08}, 7, false},
    {9, {{2, 18}}, {{2, 79}}, {0x03, 0x08}, std::nullopt, false},  // end screen: rows 19-25 blank
    {10, {{2, 17}}, {{3, 78}}, {0x07, 0x08}, std::nullopt, false},
};

// Indexes by position, so the table has to stay in picture order with entry n describing picture
// n.
const PictureExpectation& expectationFor(int index) { return kExpectations[static_cast<std::size_t>(index)]; }

// Row and column count from 1. A cell takes two bytes, the character at the even offset and its
// attribute right after it, so both are always overwritten together.
void setCell(Picture& picture, int row, int column, std::uint8_t character, std::uint8_t attribute) {
  const std::size_t cell = static_cast<std::size_t>(Picture::cellAt(row, column));
  picture.bytes[cell * 2] = character;
  picture.bytes[cell * 2 + 1] = attribute;
}

TEST(PictureBank, EveryPictureKeepsItsArtAreaAttributesAndCellRules) {
  // The loop below visits only the pictures listed in the table, so without this check a newly
  // added picture could go untested.
  ASSERT_EQ(kExpectations.size(), static_cast<std::size_t>(screen::kPictureCount));
  for (const PictureExpectation& expected : kExpectations) {
    EXPECT_THAT(faultsOf(kPictureBank[static_cast<std::size_t>(expected.index)], expected), testing::IsEmpty())
        << "picture " << expected.index;
  }
}

// Stricter than the table entry for picture 0 in one way: it reads the cells directly and does not
// depend on the checker. ASSERT stops at the first wrong cell rather than reporting each of them.
TEST(PictureBank, PictureZeroIsAllBlankWhiteOnBlack) {
  for (int cell = 0; cell < screen::kCellCount; ++cell) {
    ASSERT_EQ(kPictureBank[0].character(cell), 0x20) << cell;
    ASSERT_EQ(kPictureBank[0].attribute(cell), 0x0F) << cell;
  }
}

// The table entry for picture 10 allows both 07h and 08h anywhere, so a blank cell in 08h would
// pass the general check. Only this test ties blanks to 07h.
TEST(PictureBank, IntroTitleBlanksAreLightGreyThroughout) {
  const Picture& intro = kPictureBank[10];
  for (int cell = 0; cell < screen::kCellCount; ++cell) {
    if (intro.character(cell) == 0x20) {
      ASSERT_EQ(intro.attribute(cell), 0x07) << cell;
    }
  }
}

// Each broken picture must be caught, by the rule named in the fault.
struct BrokenCase {
  const char* name;
  // Selects both the stored picture to copy and the expectation it is checked against.
  int index;
  std::function<void(Picture&)> breakIt;
  // Part of the expected message, so a change of wording in the checker has to be repeated here.
  const char* fault;
};

// One change may break several rules. Attribute 0Eh in picture 7, for instance, is reported as
// foreground 14 and also as an attribute outside the expected set. A case passes as long as its
// own fault is among those returned, so the others need no mention.
const BrokenCase kBrokenCases[] = {
    {"cell in foreground 14", 7, [](Picture& p) { setCell(p, 3, 20, '|', 0x0E); }, "row 3 column 20: foreground 14"},
    {"blank cell in foreground 14", 1, [](Picture& p) { setCell(p, 20, 5, ' ', 0x0E); }, "foreground 14"},
    {"blink bit", 2, [](Picture& p) { setCell(p, 2, 30, '.', 0x8F); }, "row 2 column 30: blink bit set"},
    {"background not black", 3, [](Picture& p) { setCell(p, 24, 1, ' ', 0x1F); }, "background 1"},
    {"art below the header", 1, [](Picture& p) { setCell(p, 12, 40, 'x', 0x0F); }, "art below the header"},
    {"art on the gap row above the text", 8, [](Picture& p) { setCell(p, 7, 40, '-', 0x08); }, "art below the header"},
    {"art on row 9 below an 8-row header", 6, [](Picture& p) { setCell(p, 9, 40, ':', 0x08); }, "art below the header"},
    {"exit picture with art on row 1", 5, [](Picture& p) { setCell(p, 1, 40, '.', 0x08); }, "rows holding art 1-15"},
    {"end screen with art on row 19", 9, [](Picture& p) { setCell(p, 19, 40, '-', 0x03); }, "rows holding art 2-19"},
    {"blank row inside the art", 10,
     [](Picture& p) {
       // Row 11 lies inside the art rows 2-17, so the outer range stays right and only the count
       // of rows with art drops, from 16 to 15. Attribute 07h belongs to the picture's set, which
       // keeps that rule quiet.
       for (int column = 1; column <= screen::kColumns; ++column) setCell(p, 11, column, ' ', 0x07);
     },
     "have a blank row in between"},
    {"art past the column range", 2, [](Picture& p) { setCell(p, 3, 80, '|', 0x0F); }, "columns holding art 2-80"},
    {"attribute missing from the set", 6,
     [](Picture& p) {
       // The checker compares the set of attributes over the whole picture, so every 08h has to go
       // before it counts as missing. 09h is already in the set, so nothing new is added.
       for (int cell = 0; cell < screen::kCellCount; ++cell) {
         if (p.attribute(cell) == 0x08) p.bytes[static_cast<std::size_t>(cell) * 2 + 1] = 0x09;
       }
     },
     "attributes {09h}, expected {08h, 09h}"},
    {"attribute outside the set", 9, [](Picture& p) { setCell(p, 22, 1, ' ', 0x0F); }, "attributes {03h, 08h, 0Fh}"},
    {"control glyph", 0, [](Picture& p) { setCell(p, 1, 1, 0x01, 0x0F); }, "character 01h is not printable ASCII"},
    {"house glyph 7Fh", 3, [](Picture& p) { setCell(p, 2, 10, 0x7F, 0x0F); }, "character 7Fh is not printable ASCII"},
    {"check mark outside picture 4", 3, [](Picture& p) { setCell(p, 2, 10, 0xFB, 0x0F); },
     "check mark FBh outside picture 4"},
    {"picture 4 without its check mark", 4,
     [](Picture& p) {
       // Every check mark is replaced, since a single one left would satisfy the rule. The 'v' is
       // printable and not blank, so the art keeps its rows and columns and no character fault
       // arises.
       for (std::size_t cell = 0; cell < static_cast<std::size_t>(screen::kCellCount); ++cell) {
         if (p.bytes[cell * 2] == picture_checks::kCheckMark) p.bytes[cell * 2] = 'v';
       }
     },
     "no check mark FBh"},
};

TEST(PictureBank, EachRuleCatchesABrokenPicture) {
  for (const BrokenCase& broken : kBrokenCases) {
    // A copy, so that the damage done by one case reaches neither the stored picture nor the cases
    // after it.
    Picture picture = kPictureBank[static_cast<std::size_t>(broken.index)];
    broken.breakIt(picture);
    EXPECT_THAT(faultsOf(picture, expectationFor(broken.index)), testing::Contains(testing::HasSubstr(broken.fault)))
        << broken.name;
  }
}

TEST(TitleRow, HoldsNewsletterEveryEightColumnsFromColumnFourInWhite) {
  const char* letters = "NEWSLETTER";
  for (int column = 1; column <= screen::kColumns; ++column) {
    // Column 4 takes letter 0, the N, column 12 letter 1, and column 76 letter 9, the final R. The
    // columns between must hold blanks.
    const bool letterColumn = column >= 4 && (column - 4) % 8 == 0;
    const std::uint8_t expected = letterColumn ? static_cast<std::uint8_t>(letters[(column - 4) / 8]) : 0x20;
    // Columns count from 1 here, but the row's cells from 0.
    EXPECT_EQ(screen::kTitleRow.character(column - 1), expected) << "column " << column;
    // Checked for blanks as well as letters, so the whole row has to be 0Fh.
    EXPECT_EQ(screen::kTitleRow.attribute(column - 1), 0x0F) << "column " << column;
  }
}

}  // namespace
