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

// `status` is the exit status, or -1 when the command could not be started or did not exit
// normally.
struct ToolRun {
  int status;
  std::string output;  // standard output and standard error together
};

// Quotes a text for the shell. Inside single quotes only the quote itself needs care: it closes
// the string, adds an escaped quote and opens the string again, so it's becomes 'it'\''s'.
std::string quoted(const std::string& text) {
  std::string out = "'";
  for (const char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// Runs zuv-check in `directory` with the given arguments.
ToolRun runTool(const fs::path& directory, const std::vector<std::string>& arguments) {
  // The && keeps the tool from running in the wrong directory when cd fails. As cd comes first,
  // ZUV_CHECK_BINARY must be a path that still holds from there.
  std::string command = "cd " + quoted(directory.string()) + " && " + quoted(ZUV_CHECK_BINARY);
  for (const std::string& argument : arguments) command += " " + quoted(argument);
  // popen passes on standard output alone, so the messages on standard error have to be joined to
  // it.
  command += " 2>&1";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return {-1, "popen failed"};
  ToolRun run{0, {}};
  std::array<char, 4096> buffer{};
  // Reads until the tool has closed its end. Closing the pipe earlier could stop a tool that is
  // still writing and change its status.
  for (std::size_t got; (got = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0;)
    run.output.append(buffer.data(), got);
  const int wait_status = ::pclose(pipe);
  // pclose gives a wait status, whose exit code has a meaning only after a normal exit.
  run.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
  return run;
}

// Gives each test an empty directory of its own, so that files from one test cannot affect another
// and the list of names is exact.
class ZuvCheckTool : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "zuv-check-test-XXXXXX").string();
    // mkdtemp writes the final name over the X's in the string itself, which is why the string is
    // not const and is taken as the path afterwards.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }

  void writeFile(const std::string& name, const std::string& bytes) {
    // The stream is a temporary, closed at the end of the statement, so the bytes are written
    // before the tool starts.
    std::ofstream(dir_ / name, std::ios::binary) << bytes;
  }
  std::string readFile(const std::string& name) {
    std::ifstream file(dir_ / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), {}};
  }
  std::vector<std::string> fileNames() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_)) names.push_back(entry.path().filename().string());
    // A directory is listed in no fixed order, so the names are sorted to be compared.
    std::sort(names.begin(), names.end());
    return names;
  }
  // The bundled issue with one line replaced, or lines inserted before it.
  std::string bundledIssue() {
    // Gives the whole file as it is; each test makes its edits in its own copy.
    std::ifstream file(ZUV_ISSUE_DIR "/zuv-05.txt", std::ios::binary);
    return {std::istreambuf_iterator<char>(file), {}};
  }

  fs::path dir_;
};

TEST_F(ZuvCheckTool, AcceptsTheBundledIssueByItsDefaultName) {
  // Runs in the issue's own directory without arguments, so the tool has to find the file by its
  // default name.
  const ToolRun run = runTool(ZUV_ISSUE_DIR, {});
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_THAT(run.output, testing::StartsWith("Section map (lines as the reader sees them):\n"));
  EXPECT_THAT(run.output, testing::EndsWith("\nzuv-05.txt: fit to publish (959 lines)\n"));
}

// The bundled issue as a Linux editor saves it: refused, and converted to the
// very bytes of the issue by the converter the finding advises.
TEST_F(ZuvCheckTool, ConvertsAnLfDraftToTheCrLfTheViewerReads) {
  const std::string issue = bundledIssue();
  std::string draft;
  for (const char c : issue)
    if (c != '\r') draft += c;
  writeFile("draft.txt", draft);
  const ToolRun run = runTool(dir_, {"draft.txt"});
  EXPECT_EQ(run.status, 1);
  EXPECT_THAT(run.output, testing::StartsWith("draft.txt: line ends are LF alone, with no CR: the viewer ends lines "
                                              "only at CR and sees the whole file as one single line; convert it to "
                                              "CR LF, e.g. `zuv-check --to-cp437 draft.txt zuv-05.txt` (which also "
                                              "makes UTF-8 text CP437) or `sed -i 's/$/\\r/' draft.txt`\n"
                                              "draft.txt:1: the file ends at line 1;"));
  EXPECT_EQ(readFile("draft.txt"), draft) << "the checked file changed";

  const ToolRun convert = runTool(dir_, {"--to-cp437", "draft.txt", "zuv-05.txt"});
  EXPECT_EQ(convert.status, 0) << convert.output;
  EXPECT_EQ(convert.output,
            "zuv-check: zuv-05.txt written in CP437 with CR LF line ends: 0 characters changed, 959 LF line ends made "
            "CR LF\n");
  EXPECT_EQ(readFile("zuv-05.txt"), issue);
  EXPECT_EQ(readFile("draft.txt"), draft);
  EXPECT_EQ(runTool(dir_, {}).status, 0);
}

// Where the text of the bundled issue's line `line` starts.
std::size_t startOfLine(const std::string& text, int line) {
  std::size_t at = 0;
  for (int n = 1; n < line; ++n) at = text.find('\n', at) + 1;
  return at;
}

// The advice in a UTF-8 finding, between "e.g. `" and its closing "`".
std::string advisedCommand(const std::string& output) {
  const std::size_t start = output.find("keeping the draft, e.g. `");
  if (start == std::string::npos) return {};
  const std::size_t first = output.find('`', start) + 1;
  return output.substr(first, output.find('`', first) - first);
}

// The finding's advice, run as the editor would run it, keeps the UTF-8
// draft and leaves an article fit to publish, whatever the draft's name:
// the command it gives never writes over the file it reads.
TEST_F(ZuvCheckTool, Utf8AdviceKeepsTheDraftAndMakesTheArticle) {
  struct Case {
    const char* draft;
    const char* command;
    const char* keptAs;
  };
  const Case cases[] = {
      {"draft.txt", "zuv-check --to-cp437 draft.txt zuv-05.txt", "draft.txt"},
      {"zuv-05.txt", "mv zuv-05.txt zuv-05.utf8.txt && zuv-check --to-cp437 zuv-05.utf8.txt zuv-05.txt",
       "zuv-05.utf8.txt"},
  };
  std::string text = bundledIssue();
  text.insert(startOfLine(text, 60) + 2, "Caf\u00e9 \u201cchez nous\u201d ");
  text.insert(startOfLine(text, 300) + 2, "\u2014 ");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.draft);
    fs::remove_all(dir_);
    fs::create_directory(dir_);
    writeFile(c.draft, text);
    const ToolRun run = runTool(dir_, {c.draft});
    EXPECT_EQ(run.status, 1);
    EXPECT_THAT(run.output, testing::StartsWith(std::string(c.draft) +
                                                ":60: the file is UTF-8 text: 4 characters are multi-byte "
                                                "sequences (lines 60, 300), and the viewer shows each byte as its "
                                                "CP437 glyph: \"\u00e9\" shows as \"\u251c\u2310\"; convert it, "
                                                "keeping the draft, e.g. `"));
    EXPECT_THAT(run.output, testing::EndsWith(": NOT fit to publish: 1 problem\n"));
    const std::string command = advisedCommand(run.output);
    EXPECT_EQ(command, c.command);

    const std::string tool_folder = fs::path(ZUV_CHECK_BINARY).parent_path().string();
    const std::string shell = "cd " + quoted(dir_.string()) + " && export PATH=" + quoted(tool_folder) +
                              ":\"$PATH\" && " + command + " >/dev/null 2>&1";
    EXPECT_EQ(std::system(shell.c_str()), 0) << shell;
    EXPECT_EQ(readFile(c.keptAs), text);
    const std::string converted = readFile("zuv-05.txt");
    EXPECT_EQ(converted.substr(startOfLine(converted, 60), 21), "  Caf\x82 \"chez nous\" se");
    const ToolRun again = runTool(dir_, {});
    EXPECT_EQ(again.status, 0) << again.output;
    EXPECT_THAT(again.output, testing::EndsWith("\nzuv-05.txt: fit to publish (959 lines)\n"));
  }
}

// OUT the very file IN is, by any name: refused in one line, the draft as it was.
TEST_F(ZuvCheckTool, ConversionNeverWritesOverItsInput) {
  const std::string draft = "  a \u201cdraft\u201d\n";
  writeFile("a.txt", draft);
  fs::create_symlink("a.txt", dir_ / "link.txt");
  fs::create_hard_link(dir_ / "a.txt", dir_ / "hard.txt");
  for (const char* out : {"a.txt", "./a.txt", "link.txt", "hard.txt"}) {
    SCOPED_TRACE(out);
    const ToolRun run = runTool(dir_, {"--to-cp437", "a.txt", out});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.output, "zuv-check: " + std::string(out) +
                              " is 'a.txt' itself: the CP437 form is written to a new file, keeping the draft, e.g. "
                              "`zuv-check --to-cp437 a.txt zuv-05.txt`; nothing written\n");
    EXPECT_EQ(readFile("a.txt"), draft);
    EXPECT_TRUE(fs::is_symlink(dir_ / "link.txt"));
    EXPECT_EQ(fileNames(), (std::vector<std::string>{"a.txt", "hard.txt", "link.txt"}));
  }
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
  // No other name may be left, such as that of a half-written output.
  EXPECT_EQ(fileNames(), (std::vector<std::string>{"draft.txt", "zuv-05.txt"}));
}

TEST_F(ZuvCheckTool, ConversionNeedsInAndAnOutThatCanBeWritten) {
  writeFile("draft.txt", "  text\r\n");
  // One argument too few and one too many must both give the usage message.
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"--to-cp437", "draft.txt"}, {"--to-cp437", "draft.txt", "a", "b"}}) {
    const ToolRun run = runTool(dir_, arguments);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.output, "zuv-check: --to-cp437 takes IN and OUT (see zuv-check --help)\n");
  }
  const ToolRun missing = runTool(dir_, {"--to-cp437", "none.txt", "out.txt"});
  EXPECT_EQ(missing.status, 2);
  EXPECT_EQ(missing.output, "zuv-check: none.txt: No such file or directory\n");
  // On Linux each write to /dev/full fails for lack of space, which tests a failed write without
  // filling a disk. The link gives it a name inside the test's directory, and the last check wants
  // that link still there and nothing beside it.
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
  // The notes have text in column 1, and some now stand where the layout expects a section. They
  // must not be reported as shown lines.
  EXPECT_THAT(run.output, testing::Not(testing::HasSubstr("text in column 1")));
  // Eight problems: section 1 resized and the sections 2 to 8 moved.
  EXPECT_THAT(run.output, testing::EndsWith("\nzuv-05.txt: NOT fit to publish: 8 problems\n"));
}

// The page command: no page for an article not fit to publish unless
// forced; the page from the page it is given, the article in its block.
TEST_F(ZuvCheckTool, WritesThePageOfAnArticleFitToPublish) {
  const std::string page =
      "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'\">"
      "<title>ZUV issue #5 (August 1995)</title><meta name=\"description\" content=\"issue 5\">"
      "<script id=\"zuv-article\" type=\"application/octet-stream\">T0xE</script>";
  writeFile("page.html", page);
  writeFile("zuv-05.txt", bundledIssue());
  std::string unfit = bundledIssue();
  unfit.insert(startOfLine(unfit, 40), "  one\r\n  two\r\n");
  writeFile("unfit.txt", unfit);

  const ToolRun refused = runTool(dir_, {"--page", "unfit.txt", "--from", "page.html", "out.html"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_THAT(refused.output, testing::HasSubstr("unfit.txt:68: section 2 starts at line 68"));
  EXPECT_THAT(refused.output, testing::EndsWith("zuv-check: out.html not written: unfit.txt is not fit to publish "
                                                "(--force writes the page, which then shows the findings)\n"));
  EXPECT_EQ(fileNames(), (std::vector<std::string>{"page.html", "unfit.txt", "zuv-05.txt"}));

  const ToolRun forced = runTool(dir_, {"--page", "unfit.txt", "--force", "--from", "page.html", "forced.html"});
  EXPECT_EQ(forced.status, 0) << forced.output;
  EXPECT_EQ(forced.output,
            "zuv-check: forced.html written: the page of unfit.txt, \"ZUV issue #5, 29 Aug 1995\", "
            "showing the findings (not fit to publish)\n");

  const ToolRun written = runTool(dir_, {"--page", "zuv-05.txt", "--from", "page.html", "out.html"});
  EXPECT_EQ(written.status, 0) << written.output;
  EXPECT_EQ(written.output, "zuv-check: out.html written: the page of zuv-05.txt, \"ZUV issue #5, 29 Aug 1995\"\n");
  const std::string out = readFile("out.html");
  EXPECT_THAT(out, testing::HasSubstr("<title>ZUV issue #5, 29 Aug 1995</title><meta name=\"description\" "
                                      "content=\"Hello again, and welcome to issue five of ZUV! It has been a long"));
  EXPECT_EQ(out.find("T0xE"), std::string::npos);
  EXPECT_EQ(readFile("page.html"), page);

  // Nothing is written over what the page is made from.
  for (const char* out_name : {"page.html", "zuv-05.txt"}) {
    const ToolRun onto = runTool(dir_, {"--page", "zuv-05.txt", "--from", "page.html", out_name});
    EXPECT_EQ(onto.status, 2);
    EXPECT_THAT(onto.output, testing::EndsWith(" itself, which the page is made from; nothing written\n"));
  }
  EXPECT_EQ(readFile("page.html"), page);
  EXPECT_EQ(readFile("zuv-05.txt"), bundledIssue());
  const ToolRun not_a_page = runTool(dir_, {"--page", "zuv-05.txt", "--from", "unfit.txt", "x.html"});
  EXPECT_EQ(not_a_page.status, 2);
  EXPECT_EQ(not_a_page.output, "zuv-check: unfit.txt: not the issue's page: no Content-Security-Policy\n");
  const ToolRun alone = runTool(dir_, {"--force", "zuv-05.txt"});
  EXPECT_EQ(alone.status, 2);
  EXPECT_EQ(alone.output, "zuv-check: --force and --from go with --page (see zuv-check --help)\n");
}

TEST_F(ZuvCheckTool, CannotReadAMissingFile) {
  // The directory is new and empty, so the default name has no file.
  const ToolRun run = runTool(dir_, {});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.output, "zuv-check: zuv-05.txt: No such file or directory\n");
}

TEST_F(ZuvCheckTool, CannotReadADirectory) {
  // Linux lets a directory be opened for reading and fails only at the read, so this covers
  // another error than the missing file.
  fs::create_directory(dir_ / "zuv-05.txt");
  const ToolRun run = runTool(dir_, {});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.output, "zuv-check: zuv-05.txt: Is a directory\n");
}

}  // namespace
