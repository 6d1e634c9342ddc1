// zuv-music run as a program: its regs and writes lines, its errors, and
// the exported tune.
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <thread>

#include <fcntl.h>
#include <array>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "adplug_oracle.h"
#include "module_builder.h"
#include "pc/opl2_ports.h"
#include "temp_dir.h"
#include "tools/zuv_music/music_trace.h"

namespace music_test {
namespace {

// These tests run the built program as a user would and check its exit status, its output and its
// messages. The helper writes a shell command, drains the program's standard output through a pipe
// and reads its errors back from a scratch file, so that each run must finish before the next
// begins. Modules made in memory are saved to the same scratch folder and passed by path, and the
// printed lines are held against fixed values, the in-process trace functions or AdPlug. The
// signal test needs a real terminal, so it forks and starts the program itself. Tests of the
// built-in tune are compiled only when the build has one.
struct Result {
  // Stays -1 when the shell can't be started, and is -1 too when it ends by a signal, so no check
  // for an exit code passes by accident.
  int status = -1;
  std::vector<std::string> lines;  // standard output
  std::string errors;
};

// Scratch files live in a folder of the process's own (CTest runs the cases
// side by side), removed with everything in it when the tests end.
std::string scratch(const std::string& name) {
  static const testing_support::TempDir folder;
  return (folder / name).string();
}

// `environment`: assignments for the shell to put before the command.
Result zuvMusic(const std::string& arguments, const std::string& environment = "") {
  const std::string errors_path = scratch("stderr.txt");
  // The shell splits this text at spaces, so paths in the arguments must hold none. The
  // environment part is pasted in front as it is, and may also be a whole command that ends in a
  // semicolon.
  const std::string command =
      environment + " " + std::string(ZUV_MUSIC_PROGRAM) + " " + arguments + " 2>" + errors_path;
  Result result;
  FILE* out = popen(command.c_str(), "r");
  if (out == nullptr) return result;
  std::string text;
  std::array<char, 65536> buffer;
  // Reads to the end of the output before pclose; a program still writing into a closed pipe would
  // be killed by SIGPIPE.
  for (std::size_t n; (n = std::fread(buffer.data(), 1, buffer.size(), out)) > 0;) text.append(buffer.data(), n);
  const int status = pclose(out);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::istringstream lines(text);
  // The newline that ends the last line adds no empty entry, so tests can count lines exactly.
  for (std::string line; std::getline(lines, line);) result.lines.push_back(line);
  std::ifstream errors(errors_path);
  result.errors.assign(std::istreambuf_iterator<char>(errors), {});
  return result;
}

std::string writeModule(const std::vector<std::uint8_t>& bytes, const std::string& name) {
  const std::string path = scratch(name);
  // The stream is a temporary: it is flushed and closed at the end of this statement, before a
  // program opens the path.
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return path;
}

ModuleBuilder smallModule() {
  ModuleBuilder m(1);
  // At the starting speed rows fall on ticks 1, 3 and 5, so a run of 5 ticks reaches the pause and
  // a run of 3 stops after the second note.
  m.cell(0, 0, 0, note(4, 0)).cell(0, 1, 1, note(4, 4), 0x13).cell(0, 2, 0, kPause);
  return m;
}

TEST(ZuvMusicToolTest, RegsPrintsTheImageAfterTheStartAndEachTick) {
  const ModuleBuilder m = smallModule();
  const Result r = zuvMusic("regs " + writeModule(m.bytes(), "small.hsc") + " 5");
  ASSERT_EQ(r.status, 0) << r.errors;
  ASSERT_EQ(r.lines.size(), 6u);
  for (std::size_t t = 0; t < r.lines.size(); ++t) {
    const std::string prefix = std::to_string(t) + " ";
    ASSERT_EQ(r.lines[t].substr(0, prefix.size()), prefix);
    const std::string hex = r.lines[t].substr(prefix.size());
    // 256 registers at two hex digits each.
    EXPECT_EQ(hex.size(), 512u);
    EXPECT_EQ(hex.find_first_not_of("0123456789abcdef"), std::string::npos);
  }
  // After the start: 01h = 20h, 08h = 80h; the first note is on tick 1.
  EXPECT_EQ(r.lines[0].substr(2, 4), "0020");
  // Register r starts at column 2 + 2r, after the tick digit and the space: 08h is at column 18.
  // This holds for ticks of one digit only.
  EXPECT_EQ(r.lines[0].substr(2 + 2 * pc::kOplCsmKeyboardSplit, 2), "80");
  EXPECT_EQ(r.lines[0].substr(2 + 2 * pc::kOplKeyBlock, 2), "00");
  // 31h is key-on (20h), block 4 (10h) and the F-number's top bits (1); with the low byte 6Bh the
  // F-number is 16Bh, or 363.
  EXPECT_EQ(r.lines[1].substr(2 + 2 * pc::kOplKeyBlock, 2), "31");
  EXPECT_EQ(r.lines[1].substr(2 + 2 * pc::kOplFrequencyLow, 2), "6b");
  EXPECT_EQ(r.lines, tools::zuv_music::traceRegisters(m.bytes(), 5));
}

TEST(ZuvMusicToolTest, WritesPrintsEveryWriteWithItsTick) {
  const ModuleBuilder m = smallModule();
  const Result r = zuvMusic("writes " + writeModule(m.bytes(), "small.hsc") + " 3");
  ASSERT_EQ(r.status, 0) << r.errors;
  ASSERT_GT(r.lines.size(), 4u);
  EXPECT_EQ(r.lines[0], "0 init");
  EXPECT_EQ(r.lines[1], "0 01 20");
  EXPECT_EQ(r.lines[2], "0 08 80");
  EXPECT_EQ(r.lines[3], "0 bd 00");
  EXPECT_EQ(r.lines[4], "0 b0 00");  // instrument 0 on channel 0: note off first
  // Row 0 on tick 1, nothing on tick 2, row 1 on tick 3: its note slid up by 3
  // and tuned up by instrument 1's fine tune, 458 + 1 + 3 = 1CEh.
  const std::vector<std::string> ticks = {"1 b0 00", "1 a0 6b", "1 b0 31", "3 b1 00", "3 a1 ce", "3 b1 31"};
  EXPECT_EQ(std::vector<std::string>(r.lines.end() - 6, r.lines.end()), ticks);
  // Four opening lines, 12 writes for each of the nine channels' instruments and three for each of
  // the two notes: 118.
  EXPECT_EQ(r.lines.size(), 4 + 9 * 12 + 6u);
}

TEST(ZuvMusicToolTest, AFileThatIsNoModuleGetsAClearMessageAndStatus2) {
  const std::string short_file = writeModule(std::vector<std::uint8_t>(2000, 7), "short.hsc");
  const std::string long_file = writeModule(std::vector<std::uint8_t>(60000, 7), "long.hsc");
  for (const std::string& args :
       {"regs " + short_file + " 1", "writes " + long_file + " 1", "info " + short_file,
        "wav " + short_file + " 1 " + scratch("x.wav"), std::string("regs /nonexistent/file.hsc 1")}) {
    const Result r = zuvMusic(args);
    EXPECT_EQ(r.status, 2) << args;
    EXPECT_TRUE(r.lines.empty());
    EXPECT_NE(r.errors.find("zuv-music: "), std::string::npos) << r.errors;
  }
  EXPECT_NE(zuvMusic("info " + short_file).errors.find("not an HSC module (2,000 bytes): too short"),
            std::string::npos);
  // Mistakes in the command line give 1, which keeps them apart from the 2 of a file that can't be
  // played.
  EXPECT_EQ(zuvMusic("regs").status, 1);
  EXPECT_EQ(zuvMusic("regs builtin ten").status, 1);
}

// play, run from a terminal until a key, ends on each of these signals with
// the terminal's modes as they were, and then dies of the signal.
TEST(ZuvMusicToolTest, PlayEndsOnSigintSigtermAndSighupWithTheTerminalRestored) {
  const std::string module = writeModule(smallModule().bytes(), "play.hsc");
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal_number);
    int master = -1, terminal = -1;
    ASSERT_EQ(openpty(&master, &terminal, nullptr, nullptr, nullptr), 0);
    termios before{};
    ASSERT_EQ(tcgetattr(terminal, &before), 0);
    // If line mode were off from the start, the wait below would end before the program had done
    // anything.
    ASSERT_NE(before.c_lflag & ICANON, 0u);
    const std::string errors = scratch("play_errors.txt");
    const pid_t child = fork();
    if (child == 0) {
      // Only the leader of a session without a terminal can take one as its controlling terminal,
      // so this comes before TIOCSCTTY.
      setsid();
      ioctl(terminal, TIOCSCTTY, 0);
      dup2(terminal, STDIN_FILENO);
      const int out = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(out, STDOUT_FILENO);
      dup2(out, STDERR_FILENO);
      // SDL's dummy driver lets the program play on machines without a sound device.
      setenv("SDL_AUDIODRIVER", "dummy", 1);
      execl(ZUV_MUSIC_PROGRAM, ZUV_MUSIC_PROGRAM, "play", module.c_str(), nullptr);
      // Reached only if execl fails. Unlike exit, _exit runs no static destructors, which would
      // remove the scratch folder the parent still uses.
      _exit(127);
    }
    // Playing has begun once the terminal is out of line mode.
    termios during{};
    // Waits at most about 10 seconds. The check after it doesn't end the test, so the child is
    // still signalled and reaped after a timeout.
    for (int tries = 0; tries < 2000; ++tries) {
      tcgetattr(terminal, &during);
      if ((during.c_lflag & ICANON) == 0) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(during.c_lflag & (ICANON | ECHO), 0u);
    kill(child, signal_number);
    int status = 0;
    waitpid(child, &status, 0);
    // A program that caught the signal and returned an exit code would fail here, even with the
    // code 128 plus the signal's number.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal_number) << status;
    termios after{};
    ASSERT_EQ(tcgetattr(terminal, &after), 0);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    close(master);
    close(terminal);
  }
}

#ifdef ZUV_MUSIC_HAS_TUNE
TEST(ZuvMusicToolTest, ExportWritesTheTuneThatBuiltinPlays) {
  const std::string path = scratch("exported.hsc");
  ASSERT_EQ(zuvMusic("export " + path).status, 0);
  for (const char* name : {"builtin", "-"}) {
    const Result builtin = zuvMusic(std::string("writes ") + name + " 200");
    ASSERT_EQ(builtin.status, 0);
    EXPECT_EQ(builtin.lines, zuvMusic("writes " + path + " 200").lines);
  }
  const Result info = zuvMusic("info builtin");
  ASSERT_EQ(info.status, 0);
  ASSERT_GE(info.lines.size(), 5u);
  EXPECT_EQ(info.lines[1], "patterns    15");
}

// The measure of done: the tool's lines for its own tune are
// AdPlug's lines for the exported module, line for line.
TEST(ZuvMusicToolTest, RegsAndWritesOfTheTuneAreAdplugsForTheExportedModule) {
  const std::string path = scratch("exported.hsc");
  ASSERT_EQ(zuvMusic("export " + path).status, 0);
  std::ifstream in(path, std::ios::binary);
  const std::vector<std::uint8_t> exported((std::istreambuf_iterator<char>(in)), {});
  const OracleTrace adplug = runAdplug(exported, 2000);
  EXPECT_TRUE(sameTrace(zuvMusic("regs builtin 2000").lines, adplug.registers));
  EXPECT_TRUE(sameTrace(zuvMusic("writes builtin 2000").lines, adplug.writes));
}

// The sound of each FM emulator ZUV_OPL picks; unset, it is Nuked's.
TEST(ZuvMusicToolTest, WavRendersTheGivenSecondsWithTheEmulatorZuvOplNames) {
  const auto wav = [](const std::string& emulator) {
    const std::string path = scratch("tune.wav");
    // Unset explicitly, because a ZUV_OPL inherited from the caller's environment would otherwise
    // choose the emulator.
    const Result r = zuvMusic("wav builtin 2 " + path, emulator.empty() ? "unset ZUV_OPL;" : "ZUV_OPL=" + emulator);
    // An ASSERT can't be used here: it returns without a value, and this lambda returns the bytes.
    EXPECT_EQ(r.status, 0) << r.errors;
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>((std::istreambuf_iterator<char>(in)), {});
  };
  const std::vector<char> nuked = wav("nuked");
  EXPECT_EQ(wav(""), nuked);
  for (const std::string emulator : {"nuked", "woody", "mame"}) {
    const std::vector<char> bytes = emulator == "nuked" ? nuked : wav(emulator);
    // A 44-byte header, then 2 seconds of 44,100 two-byte samples: 176,444 bytes.
    ASSERT_EQ(bytes.size(), 44u + 2u * 2u * 44100u) << emulator;
    int peak = 0;
    for (std::size_t i = 44; i + 1 < bytes.size(); i += 2) {
      // Samples are little-endian: 34h 12h gives 1234h. Without the unsigned casts a low byte of
      // 80h or more would be sign-extended and overwrite the high byte.
      const auto sample = static_cast<std::int16_t>(static_cast<unsigned char>(bytes[i]) |
                                                    (static_cast<unsigned char>(bytes[i + 1]) << 8));
      peak = std::max(peak, std::abs(static_cast<int>(sample)));
    }
    EXPECT_GT(peak, 1000) << emulator;
    if (emulator != "nuked") {
      // Different bytes show that the variable really changed the emulator, and not just that its
      // name was accepted.
      EXPECT_NE(bytes, nuked) << emulator;
    }
  }
  const Result wrong = zuvMusic("wav builtin 2 " + scratch("wrong.wav"), "ZUV_OPL=opl3");
  EXPECT_EQ(wrong.status, 1);
  EXPECT_EQ(wrong.errors, "zuv-music: ZUV_OPL must be nuked, woody or mame, not 'opl3'\n");
}
#endif

}  // namespace
}  // namespace music_test
