// The program's start-up, main loop and failure paths, run whole on a
// headless machine.
#include "driver/program.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "numbered_article_test.h"
#include "run_viewer.h"
#include "screen_reading.h"

namespace {

using testing_support::rowText;
using testing_support::runViewer;
using testing_support::TempDir;

class ProgramTest : public testing_support::NumberedArticleTest {};

// A text cell is two bytes, character then attribute, hence the step of 2. Blank means a space in
// attribute 0x07, so a space in another colour counts as drawn.
bool allBlank(const pc::TextMemory& text) {
  for (std::size_t i = 0; i < text.size(); i += 2) {
    if (text[i] != 0x20 || text[i + 1] != 0x07) return false;
  }
  return true;
}

TEST(ProgramFailure, MissingArticleReportsError2BeforeAnythingIsDrawn) {
  TempDir empty;
  const auto result = runViewer(empty.path(), "until 10\n");
  EXPECT_EQ(result.status, 2);
  EXPECT_FALSE(result.timed_out);
  EXPECT_EQ(result.standard_output, "Runtime error 002 at openArticle.\r\n");
  EXPECT_FALSE(result.final_cursor.hidden());
  EXPECT_TRUE(allBlank(result.final_text));
}

// The name exists but is a directory, so the open must end with 5 and not with the 2 of a missing
// file.
TEST(ProgramFailure, DirectoryInPlaceOfTheArticleIsAccessDenied) {
  TempDir dir;
  std::filesystem::create_directory(dir / "zuv-05.txt");
  const auto result = runViewer(dir.path(), "until 10\n");
  EXPECT_EQ(result.status, 5);
  EXPECT_EQ(result.standard_output, "Runtime error 005 at openArticle.\r\n");
}

// Error 161 is expected at indexStep, so the 100th read has to fall while the article is still
// being indexed; a change in how many reads come earlier can move the fault elsewhere.
TEST_F(ProgramTest, DeviceReadFaultWhileIndexingEndsWithCriticalError161) {
  int reads = 0;
  const auto result = runViewer(dir_.path(), "until 30\n", {}, pc::kPc486Speed, [&reads](pc::Machine& machine) {
    // The && order matters: reads goes up only for read operations, and equals 100 just once, so a
    // single read fails with EIO and later ones would succeed.
    machine.dosFiles().setFaultInjector(
        [&reads](pc::DosOperation op) { return op == pc::DosOperation::read && ++reads == 100 ? EIO : 0; });
  });
  EXPECT_EQ(result.status, 161);
  EXPECT_EQ(result.standard_output, "Runtime error 161 at indexStep.\r\n");
}

TEST_F(ProgramTest, EscEndsTheRunWithStatus0) {
  const auto result = runViewer(dir_.path(), "at 20 key Esc\nuntil 60\n");
  EXPECT_FALSE(result.timed_out);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.standard_output, "");
}

// The row of the ^C depends on where the cursor stands, so the whole screen is searched.
TEST_F(ProgramTest, BreakWritesCaretCAndEndsWith255) {
  const auto result = runViewer(dir_.path(), "at 20 key Break\nuntil 60\n");
  EXPECT_EQ(result.status, 255);
  EXPECT_EQ(result.standard_output, "");
  bool found = false;
  for (int row = 1; row <= 25; ++row) found = found || rowText(result.final_text, row).find("^C") != std::string::npos;
  EXPECT_TRUE(found);
  EXPECT_EQ(result.keys_left, 0);
}

// Reaching the time limit shows that Esc did not end the loop, and keys_left of 0 that it was
// taken from the buffer rather than left waiting there.
TEST_F(ProgramTest, EscBehindANormalKeyInTheSamePassIsDiscarded) {
  const auto result = runViewer(dir_.path(), "at 20 key x Esc\nuntil 30\n");
  EXPECT_TRUE(result.timed_out);
  EXPECT_EQ(result.keys_left, 0);
}

// The counterpart of the test above: after extended keys the last code read is the one that acts,
// so Esc still counts.
TEST_F(ProgramTest, EscLastBehindAnExtendedKeyEndsTheLoop) {
  const auto result = runViewer(dir_.path(), "at 20 key Down Up Esc\nuntil 30\n");
  EXPECT_FALSE(result.timed_out);
  EXPECT_EQ(result.status, 0);
}

TEST_F(ProgramTest, SlashHashAsTheLastArgumentShowsThePlayersVersionLineFirst) {
  // The second argument order is the negative case: with "x" last, row 2 must not start with the
  // version line.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"x", "/#"}, std::vector<std::string>{"/#", "x"}}) {
    // The first frame: the intro's first step has pushed the screen down a row.
    runViewer(dir_.path(), "at 0 cells start.cells\nuntil 0.01\n", args);
    const std::string row2 = rowText(e2e::cellsFile(dir_ / "start.cells"), 2);
    // Comparing the two truth values covers both orders in one check: true is expected for x /#,
    // false for /# x.
    EXPECT_EQ(row2.starts_with("- HSC-Tracker player 1.0 for AdLib, 18.2 Hz  "), args.back() == "/#") << row2;
  }
}

TEST_F(ProgramTest, TheSameScriptGivesByteIdenticalOutputs) {
  const std::string script =
      "at 3 screen a1.txt\nat 3 dac a1.dac\nat 21.5 cells a2.cells\nat 20 key Down PgDn\nat 21 type quilt\n"
      "at 25 key Esc\nat end cells a3.cells\nuntil 60\n";
  // Both runs write to the same directory, so the first run's files must be read into outputs
  // before the second run overwrites them.
  const auto first = runViewer(dir_.path(), script);
  std::vector<std::string> outputs;
  for (const char* name : {"a1.txt", "a1.dac", "a2.cells", "a3.cells"})
    outputs.push_back(testing_support::readFile(dir_ / name));
  const auto second = runViewer(dir_.path(), script);
  EXPECT_EQ(first.status, second.status);
  EXPECT_EQ(first.end_time_ns, second.end_time_ns);
  std::size_t i = 0;
  for (const char* name : {"a1.txt", "a1.dac", "a2.cells", "a3.cells"}) {
    // Two empty files would compare equal, so each capture must also hold something. The index
    // moves on in the comparison below, after both checks have used it.
    EXPECT_FALSE(outputs[i].empty()) << name;
    EXPECT_EQ(outputs[i++], testing_support::readFile(dir_ / name)) << name;
  }
}

}  // namespace
