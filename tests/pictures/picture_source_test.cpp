// The picture source parser and the compiler that turns the sources into the
// program's picture bank.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "pc/cp437.h"
#include "picture_source.h"
#include "screen/picture.h"

namespace {

namespace fs = std::filesystem;
using pictures::parseCellSource;
using pictures::SourceError;

// Built by appending: g++ 12 at -O2 warns falsely (-Wrestrict) on "|" + string.
std::string row(std::string_view cells) {
  // The bars mark where the cells begin and end, so blanks at either edge of a row still count. No
  // line end is added, which lets the CR LF test supply its own.
  std::string text = "|";
  text += cells;
  text += '|';
  return text;
}

// ASCII cells padded with blanks (or with the fill) to 80 columns.
std::string cells(std::string_view start, char fill = ' ') {
  // The padding counts bytes, not characters, so this suits single-byte cells only: one check mark
  // is three bytes in UTF-8 and would leave the row two cells short. Rows with such characters are
  // padded by hand in the tests. The start must not exceed 80 bytes, since the subtraction is
  // unsigned.
  return std::string(start) + std::string(80 - start.size(), fill);
}

// "# fixture" on line 1, "characters" on line 2, then the rows.
std::string source(const std::vector<std::string>& characterRows, const std::vector<std::string>& attributeRows) {
  std::string text = "# fixture\ncharacters\n";
  for (const std::string& cellsOfRow : characterRows) text += row(cellsOfRow) + "\n";
  text += "attributes\n";
  for (const std::string& cellsOfRow : attributeRows) text += row(cellsOfRow) + "\n";
  return text;
}

// Returns the fault as text so that a table of cases can be compared in one loop. An accepted
// source gives "no fault", which matches none of the expected positions. Exceptions of other types
// pass through and fail the test.
std::string faultOf(const std::string& text, int rowCount) {
  try {
    parseCellSource(text, "fixture.pic", rowCount);
  } catch (const SourceError& fault) {
    return fault.what();
  }
  return "no fault";
}

// A file that cannot be opened reads as an empty string, so a wrong path shows up later, as a
// parse fault or a failed comparison.
std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(PictureSource, ReadsCodePage437CharactersAndTheAttributeLegend) {
  // Cells: 'A', an art '|', the check mark, a shade block, then blanks.
  const std::string firstRow = "A|\u221A\u2591" + std::string(76, ' ');
  const std::string text = source({firstRow, cells("")}, {cells(".0F9", '.'), cells("", '7')});
  // Two rows of 80 cells at two bytes a cell make 320 bytes. Each cell is its character byte
  // followed by its attribute byte, so cell n lies at 2n and 2n + 1.
  const std::vector<std::uint8_t> bytes = parseCellSource(text, "fixture.pic", 2);
  ASSERT_EQ(bytes.size(), 320u);
  // Ten bytes are the first five cells. The legend gives '.' as 0Fh and a hex digit as itself, so
  // ".0F9" followed by the '.' fill reads 0F, 00, 0F, 09, 0F.
  const std::vector<std::uint8_t> firstCells(bytes.begin(), bytes.begin() + 10);
  EXPECT_THAT(firstCells, testing::ElementsAre('A', 0x0F, '|', 0x00, 0xFB, 0x0F, 0xB0, 0x09, ' ', 0x0F));
  for (std::size_t cell = 80; cell < 160; ++cell) {
    EXPECT_EQ(bytes[cell * 2], ' ');
    EXPECT_EQ(bytes[cell * 2 + 1], 0x07);
  }
}

TEST(PictureSource, EveryHexDigitIsAForegroundOnBlack) {
  const std::vector<std::uint8_t> bytes =
      parseCellSource(source({cells("")}, {cells("0123456789ABCDEF.", '.')}), "fixture.pic", 1);
  // The digit for colour n stands in cell n, so its attribute is byte 2n + 1 and must equal n,
  // with a zero background half. The '.' after the sixteen digits is cell 16, byte 33.
  for (std::uint8_t colour = 0; colour < 16; ++colour) EXPECT_EQ(bytes[colour * 2u + 1], colour);
  EXPECT_EQ(bytes[16 * 2 + 1], 0x0F);
}

TEST(PictureSource, AcceptsCrLfLineEndsCommentsAndEmptyLines) {
  const std::string text = "# one\r\n\r\ncharacters\r\n# two\r\n" + row(cells("x")) + "\r\n\r\nattributes\r\n" +
                           row(cells("1", '.')) + "\r\n";
  const std::vector<std::uint8_t> bytes = parseCellSource(text, "fixture.pic", 1);
  EXPECT_EQ(bytes[0], 'x');
  EXPECT_EQ(bytes[1], 0x01);
}

// One source that must be refused. The text is a whole source, parsed for two rows; the fault is
// the start of the expected message, so a case may leave out the message's tail.
struct MalformedCase {
  const char* name;
  std::string text;
  const char* fault;
};

TEST(PictureSource, RejectsMalformedSourcesAtTheirLineAndColumn) {
  const std::string blank = cells("");
  const std::string white = cells("", '.');
  // Columns are 1-based and count the opening bar, so cell c is at column c + 1. A row of 79 cells
  // is faulted at its closing bar, column 81, one of 81 cells at column 83, and a row without the
  // bar at column 82, just past its end. Missing character rows are reported at the "attributes"
  // line that came too early, missing attribute rows at the last line.
  const MalformedCase cases[] = {
      {"too few character rows", source({blank}, {white, white}),
       "fixture.pic:4:1: expected 2 character rows, found 1"},
      {"too many character rows", source({blank, blank, blank}, {white, white}),
       "fixture.pic:5:1: more than 2 character rows"},
      {"too few attribute rows", source({blank, blank}, {white}),
       "fixture.pic:6:1: expected 2 attribute rows, found 1"},
      {"too many attribute rows", source({blank, blank}, {white, white, white}),
       "fixture.pic:8:1: more than 2 attribute rows"},
      {"row of 79 cells", source({blank, std::string(79, ' ')}, {white, white}),
       "fixture.pic:4:81: row has 79 cells, expected 80"},
      {"row of 81 cells", source({blank, blank}, {white, std::string(81, '.')}),
       "fixture.pic:7:83: row has 81 cells, expected 80"},
      {"row without its closing bar", "characters\n|" + blank + "\n", "fixture.pic:2:82: row does not end with '|'"},
      {"unknown attribute", source({blank, blank}, {white, cells(std::string(32, '.') + "x", '.')}),
       "fixture.pic:7:34: unknown attribute 'x' (attribute row 2, column 33)"},
      {"lower-case hex digit", source({blank, blank}, {cells("f", '.'), white}),
       "fixture.pic:6:2: unknown attribute 'f'"},
      {"character outside code page 437, columns counted in characters",
       source({"\u221A\u2591\u2603" + std::string(77, ' '), blank}, {white, white}),
       "fixture.pic:3:4: '\u2603' (U+2603) is not a code page 437 character (character row 1, column 3)"},
      {"tab character", source({cells("\t"), blank}, {white, white}),
       "fixture.pic:3:2: '\t' (U+0009) is not a code page 437"},
      {"invalid UTF-8", source({cells("abc\xFF"), blank}, {white, white}), "fixture.pic:3:5: invalid UTF-8"},
      {"stray text", "characters\nhello\n", "fixture.pic:2:1: expected a row between '|'"},
      {"row before the characters", row(blank) + "\n", "fixture.pic:1:1: row before 'characters'"},
      {"attributes before characters", "attributes\n", "fixture.pic:1:1: 'attributes' before 'characters'"},
      {"no attributes", "characters\n" + row(blank) + "\n" + row(blank) + "\n",
       "fixture.pic:3:1: no 'attributes' rows"},
      {"empty source", "", "fixture.pic:1:1: no 'characters' rows"},
  };
  for (const MalformedCase& malformed : cases) {
    EXPECT_THAT(faultOf(malformed.text, 2), testing::StartsWith(malformed.fault)) << malformed.name;
  }
}

// Replaces the character at a 1-based column (counted in characters) of the
// n-th row line after the keyword.
std::string editCell(const std::string& text, const std::string& keyword, int rowNumber, int column, char32_t with) {
  // Row numbers must stay within the part named by the keyword: the count does not stop at the
  // next keyword, so character row 26 of a 25-row picture would be the first attribute row. The
  // keyword must match its line exactly, otherwise the text comes back without an edit.
  std::istringstream lines(text);
  std::string line, edited;
  bool inPart = false;
  int rowsSeen = 0;
  while (std::getline(lines, line)) {
    if (line == keyword) inPart = true;
    // The increment stands last so that only row lines after the keyword are counted; comments,
    // empty lines and earlier rows do not advance it.
    if (inPart && !line.empty() && line[0] == '|' && ++rowsSeen == rowNumber) {
      std::string rebuilt;
      std::string_view rest = line;
      // Position 1 is the opening bar, hence column + 1: column 34 is the 35th character. Stepping
      // by decoded length rather than by byte keeps this right when wider characters stand before
      // the cell.
      for (int position = 1; !rest.empty(); ++position) {
        const pc::DecodedUtf8 decoded = *pc::decodeUtf8(rest);
        pc::appendUtf8(rebuilt, position == column + 1 ? with : decoded.character);
        rest.remove_prefix(decoded.length);
      }
      // Assigned only after the loop, because rest is a view into line and would dangle if line
      // changed earlier.
      line = rebuilt;
    }
    edited += line + "\n";
  }
  return edited;
}

// Gives the offsets that differ, in ascending order. Only the length of the first vector is
// walked, so the second must be at least as long; here both come from 25-row parses.
std::vector<int> changedBytes(const std::vector<std::uint8_t>& before, const std::vector<std::uint8_t>& after) {
  std::vector<int> changed;
  for (std::size_t i = 0; i < before.size(); ++i) {
    if (before[i] != after[i]) changed.push_back(static_cast<int>(i));
  }
  return changed;
}

TEST(PictureSource, EditingOneCellChangesExactlyThatCell) {
  const std::string original = readFile(fs::path(ZUV_PICTURE_SOURCE_DIR) / "07-editorial.pic");
  const std::vector<std::uint8_t> before = parseCellSource(original, "07-editorial.pic", 25);
  // The same row and column go to cellAt and editCell, so both must count alike for the test to
  // hold. The cell number doubled is the character byte, and the byte after it the attribute.
  const int cell = screen::Picture::cellAt(3, 34);

  // The new value has to differ from what the picture holds at this cell, or the list of changed
  // bytes would be empty. The same goes for the attribute 1 below.
  const std::string newCharacter = editCell(original, "characters", 3, 34, U'\u2588');  // full block, DBh
  const std::vector<std::uint8_t> afterCharacter = parseCellSource(newCharacter, "07-editorial.pic", 25);
  EXPECT_THAT(changedBytes(before, afterCharacter), testing::ElementsAre(cell * 2));
  EXPECT_EQ(afterCharacter[static_cast<std::size_t>(cell) * 2], 0xDB);

  const std::string newAttribute = editCell(original, "attributes", 3, 34, U'1');
  const std::vector<std::uint8_t> afterAttribute = parseCellSource(newAttribute, "07-editorial.pic", 25);
  EXPECT_THAT(changedBytes(before, afterAttribute), testing::ElementsAre(cell * 2 + 1));
  EXPECT_EQ(afterAttribute[static_cast<std::size_t>(cell) * 2 + 1], 0x01);
}

TEST(PictureSource, TheProgramHoldsExactlyWhatTheSourcesSay) {
  int pictureFiles = 0;
  for (const fs::directory_entry& entry : fs::directory_iterator(ZUV_PICTURE_SOURCE_DIR)) {
    const std::string name = entry.path().filename().string();
    if (entry.path().extension() != ".pic" || name == "title-row.pic") continue;
    // The two leading digits of the name are the bank index: "07-editorial.pic" is checked against
    // entry 7. A .pic file without a leading number makes stoul throw, which fails the test.
    const std::size_t index = std::stoul(name.substr(0, 2));
    ASSERT_LT(index, screen::kPictureBank.size()) << name;
    const std::vector<std::uint8_t> parsed = parseCellSource(readFile(entry.path()), name, 25);
    // The form with both ends compares lengths too, so a bank entry that is merely a prefix of the
    // parsed bytes does not pass.
    EXPECT_TRUE(std::equal(parsed.begin(), parsed.end(), screen::kPictureBank[index].bytes.begin(),
                           screen::kPictureBank[index].bytes.end()))
        << name;
    ++pictureFiles;
  }
  // Without this count a missing source, or an empty folder, would pass, since the loop checks
  // only the files it finds.
  EXPECT_EQ(pictureFiles, screen::kPictureCount);

  const fs::path titleRow = fs::path(ZUV_PICTURE_SOURCE_DIR) / "title-row.pic";
  const std::vector<std::uint8_t> parsed = parseCellSource(readFile(titleRow), "title-row.pic", 1);
  EXPECT_TRUE(std::equal(parsed.begin(), parsed.end(), screen::kTitleRow.bytes.begin(), screen::kTitleRow.bytes.end()));
}

// The compiler as the build runs it: a fault stops it with the position and
// leaves no output behind, so the build fails.
class PictureCompiler : public testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test programs running at the same time out of each other's folder.
    directory_ = fs::temp_directory_path() / ("zuv-picture-compiler-" + std::to_string(::getpid()));
    fs::create_directories(directory_);
  }
  // Removing the folder after each test matters to the checks that no output exists: a bank left
  // by an earlier test would make them fail.
  void TearDown() override { fs::remove_all(directory_); }

  fs::path write(const std::string& name, const std::string& text) {
    const fs::path path = directory_ / name;
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // compiler is started.
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }

  // Runs the compiler on the title row and the eleven pictures; returns its
  // exit status and keeps what it printed.
  int run(const fs::path& titleRow, const std::vector<fs::path>& pictureFiles) {
    const fs::path messages = directory_ / "messages.txt";
    std::string command = ZUV_PICTURE_COMPILER;
    // The output path comes first, then the title row, then the pictures in bank order. Paths go
    // into the shell command unquoted, so they must hold no blanks or shell characters.
    for (const fs::path& argument : {output(), titleRow}) command.append(" ").append(argument.string());
    for (const fs::path& picture : pictureFiles) command.append(" ").append(picture.string());
    command.append(" 2>").append(messages.string());
    const int status = std::system(command.c_str());
    printed_ = readFile(messages);
    // The shell reports 127 for a program it cannot find, so the tests' expected 1 is told apart
    // from a compiler that never ran. A shell ended by a signal gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  fs::path output() const { return directory_ / "picture_bank.cpp"; }
  // Inside the fixture's tests this hides the free function source that builds fixture text; here
  // the name means the path of a real picture source.
  fs::path source(const std::string& name) const { return fs::path(ZUV_PICTURE_SOURCE_DIR) / name; }
  // The order is the bank's, so position and leading number agree; the tests rely on this when
  // they replace entry 7 or swap entries 1 and 2.
  std::vector<fs::path> realPictures() const {
    return {source("00-blank.pic"),      source("01-in-depth.pic"),  source("02-reviews.pic"),
            source("03-letters.pic"),    source("04-checked.pic"),   source("05-exit.pic"),
            source("06-outro.pic"),      source("07-editorial.pic"), source("08-contents.pic"),
            source("09-end-screen.pic"), source("10-intro.pic")};
  }

  fs::path directory_;
  std::string printed_;
};

TEST_F(PictureCompiler, StopsAtAFaultWithItsPositionAndWritesNothing) {
  std::string text = readFile(source("07-editorial.pic"));
  // Cell 33 is reported as column 34 because of the opening bar. The line depends on what else the
  // real source holds, so the test checks only the file name and the column.
  text = editCell(text, "attributes", 12, 33, U'x');
  std::vector<fs::path> pictureFiles = realPictures();
  pictureFiles[7] = write("07-editorial.pic", text);

  EXPECT_EQ(run(source("title-row.pic"), pictureFiles), 1);
  EXPECT_THAT(printed_, testing::HasSubstr("07-editorial.pic:"));
  EXPECT_THAT(printed_, testing::HasSubstr(":34: unknown attribute 'x'"));
  EXPECT_FALSE(fs::exists(output()));
}

TEST_F(PictureCompiler, RefusesPicturesOutOfBankOrder) {
  std::vector<fs::path> pictureFiles = realPictures();
  // After the swap 02-reviews.pic stands in place 1, and that first misplaced file is the one the
  // message must name.
  std::swap(pictureFiles[1], pictureFiles[2]);
  EXPECT_EQ(run(source("title-row.pic"), pictureFiles), 1);
  EXPECT_THAT(printed_, testing::HasSubstr("02-reviews.pic: picture 1 expected"));
  EXPECT_FALSE(fs::exists(output()));
}

TEST_F(PictureCompiler, WritesTheBankFromGoodSources) {
  // The compiler's messages are printed if the status is not 0, since they are otherwise only in
  // the folder that is about to be removed.
  EXPECT_EQ(run(source("title-row.pic"), realPictures()), 0) << printed_;
  EXPECT_THAT(readFile(output()), testing::HasSubstr("const TitleRow kTitleRow"));
}

}  // namespace
