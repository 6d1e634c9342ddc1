// The four tools as a user runs them: the options they share, what each does
// with an input it cannot use, what a failed output leaves behind, and the
// memory a long output takes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "run_viewer.h"
#include "tool_run.h"

namespace tools_test {
namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;
using testing::StartsWith;
using testing_support::readFile;
using testing_support::TempDir;
using testing_support::writeFile;

struct Tool {
  const char* name;
  const char* program;
  int usage_status;
};

const Tool kZuv{"zuv", ZUV_PROGRAM, 125};
const Tool kCapture{"zuv-capture", ZUV_CAPTURE_PROGRAM, 125};
const Tool kCheck{"zuv-check", ZUV_CHECK_PROGRAM, 2};
const Tool kMusic{"zuv-music", ZUV_MUSIC_PROGRAM, 1};

ToolRun run(const Tool& tool, const std::vector<std::string>& arguments, const fs::path& directory) {
  return runTool(tool.program, arguments, {.directory = directory});
}

// The arguments with each `placeholder` replaced by `name`.
std::vector<std::string> withName(std::vector<std::string> arguments, const std::string& placeholder,
                                  const std::string& name) {
  std::replace(arguments.begin(), arguments.end(), placeholder, name);
  return arguments;
}

TEST(ToolOptions, HelpAndVersionGoToStandardOutputWithStatus0) {
  TempDir dir;
  for (const Tool& tool : {kZuv, kCapture, kCheck, kMusic}) {
    SCOPED_TRACE(tool.name);
    const ToolRun help = run(tool, {"--help"}, dir.path());
    EXPECT_EQ(help.status, 0);
    EXPECT_THAT(help.output, StartsWith(std::string("usage: ") + tool.name + " "));
    EXPECT_THAT(help.output, HasSubstr("Exit status"));
    EXPECT_EQ(help.errors, "");
    std::istringstream lines(help.output);
    for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 80u) << line;
    const ToolRun version = run(tool, {"--version"}, dir.path());
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.output, std::string(tool.name) + " " + ZUV_PROJECT_VERSION + "\n");
    EXPECT_EQ(version.errors, "");
  }
}

TEST(ToolOptions, AnUnknownOptionIsOneLinePointingToHelp) {
  TempDir dir;
  for (const Tool& tool : {kZuv, kCapture, kCheck, kMusic}) {
    SCOPED_TRACE(tool.name);
    // The viewer's command line is the DOS program's: only a first argument
    // starting with -- (or -h) is zuv's own.
    for (const char* option :
         tool.name == std::string("zuv") ? std::vector{"--bogus", "--help=x"} : std::vector{"--bogus", "-q"}) {
      const ToolRun bad = run(tool, {option, "x"}, dir.path());
      EXPECT_EQ(bad.status, tool.usage_status);
      EXPECT_EQ(bad.errors,
                std::string(tool.name) + ": unknown option '" + option + "' (see " + tool.name + " --help)\n");
      EXPECT_EQ(bad.output, "");
    }
    const ToolRun help = run(tool, {"-h"}, dir.path());
    EXPECT_EQ(help.status, 0);
    EXPECT_THAT(help.output, StartsWith(std::string("usage: ") + tool.name + " "));
  }
  // Any other command line is the program's, /# and -q included, and after
  // -- even one that starts with --: the run gets as far as choosing a
  // front end.
  for (const std::vector<std::string>& arguments :
       std::vector<std::vector<std::string>>{{"/#"}, {"-q", "--bogus"}, {"/#", "--help"}, {"--", "--help"}}) {
    SCOPED_TRACE(testing::PrintToString(arguments));
    const ToolRun viewer =
        runTool(kZuv.program, arguments, {.directory = dir.path(), .environment = {"ZUV_FRONTEND=terminal"}});
    EXPECT_EQ(viewer.status, 125);
    EXPECT_EQ(viewer.errors, "zuv: the terminal cannot be used: standard input and output are not a terminal\n");
  }
}

// zuv's help lists the settings the README's settings table lists, no more,
// no fewer, under either of its names.
TEST(ToolOptions, TheViewersHelpListsTheReadmesSettings) {
  const std::string readme = readFile(fs::path(ZUV_SOURCE_ROOT) / "README.md");
  const std::size_t section = readme.find("\n## Settings\n");
  ASSERT_NE(section, std::string::npos);
  const std::string settings = readme.substr(section, readme.find("\n## ", section + 1) - section);
  std::set<std::string> listed;
  const std::regex readme_row(R"(\n\| `(ZUV_[A-Z0-9_]+)` \|)");
  for (std::sregex_iterator row(settings.begin(), settings.end(), readme_row), end; row != end; ++row) {
    listed.insert((*row)[1]);
  }
  ASSERT_FALSE(listed.empty());
  TempDir dir;
  for (const char* command : {"zuv", "zuv-05"}) {
    SCOPED_TRACE(command);
    const ToolRun help = runTool(kZuv.program, {"--help"},
                                 {.directory = dir.path(), .environment = {std::string("ZUV_COMMAND=") + command}});
    std::set<std::string> helped;
    const std::regex help_row(R"((^|\n)  (ZUV_[A-Z0-9_]+) )");
    for (std::sregex_iterator row(help.output.begin(), help.output.end(), help_row), end; row != end; ++row) {
      helped.insert((*row)[2]);
    }
    EXPECT_EQ(helped, listed);
  }
}

// The installed launcher's zuv speaks as zuv-05: its help, its version.
TEST(ToolOptions, TheLauncherSpeaksAsItself) {
  TempDir prefix;
  fs::create_directories(prefix / "bin");
  fs::create_directories(prefix / "share/zuv/issue");
  fs::copy_file(ZUV_LAUNCHER, prefix / "bin/zuv-05");  // as installed: executable
  fs::permissions(prefix / "bin/zuv-05", fs::perms::owner_exec, fs::perm_options::add);
  fs::create_symlink(ZUV_PROGRAM, prefix / "bin/zuv");
  const std::string launcher = (prefix / "bin/zuv-05").string();
  const ToolRun help = runTool(launcher, {"--help"}, {.directory = prefix.path()});
  EXPECT_EQ(help.status, 0) << help.errors;
  EXPECT_THAT(help.output, StartsWith("usage: zuv-05 [--place PLACE] [ARG...]\nShows the installed issue"));
  const ToolRun version = runTool(launcher, {"--version"}, {.directory = prefix.path()});
  EXPECT_EQ(version.output, std::string("zuv-05 ") + ZUV_PROJECT_VERSION + "\n");
  const ToolRun bad = runTool(launcher, {"--bogus"}, {.directory = prefix.path()});
  EXPECT_EQ(bad.errors, "zuv-05: unknown option '--bogus' (see zuv-05 --help)\n");
  EXPECT_EQ(bad.status, 125);
}

// Runs `program` in `directory` on a terminal of its own (100 x 30) with the
// terminal front end: what it wrote there, and its exit status.
ToolRun runOnTerminal(const std::string& program, const fs::path& directory) {
  ToolRun run;
  winsize size{};
  size.ws_row = 30;
  size.ws_col = 100;
  int terminal = -1;
  const pid_t child = ::forkpty(&terminal, nullptr, nullptr, &size);
  if (child == 0) {
    if (::chdir(directory.c_str()) != 0) ::_exit(127);
    ::setenv("ZUV_FRONTEND", "terminal", 1);
    ::setenv("ZUV_RESUME", "no", 1);  // no reading kept outside the test, none offered
    ::execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  char buffer[4096];
  for (ssize_t got; (got = ::read(terminal, buffer, sizeof buffer)) > 0;)
    run.output.append(buffer, static_cast<std::size_t>(got));
  ::close(terminal);
  int status = 0;
  ::waitpid(child, &status, 0);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return run;
}

// A 16 MiB article keeps the reader waiting 11 minutes before its first
// section: the terminal says how far the reading has got on the line after
// its screen. The line is due once the reads have taken 2 s of emulated
// time: about 3.7 s in, within 2 s of the intro's end (2.78 s); the host,
// which holds the program to real time, is given room for a loaded machine.
TEST(ToolOptions, ZuvSaysHowFarItHasReadALongArticle) {
  TempDir dir;
  const std::string issue = readFile(fs::path(ZUV_ISSUE_DIR) / "zuv-05.txt");
  std::string article;
  while (article.size() < 16 * 1024 * 1024) article += issue;
  writeFile(dir / "zuv-05.txt", article);
  winsize size{};
  size.ws_row = 30;
  size.ws_col = 100;
  int terminal = -1;
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = ::forkpty(&terminal, nullptr, nullptr, &size);
  if (child == 0) {
    if (::chdir(dir.path().c_str()) != 0) ::_exit(127);
    ::setenv("ZUV_FRONTEND", "terminal", 1);
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    ::execl(kZuv.program, kZuv.program, static_cast<char*>(nullptr));
    ::_exit(127);
  }
  // Row 28 of 30, below the screen's 25 rows centred from row 3, cleared
  // and written.
  const std::string line_start = "\x1b[0m\x1b[2Kreading zuv-05.txt: ";
  std::string output;
  const auto deadline = start + std::chrono::seconds(20);
  while (output.find(line_start) == std::string::npos && std::chrono::steady_clock::now() < deadline) {
    pollfd ready{terminal, POLLIN, 0};
    if (::poll(&ready, 1, 100) <= 0) continue;
    char buffer[4096];
    const ssize_t got = ::read(terminal, buffer, sizeof buffer);
    if (got <= 0) break;
    output.append(buffer, static_cast<std::size_t>(got));
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  ::kill(child, SIGTERM);
  for (char buffer[4096]; ::read(terminal, buffer, sizeof buffer) > 0;) {
  }
  ::close(terminal);
  int status = 0;
  ::waitpid(child, &status, 0);
  const std::size_t at = output.find(line_start);
  ASSERT_NE(at, std::string::npos) << "no progress line in " << seconds << " s";
  EXPECT_NE(output.rfind("\x1b[28;", at), std::string::npos);
  EXPECT_LT(at - output.rfind("\x1b[28;", at), 10u);
  EXPECT_EQ(output.substr(at + line_start.size(), 13), "0 % of 16.0 M");
  EXPECT_LT(seconds, 15.0) << "3.7 s on emulated time";
}

// zuv started where no article lies: the DOS error number, and a line that
// says where zuv reads the issue from, or where the installed issue is.
TEST(ToolOptions, ZuvWhereNoArticleLiesSaysWhereTheIssueIs) {
  TempDir empty;
  const ToolRun here = runOnTerminal(kZuv.program, empty.path());
  EXPECT_EQ(here.status, 2);
  EXPECT_THAT(here.output, HasSubstr("Runtime error 002 at openArticle."));
  EXPECT_THAT(here.output, HasSubstr("zuv: there is no zuv-05.txt in the current directory, where zuv reads the issue "
                                     "from\r\n"));

  TempDir prefix;  // an installed tree: bin/zuv and share/zuv/issue/zuv-05.txt
  fs::create_directories(prefix / "bin");
  fs::create_directories(prefix / "share/zuv/issue");
  fs::copy_file(ZUV_PROGRAM, prefix / "bin/zuv");
  writeFile(prefix / "share/zuv/issue/zuv-05.txt", "");
  const ToolRun installed = runOnTerminal((prefix / "bin/zuv").string(), empty.path());
  EXPECT_EQ(installed.status, 2);
  EXPECT_THAT(installed.output,
              HasSubstr("zuv: there is no zuv-05.txt in the current directory; the installed issue "
                        "is in " +
                        (prefix / "share/zuv/issue").string() + ", and zuv-05 reads it from there\r\n"));
}

// What each tool says of an input it cannot use, with the status it documents
// for that. /dev/zero never ends: the tools read it under an address-space
// limit this test sets, so endless reading would fail the run.
TEST(ToolInputs, EachToolRefusesWhatItCannotUseWithItsStatus) {
  struct Case {
    const Tool* tool;
    std::vector<std::string> arguments;  // INPUT stands for the input's name
    std::size_t most_bytes;              // what the tool reads at most
    const char* oversize;                // one byte more, as the message writes it
    int unreadable_status;
    const char* too_large;  // the words after "too large: "
    int empty_status;
    const char* empty_message;
  };
  const Case cases[] = {
      {&kCheck,
       {"INPUT"},
       16 * 1024 * 1024,
       "16,777,217",
       2,
       "zuv-check reads up to 16,777,216 bytes (the viewer indexes 1,048 lines; an issue's article is tens of KB)",
       1,
       "INPUT: the file is empty"},
      {&kMusic,
       {"info", "INPUT"},
       64 * 1024,
       "65,537",
       2,
       "an HSC module is at most 59,188 bytes",
       2,
       "zuv-music: INPUT: not an HSC module (0 bytes): too short"},
      {&kMusic,
       {"regs", "INPUT", "1"},
       64 * 1024,
       "65,537",
       2,
       "an HSC module is at most 59,188 bytes",
       2,
       "zuv-music: INPUT: not an HSC module (0 bytes): too short"},
      {&kCapture,
       {"INPUT"},
       1024 * 1024,
       "1,048,577",
       125,
       "a capture script is at most 1,048,576 bytes",
       125,
       "zuv-capture: INPUT: the script is empty"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.tool->name) + " " + c.arguments[0]);
    TempDir dir;
    fs::create_directory(dir / "folder");
    fs::create_symlink("/dev/zero", dir / "zeros");
    writeFile(dir / "oversize", "");
    fs::resize_file(dir / "oversize", c.most_bytes + 1);  // sparse: no disk taken
    writeFile(dir / "empty", "");
    const std::string prefix = std::string(c.tool->name) + ": ";
    struct Input {
      const char* name;
      std::string message;
    };
    const Input unreadable[] = {
        {"folder", prefix + "folder: Is a directory\n"},
        {"missing", prefix + "missing: No such file or directory\n"},
        {"zeros", prefix + "zeros: too large: " + c.too_large + "\n"},
        {"oversize", prefix + "oversize: too large: " + c.too_large + " (it has " + c.oversize + ")\n"},
    };
    for (const Input& input : unreadable) {
      SCOPED_TRACE(input.name);
      const ToolRun r = runTool(c.tool->program, withName(c.arguments, "INPUT", input.name),
                                {.directory = dir.path(), .address_space_limit_bytes = kSanitized ? 0 : 512u << 20});
      EXPECT_EQ(r.status, c.unreadable_status);
      EXPECT_EQ(r.errors, input.message);
      EXPECT_EQ(r.output, "");
    }
    const ToolRun empty = run(*c.tool, withName(c.arguments, "INPUT", "empty"), dir.path());
    EXPECT_EQ(empty.status, c.empty_status);
    std::string empty_message = c.empty_message;
    empty_message.replace(empty_message.find("INPUT"), 5, "empty");
    EXPECT_THAT(empty.errors + empty.output, HasSubstr(empty_message));
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(dir / "zeros")));
  }
}

// A capture script's control bytes never reach the terminal raw.
TEST(ToolInputs, ScriptErrorsEscapeControlBytes) {
  TempDir dir;
  writeFile(dir / "bad\x1b[2J.txt", "at 1 key \x1b[31mUp\n");
  const ToolRun r = run(kCapture, {"bad\x1b[2J.txt"}, dir.path());
  EXPECT_EQ(r.status, 125);
  EXPECT_EQ(r.errors, "bad\\x1B[2J.txt:1: unknown key '\\x1B[31mUp'\n");
  // A C1 control (9Bh, CSI to an 8-bit terminal) is escaped; an accented name is shown as it is.
  writeFile(dir / "caf\xC3\xA9.txt",
            "at 1 key \x9B"
            "31mUp\n");
  const ToolRun c1 = run(kCapture, {"caf\xC3\xA9.txt"}, dir.path());
  EXPECT_EQ(c1.errors, "caf\xC3\xA9.txt:1: unknown key '\\x9B31mUp'\n");
}

// Script mistakes that would lose an output are refused before the run,
// naming the lines involved; nothing is written.
TEST(ToolInputs, CaptureScriptMistakesAreRefusedBeforeTheRunWithTheirLines) {
  struct Case {
    const char* script;
    const char* message;
  };
  const Case cases[] = {
      {"video x.mkv\nat 1 video x.mkv\nat 2 stop\n",
       "script:2: 'x.mkv' is also written by line 1; a wav or video output needs a path of its own\n"},
      {"wav x.wav\n\nat 1 png ./x.wav\n",
       "script:3: './x.wav' is also written by line 1; a wav or video output needs a path of its own\n"},
      {"at end png x.mkv\nvideo x.mkv\n",
       "script:2: 'x.mkv' is also written by line 1; a wav or video output needs a path of its own\n"},
      {"until 3\nat 5 video x.webp\n", "script:2: this video starts after `until 3` on line 1\n"},
      {"at 5 png x.png\n# the end\nuntil 4.5\n", "script:1: this capture's time is after `until 4.5` on line 3\n"},
      {"at 601 screen x.txt\n", "script:1: this capture's time is after the run's default end at 600 s\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    TempDir dir;
    writeFile(dir / "script", c.script);
    const ToolRun r = run(kCapture, {"script"}, dir.path());
    EXPECT_EQ(r.status, 125);
    EXPECT_EQ(r.errors, c.message);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
  }
  // Two snapshots of one path are no mistake: the later replaces the earlier.
  TempDir dir;
  fs::copy_file(ZUV_ISSUE_DIR "/zuv-05.txt", dir / "zuv-05.txt");
  writeFile(dir / "script", "at 0.2 screen x.txt\nat end screen x.txt\nuntil 0.5\n");
  EXPECT_EQ(run(kCapture, {"script"}, dir.path()).status, 124);
}

// A capture whose time the program never reaches is an error at its line
// once the run is over; `until` is reported as the script wrote it.
TEST(ToolOutputs, ACaptureAfterTheProgramsEndFailsWithItsLine) {
  TempDir dir;
  fs::copy_file(ZUV_ISSUE_DIR "/zuv-05.txt", dir / "zuv-05.txt");
  writeFile(dir / "script", "at 12 key Esc\nat 40 png late.png\nat end png end.png\nuntil 60\n");
  const ToolRun late = run(kCapture, {"script"}, dir.path());
  EXPECT_EQ(late.status, 125);
  EXPECT_THAT(late.errors, testing::MatchesRegex("script:2: the program ended at [0-9.]+ s, before this capture's "
                                                 "time \\(`at end` takes the end screen\\)\n"));
  EXPECT_FALSE(fs::exists(dir / "late.png"));
  EXPECT_TRUE(fs::exists(dir / "end.png"));
  // A video whose start never comes likewise, and leaves no file.
  writeFile(dir / "script", "at 12 key Esc\n\nat 40 video late.mkv\nuntil 60\n");
  const ToolRun video = run(kCapture, {"script"}, dir.path());
  EXPECT_EQ(video.status, 125);
  EXPECT_THAT(video.errors,
              testing::MatchesRegex("script:3: the program ended at [0-9.]+ s, before this video's start\n"));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()),
            3);  // article, script, end.png

  writeFile(dir / "script", "until 2.75\n");
  const ToolRun stopped = run(kCapture, {"script"}, dir.path());
  EXPECT_EQ(stopped.status, 124);
  EXPECT_EQ(stopped.errors, "zuv-capture: the program was still running at 2.75 s of emulated time; stopped\n");
}

// The runtime error report to a standard output nobody reads: the program's
// end is still the DOS error number, not a death by SIGPIPE.
TEST(ToolOutputs, ARuntimeErrorToAClosedPipeEndsWithTheDosErrorNumber) {
  TempDir dir;  // no zuv-05.txt: error 2, file not found
  writeFile(dir / "script", "until 1\n");
  const ToolRun r = runTool(kCapture.program, {"script"}, {.directory = dir.path(), .closed_output = true});
  EXPECT_EQ(r.status, 2) << r.errors;
}

// Every output of every tool, to a path where it cannot be written: the
// tool's status and a message naming the path, and the path as it was.
TEST(ToolOutputs, AFailedOutputEndsWithItsStatusAndLeavesThePathAsItWas) {
  struct Case {
    const Tool* tool;
    std::vector<std::string> arguments;  // OUT stands for the output's name
    const char* script;                  // zuv-capture's script, OUT in it too
    bool to_standard_output = false;     // OUT is where standard output goes
  };
  const Case cases[] = {
      {&kCapture, {"script"}, "at end png OUT\nuntil 0.5\n"},
      {&kCapture, {"script"}, "at 0.2 screen OUT\nuntil 0.5\n"},
      {&kCapture, {"script"}, "at end cells OUT\nuntil 0.5\n"},
      {&kCapture, {"script"}, "at end dac OUT\nuntil 0.5\n"},
      {&kCapture, {"script"}, "wav OUT\nuntil 0.5\n"},
      {&kMusic, {"wav", "builtin", "1", "OUT"}, nullptr},
      {&kMusic, {"export", "OUT"}, nullptr},
      {&kMusic, {"vgm", "builtin", "OUT"}, nullptr},
      {&kMusic, {"regs", "builtin", "100"}, nullptr, true},
      {&kMusic, {"writes", "builtin", "100"}, nullptr, true},
      {&kMusic, {"info", "builtin"}, nullptr, true},
      {&kCheck, {"zuv-05.txt"}, nullptr, true},
  };
  struct Target {
    const char* name;
    const char* reason;
  };
  const Target targets[] = {
      {"full", "No space left on device"},  // a link to /dev/full
      {"folder", "Is a directory"},
      {"missing/out", "No such file or directory"},
  };
  for (const Case& c : cases) {
    for (const Target& target : targets) {
      if (c.to_standard_output && std::string(target.name) != "full") continue;
      SCOPED_TRACE(std::string(c.tool->name) + " " + c.arguments[0] + (c.script ? c.script : "") + " to " +
                   target.name);
      TempDir dir;
      fs::copy_file(ZUV_ISSUE_DIR "/zuv-05.txt", dir / "zuv-05.txt");
      fs::create_symlink("/dev/full", dir / "full");
      fs::create_directory(dir / "folder");
      const std::vector<std::string> arguments = withName(c.arguments, "OUT", target.name);
      if (c.script) {
        std::string script = c.script;
        script.replace(script.find("OUT"), 3, target.name);
        writeFile(dir / "script", script);
      }
      RunOptions options{.directory = dir.path()};
      if (c.to_standard_output) options.output_file = dir / "full";
      const ToolRun r = runTool(c.tool->program, arguments, options);
      EXPECT_EQ(r.status, c.tool->usage_status);
      const std::string named = c.to_standard_output ? "standard output" : target.name;
      EXPECT_THAT(r.errors, HasSubstr(std::string(c.tool->name) + ": " + named + ": " + target.reason + "\n"));
      EXPECT_EQ(fs::read_symlink(dir / "full"), "/dev/full");
      EXPECT_TRUE(fs::is_empty(dir / "folder"));
      EXPECT_FALSE(fs::exists(dir / "missing"));
    }
  }
}

// An output never replaces one of the run's inputs, however it is named (a
// link, another spelling): refused before the run, with one line naming
// both, and the input byte for byte as it was. ZUV_RECORD's file is written
// from the start, so a full device is refused before the reading too.
TEST(ToolOutputs, AnOutputOntoAnInputOfTheRunIsRefusedAndTheInputKept) {
  struct Case {
    const Tool* tool;
    std::vector<std::string> arguments;
    const char* script;  // zuv-capture's, as s.zuv
    const char* record;  // zuv's ZUV_RECORD
    const char* message;
  };
  const Case cases[] = {
      {&kZuv,
       {},
       nullptr,
       "zuv-05.txt",
       "zuv: ZUV_RECORD: zuv-05.txt: the same file as 'zuv-05.txt', which this run reads\n"},
      {&kZuv,
       {},
       nullptr,
       "article-link",
       "zuv: ZUV_RECORD: article-link: the same file as 'zuv-05.txt', which this run reads\n"},
      {&kZuv, {}, nullptr, "full", "zuv: ZUV_RECORD: full: No space left on device\n"},
      {&kCapture,
       {"s.zuv"},
       "at 0.5 screen zuv-05.txt\nuntil 1\n",
       nullptr,
       "zuv-capture: zuv-05.txt: the same file as 'zuv-05.txt', which this run reads\n"},
      {&kCapture,
       {"s.zuv"},
       "at end png s.zuv\nuntil 1\n",
       nullptr,
       "zuv-capture: s.zuv: the same file as 's.zuv', which this run reads\n"},
      {&kCapture,
       {"s.zuv"},
       "wav ./s.zuv\nuntil 1\n",
       nullptr,
       "zuv-capture: ./s.zuv: the same file as 's.zuv', which this run reads\n"},
      {&kMusic,
       {"wav", "m.hsc", "1", "m.hsc"},
       nullptr,
       nullptr,
       "zuv-music: m.hsc: the same file as 'm.hsc', which this run reads\n"},
      {&kMusic,
       {"vgm", "m.hsc", "./m.hsc"},
       nullptr,
       nullptr,
       "zuv-music: ./m.hsc: the same file as 'm.hsc', which this run reads\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    TempDir dir;
    fs::copy_file(ZUV_ISSUE_DIR "/zuv-05.txt", dir / "zuv-05.txt");
    fs::create_symlink("zuv-05.txt", dir / "article-link");
    fs::create_symlink("/dev/full", dir / "full");
    ASSERT_EQ(run(kMusic, {"export", "m.hsc"}, dir.path()).status, 0);
    if (c.script) writeFile(dir / "s.zuv", c.script);
    const std::string inputs[] = {"zuv-05.txt", "m.hsc", "s.zuv"};
    std::vector<std::string> before;
    for (const std::string& input : inputs) before.push_back(fs::exists(dir / input) ? readFile(dir / input) : "");
    RunOptions options{.directory = dir.path()};
    if (c.record) options.environment = {std::string("ZUV_RECORD=") + c.record};
    const ToolRun r = runTool(c.tool->program, c.arguments, options);
    EXPECT_EQ(r.status, c.tool->usage_status);
    EXPECT_EQ(r.errors, c.message);
    for (std::size_t i = 0; i < std::size(inputs); ++i) {
      EXPECT_EQ(fs::exists(dir / inputs[i]) ? readFile(dir / inputs[i]) : "", before[i]) << inputs[i];
    }
  }
}

// OUT "-" is standard output, written in place: a WAV of a known length
// has its final header at once.
TEST(ToolOutputs, DashIsStandardOutput) {
  TempDir dir;
  const ToolRun wav = run(kMusic, {"wav", "builtin", "1", "-"}, dir.path());
  ASSERT_EQ(wav.status, 0) << wav.errors;
  ASSERT_EQ(wav.output.size(), 44u + 44100 * 2);
  EXPECT_EQ(wav.output.substr(0, 4), "RIFF");
  EXPECT_EQ(wav.output.substr(40, 4), std::string("\x88\x58\x01\x00", 4));  // 88,200 bytes of data
}

// A capture written through a link replaces the file the link names.
TEST(ToolOutputs, ACaptureThroughALinkReplacesTheFileItNames) {
  TempDir dir;
  fs::copy_file(ZUV_ISSUE_DIR "/zuv-05.txt", dir / "zuv-05.txt");
  writeFile(dir / "shot.png", "old");
  fs::create_symlink("shot.png", dir / "latest.png");
  writeFile(dir / "script", "at end png latest.png\nuntil 0.5\n");
  const ToolRun r = run(kCapture, {"script"}, dir.path());
  EXPECT_EQ(r.status, 124) << r.errors;
  EXPECT_EQ(fs::read_symlink(dir / "latest.png"), "shot.png");
  EXPECT_EQ(readFile(dir / "shot.png").substr(1, 3), "PNG");
}

// An ending signal in the middle of long outputs: the process ends by the
// signal, every temporary file beside a target is gone (the video encoder
// module's too) and the targets hold what they held before.
TEST(ToolOutputs, AnEndingSignalLeavesNoHiddenFileAndKeepsTheOldOutputs) {
  struct Case {
    const Tool* tool;
    std::vector<std::string> arguments;
    const char* script;  // zuv-capture's
    std::vector<std::string> outputs;
  };
  const Case cases[] = {
      {&kCapture, {"script"}, "wav out.wav\nvideo out.mkv\nvideo out.webm\n", {"out.wav", "out.mkv", "out.webm"}},
      {&kMusic, {"wav", "builtin", "--loops", "1000", "out.wav"}, nullptr, {"out.wav"}},
  };
  for (const Case& c : cases) {
    for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
      SCOPED_TRACE(std::string(c.tool->name) + " " + strsignal(signal_number));
      TempDir dir;
      fs::copy_file(ZUV_ISSUE_DIR "/zuv-05.txt", dir / "zuv-05.txt");
      if (c.script) writeFile(dir / "script", c.script);
      for (const std::string& output : c.outputs) writeFile(dir / output, "old " + output);
      const std::size_t files_before =
          static_cast<std::size_t>(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()));
      // The signal comes once the temporary of the first output has grown
      // past a megabyte: well inside the run.
      const auto signal_while_writing = [&](pid_t child) {
        for (int wait_ms = 0; wait_ms < 30'000; ++wait_ms) {
          for (const auto& entry : fs::directory_iterator(dir.path())) {
            std::error_code error;
            if (entry.path().filename().string().starts_with("." + c.outputs[0] + ".") &&
                fs::file_size(entry.path(), error) > (1u << 20)) {
              ::kill(child, signal_number);
              return;
            }
          }
          ::usleep(1000);
        }
        ADD_FAILURE() << "no temporary grew";
        ::kill(child, SIGKILL);
      };
      const ToolRun r =
          runTool(c.tool->program, c.arguments,
                  {.directory = dir.path(), .discard_output = true, .while_running = signal_while_writing});
      EXPECT_EQ(r.status, 128 + signal_number) << r.errors;
      std::vector<std::string> left;
      for (const auto& entry : fs::directory_iterator(dir.path())) left.push_back(entry.path().filename().string());
      EXPECT_EQ(left.size(), files_before) << testing::PrintToString(left);
      for (const std::string& output : c.outputs) EXPECT_EQ(readFile(dir / output), "old " + output);
    }
  }
}

// A writable file in a folder the user may not write is refused, not
// replaced: the new contents are made beside it. (Run as an ordinary user:
// root may write any folder.)
TEST(ToolOutputs, AFileInAReadOnlyFolderIsRefusedWithWhy) {
  constexpr unsigned kNobody = 65534;
  TempDir dir;
  fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
  fs::copy_file(ZUV_ISSUE_DIR "/zuv-05.txt", dir / "zuv-05.txt");
  fs::create_directory(dir / "shots");
  writeFile(dir / "shots/end.png", "old");
  fs::permissions(dir / "shots/end.png",
                  fs::perms::all & ~(fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec));
  fs::permissions(dir / "shots",
                  fs::perms::all & ~(fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write));
  writeFile(dir / "script", "at end png shots/end.png\nuntil 0.5\n");
  const ToolRun r = runTool(kCapture.program, {"script"}, {.directory = dir.path(), .user = kNobody});
  EXPECT_EQ(r.status, 125);
  EXPECT_THAT(r.errors,
              StartsWith("zuv-capture: shots/end.png: cannot make a file in its folder (Permission denied): an output "
                         "is written beside its path and renamed over it\n"));
  EXPECT_EQ(readFile(dir / "shots/end.png"), "old");
  fs::permissions(dir / "shots", fs::perms::owner_all);
}

// play's progress line is redrawn with \r: not into a file or a pipe.
TEST(ToolOutputs, PlayDrawsProgressOnlyToATerminal) {
  TempDir dir;
  const ToolRun r = runTool(kMusic.program, {"play", "builtin", "1"},
                            {.directory = dir.path(), .environment = {"SDL_AUDIODRIVER=dummy"}});
  EXPECT_EQ(r.status, 0) << r.errors;
  EXPECT_EQ(r.errors.find('\r'), std::string::npos) << r.errors;
  EXPECT_EQ(r.errors.find("order"), std::string::npos) << r.errors;
}

// Long outputs stream: ten times the output takes no more memory. (Checked
// by peak resident memory, never by time.)
TEST(ToolMemory, LongOutputsTakeTheMemoryOfShortOnes) {
  if (kSanitized) GTEST_SKIP() << "AddressSanitizer's quarantine keeps freed memory resident";
  TempDir dir;
  fs::copy_file(ZUV_ISSUE_DIR "/zuv-05.txt", dir / "zuv-05.txt");
  auto peak = [&dir](const Tool& tool, const std::vector<std::string>& arguments) {
    const ToolRun r = runTool(tool.program, arguments, {.directory = dir.path(), .discard_output = true});
    EXPECT_EQ(r.status, tool.name == std::string("zuv-capture") ? 124 : 0) << r.errors;
    return r.peak_memory_kb;
  };
  // 100,000 register lines are 52 MB of text; 300 s of sound 26 MB, 60 s of
  // a capture 5 MB.
  const long regs_short = peak(kMusic, {"regs", "builtin", "10000"});
  const long regs_long = peak(kMusic, {"regs", "builtin", "100000"});
  const long wav_short = peak(kMusic, {"wav", "builtin", "6", "short.wav"});
  const long wav_long = peak(kMusic, {"wav", "builtin", "--loops", "4", "300", "long.wav"});
  writeFile(dir / "short", "wav capture.wav\nuntil 6\n");
  writeFile(dir / "long", "wav capture.wav\nuntil 60\n");
  const long capture_short = peak(kCapture, {"short"});
  const long capture_long = peak(kCapture, {"long"});
  EXPECT_LT(regs_long - regs_short, 2048);
  EXPECT_LT(wav_long - wav_short, 2048);
  EXPECT_LT(capture_long - capture_short, 2048);
  EXPECT_LT(capture_long, 30 * 1024);
  EXPECT_EQ(fs::file_size(dir / "long.wav"), 44 + 300u * 44100 * 2);
}

}  // namespace
}  // namespace tools_test
