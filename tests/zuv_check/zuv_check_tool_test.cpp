// zuv-check as the editor runs it: its exit status, its output and its
// messages for files it cannot read.

#include <sys/wait.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct ToolRun {
  int status;
  std::string output;  // standard output and standard error together
};

std::string quoted(const std::string& text) {
  std::string out = "'";
  for (const char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// Runs zuv-check in `directory` with the given arguments.
ToolRun runTool(const fs::path& directory, const std::vector<std::string>& arguments) {
  std::string command = "cd " + quoted(directory.string()) + " && " + quoted(ZUV_CHECK_BINARY);
  for (const std::string& argument : arguments) command += " " + quoted(argument);
  command += " 2>&1";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return {-1, "popen failed"};
  ToolRun run{0, {}};
  std::array<char, 4096> buffer{};
  for (std::size_t got; (got = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0;)
    run.output.append(buffer.data(), got);
  const int wait_status = ::pclose(pipe);
  run.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
  return run;
}

class ZuvCheckTool : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "zuv-check-test-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }

  void writeFile(const std::string& name, const std::string& bytes) {
    std::ofstream(dir_ / name, std::ios::binary) << bytes;
  }
  std::string readFile(const std::string& name) {
    std::ifstream file(dir_ / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), {}};
  }
  std::vector<std::string> fileNames() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  // The bundled issue with one line replaced, or lines inserted before it.
  std::string bundledIssue() {
    std::ifstream file(ZUV_ISSUE_DIR "/zuv-05.txt", std::ios::binary);
    return {std::istreambuf_iterator<char>(file), {}};
  }

  fs::path dir_;
};

TEST_F(ZuvCheckTool, AcceptsTheBundledIssueByItsDefaultName) {
  const ToolRun run = runTool(ZUV_ISSUE_DIR, {});
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_THAT(run.output, testing::StartsWith("Section map (lines as the reader sees them):\n"));
  EXPECT_THAT(run.output, testing::EndsWith("\nzuv-05.txt: fit to publish (959 lines)\n"));
}

TEST_F(ZuvCheckTool, RejectsAFileWithLfLineEnds) {
  std::string text;
  for (int n = 1; n <= 960; ++n) text += "  line " + std::to_string(n) + "\n";
  writeFile("draft.txt", text);
  const std::string before = text;
  const ToolRun run = runTool(dir_, {"draft.txt"});
  EXPECT_EQ(run.status, 1);
  EXPECT_THAT(run.output, testing::StartsWith("draft.txt: line ends are LF alone, with no CR: the viewer ends lines "
                                              "only at CR and sees the whole file as one single line; convert it to "
                                              "CR LF, e.g. `unix2dos draft.txt` or `sed -i 's/$/\\r/' draft.txt`\n"
                                              "draft.txt:1: the file ends at line 1;"));
  EXPECT_THAT(run.output, testing::EndsWith("\ndraft.txt: NOT fit to publish: 2 problems\n"));
  EXPECT_EQ(readFile("draft.txt"), before) << "the checked file changed";
}

// Where the text of the bundled issue's line `line` starts.
std::size_t startOfLine(const std::string& text, int line) {
  std::size_t at = 0;
  for (int n = 1; n < line; ++n) at = text.find('\n', at) + 1;
  return at;
}

TEST_F(ZuvCheckTool, SaysOnceThatAnArticleIsUtf8AndHowToConvertIt) {
  std::string text = bundledIssue();
  text.insert(startOfLine(text, 60) + 2, "Caf\u00e9 \u201cchez nous\u201d ");
  text.insert(startOfLine(text, 300) + 2, "\u2014 ");
  writeFile("zuv-05.txt", text);
  const ToolRun run = runTool(dir_, {});
  EXPECT_EQ(run.status, 1);
  EXPECT_THAT(run.output, testing::StartsWith("zuv-05.txt:60: the file is UTF-8 text: 4 characters are multi-byte "
                                              "sequences (lines 60, 300), and the viewer shows each byte as its "
                                              "CP437 glyph: \"\u00e9\" shows as \"\u251c\u2310\"; convert it, "
                                              "e.g. `zuv-check --to-cp437 zuv-05.txt zuv-05.txt`"));
  EXPECT_THAT(run.output, testing::EndsWith("\nzuv-05.txt: NOT fit to publish: 1 problem\n"));

  const ToolRun convert = runTool(dir_, {"--to-cp437", "zuv-05.txt", "zuv-05.txt"});
  EXPECT_EQ(convert.status, 0) << convert.output;
  EXPECT_EQ(convert.output, "zuv-check: zuv-05.txt written in CP437: 4 characters changed\n");
  const std::string converted = readFile("zuv-05.txt");
  EXPECT_EQ(converted.substr(startOfLine(converted, 60), 21), "  Caf\x82 \"chez nous\" se");
  const ToolRun again = runTool(dir_, {});
  EXPECT_EQ(again.status, 0) << again.output;
  EXPECT_THAT(again.output, testing::EndsWith("\nzuv-05.txt: fit to publish (959 lines)\n"));
}

TEST_F(ZuvCheckTool, RefusedConversionNamesEachPlaceAndKeepsTheOldFile) {
  writeFile("draft.txt", "  line one\r\n  a \u2603 and \u2022 b\r\n");
  writeFile("zuv-05.txt", "the old issue\r\n");
  const ToolRun run = runTool(dir_, {"--to-cp437", "draft.txt", "zuv-05.txt"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.output,
            "draft.txt:2:5: U+2603 '\u2603' has no CP437 form and no ASCII one\n"
            "draft.txt:2:11: U+2022 '\u2022' is CP437 only as byte 07h, which the viewer's console acts on instead "
            "of showing\n"
            "zuv-check: draft.txt not converted: 2 characters without a CP437 form; zuv-05.txt not written\n");
  EXPECT_EQ(readFile("zuv-05.txt"), "the old issue\r\n");
  EXPECT_EQ(fileNames(), (std::vector<std::string>{"draft.txt", "zuv-05.txt"}));
}

TEST_F(ZuvCheckTool, ConversionNeedsInAndAnOutThatCanBeWritten) {
  writeFile("draft.txt", "  text\r\n");
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"--to-cp437", "draft.txt"}, {"--to-cp437", "draft.txt", "a", "b"}}) {
    const ToolRun run = runTool(dir_, arguments);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.output, "zuv-check: --to-cp437 takes IN and OUT (see zuv-check --help)\n");
  }
  const ToolRun missing = runTool(dir_, {"--to-cp437", "none.txt", "out.txt"});
  EXPECT_EQ(missing.status, 2);
  EXPECT_EQ(missing.output, "zuv-check: none.txt: No such file or directory\n");
  fs::create_symlink("/dev/full", dir_ / "full");
  const ToolRun full = runTool(dir_, {"--to-cp437", "draft.txt", "full"});
  EXPECT_EQ(full.status, 2);
  EXPECT_EQ(full.output, "zuv-check: full: No space left on device\n");
  EXPECT_EQ(fileNames(), (std::vector<std::string>{"draft.txt", "full"}));
}

TEST_F(ZuvCheckTool, ExportsTheIssueInEachFormAndRefusesAWrongCommandLine) {
  writeFile("zuv-05.txt", bundledIssue());
  struct Form {
    const char* name;
    const char* starts;
  };
  for (const Form& form : {Form{"text", "Section 1 of 8: EDITORIAL"}, Form{"markdown", "## Section 1 of 8: EDITORIAL"},
                           Form{"html", "<!DOCTYPE html>\n"}}) {
    const ToolRun run = runTool(dir_, {"--export", form.name, "zuv-05.txt", "issue.out"});
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output, "");
    EXPECT_THAT(readFile("issue.out"), testing::StartsWith(form.starts));
  }
  struct Wrong {
    std::vector<std::string> arguments;
    const char* message;
  };
  const Wrong wrongs[] = {
      {{"--export", "pdf", "zuv-05.txt", "out"}, "--export takes text, markdown or html, not 'pdf'"},
      {{"--export", "text", "zuv-05.txt"}, "--export takes ARTICLE and OUT"},
      {{"--export", "text", "zuv-05.txt", "a", "b"}, "--export takes ARTICLE and OUT"},
  };
  for (const Wrong& wrong : wrongs) {
    const ToolRun run = runTool(dir_, wrong.arguments);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.output, std::string("zuv-check: ") + wrong.message + " (see zuv-check --help)\n");
  }
  fs::create_symlink("/dev/full", dir_ / "full");
  const ToolRun full = runTool(dir_, {"--export", "html", "zuv-05.txt", "full"});
  EXPECT_EQ(full.status, 2);
  EXPECT_EQ(full.output, "zuv-check: full: No space left on device\n");
  const ToolRun missing = runTool(dir_, {"--export", "text", "none.txt", "out"});
  EXPECT_EQ(missing.status, 2);
  EXPECT_EQ(missing.output, "zuv-check: none.txt: No such file or directory\n");
  EXPECT_EQ(fileNames(), (std::vector<std::string>{"full", "issue.out", "zuv-05.txt"}));
}

// The issue with 4 lines added to section 1, as an editor would add them:
// a finding for each section it moved, none for the notes the viewer now
// shows in their place.
TEST_F(ZuvCheckTool, NamesTheSectionsFourInsertedLinesMoved) {
  std::string text = bundledIssue();
  text.insert(startOfLine(text, 40), "  one\r\n  two\r\n  three\r\n  four\r\n");
  writeFile("zuv-05.txt", text);
  const ToolRun run = runTool(dir_, {});
  EXPECT_EQ(run.status, 1);
  EXPECT_THAT(run.output,
              testing::StartsWith("zuv-05.txt:27: section 1 starts at line 27, as the layout has it; its text, lines "
                                  "27..66, is 40 lines and the layout shows 36 (the reader never sees the last 4 "
                                  "lines); mend: remove 4 lines from section 1 (lines 27..66)\n"
                                  "zuv-05.txt:70: section 2 starts at line 70, the layout at line 66: moved down 4 "
                                  "lines; mend: remove 4 lines from section 1 (lines 27..66)\n"
                                  "zuv-05.txt:93: section 3 starts at line 93,"));
  EXPECT_THAT(run.output, testing::Not(testing::HasSubstr("text in column 1")));
  EXPECT_THAT(run.output, testing::EndsWith("\nzuv-05.txt: NOT fit to publish: 8 problems\n"));
}

TEST_F(ZuvCheckTool, CannotReadAMissingFile) {
  const ToolRun run = runTool(dir_, {});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.output, "zuv-check: zuv-05.txt: No such file or directory\n");
}

TEST_F(ZuvCheckTool, CannotReadADirectory) {
  fs::create_directory(dir_ / "zuv-05.txt");
  const ToolRun run = runTool(dir_, {});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.output, "zuv-check: zuv-05.txt: Is a directory\n");
}

}  // namespace
