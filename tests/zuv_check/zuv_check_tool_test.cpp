// zuv-check as the editor runs it: its exit status, its output and its
// messages for files it cannot read.

#include <sys/wait.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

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

// Runs zuv-check in `directory` with the given argument (none when empty).
ToolRun runTool(const fs::path& directory, const std::string& argument) {
  const std::string command = "cd " + quoted(directory.string()) + " && " + quoted(ZUV_CHECK_BINARY) +
                              (argument.empty() ? std::string() : " " + quoted(argument)) + " 2>&1";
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

  fs::path dir_;
};

TEST_F(ZuvCheckTool, AcceptsTheBundledIssueByItsDefaultName) {
  const ToolRun run = runTool(ZUV_ISSUE_DIR, "");
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_THAT(run.output, testing::StartsWith("Section map (lines as the reader sees them):\n"));
  EXPECT_THAT(run.output, testing::EndsWith("\nzuv-05.txt: fit to publish (959 lines)\n"));
}

TEST_F(ZuvCheckTool, RejectsAFileWithLfLineEnds) {
  std::string text;
  for (int n = 1; n <= 960; ++n) text += "  line " + std::to_string(n) + "\n";
  writeFile("draft.txt", text);
  const std::string before = text;
  const ToolRun run = runTool(dir_, "draft.txt");
  EXPECT_EQ(run.status, 1);
  EXPECT_THAT(run.output, testing::StartsWith("draft.txt: line ends are LF alone, with no CR: the viewer ends lines "
                                              "only at CR and sees the whole file as one single line; convert it to "
                                              "CR LF, e.g. `unix2dos draft.txt` or `sed -i 's/$/\\r/' draft.txt`\n"
                                              "draft.txt:1: the file ends at line 1;"));
  EXPECT_THAT(run.output, testing::EndsWith("\ndraft.txt: NOT fit to publish: 2 problems\n"));
  std::ifstream file(dir_ / "draft.txt", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), {}), before) << "the checked file changed";
}

TEST_F(ZuvCheckTool, CannotReadAMissingFile) {
  const ToolRun run = runTool(dir_, "");
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.output, "zuv-check: zuv-05.txt: No such file or directory\n");
}

TEST_F(ZuvCheckTool, CannotReadADirectory) {
  fs::create_directory(dir_ / "zuv-05.txt");
  const ToolRun run = runTool(dir_, "");
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.output, "zuv-check: zuv-05.txt: Is a directory\n");
}

}  // namespace
