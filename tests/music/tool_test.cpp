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
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "adplug_oracle.h"
#include "module_builder.h"
#include "pc/front_end.h"
#include "pc/opl2_ports.h"
#include "pc/pit.h"
#include "temp_dir.h"
#include "tools/zuv_music/music_trace.h"
#include "tools/zuv_music/tune_files.h"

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

std::vector<std::uint8_t> fileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The sample a tick's writes land on, by the machine's clock.
std::int64_t sampleOfTick(std::int64_t tick) {
  return pc::countAtTime(pc::tickTime(tick).ns, pc::kAudioSampleRate, pc::kNsPerSecond);
}

// The mono 16-bit samples after a 44-byte WAV header.
std::vector<std::int16_t> wavSamples(const std::vector<std::uint8_t>& file) {
  std::vector<std::int16_t> samples;
  for (std::size_t at = 44; at + 1 < file.size(); at += 2) {
    samples.push_back(static_cast<std::int16_t>(file[at] | file[at + 1] << 8));
  }
  return samples;
}

int peak(std::span<const std::int16_t> samples) {
  int most = 0;
  for (const std::int16_t sample : samples) most = std::max(most, std::abs(static_cast<int>(sample)));
  return most;
}

// The intro and loop in ticks, as info gives them (0 for a loop of "none").
struct InfoLength {
  std::int64_t intro = -1;
  std::int64_t loop = -1;
};

InfoLength infoLength(const std::string& file) {
  const Result r = zuvMusic("info " + file);
  EXPECT_EQ(r.status, 0) << r.errors;
  InfoLength length;
  for (const std::string& line : r.lines) {
    std::istringstream words(line);
    std::string name, ticks;
    words >> name >> ticks;
    if (name == "intro") length.intro = std::stoll(ticks);
    if (name == "loop") length.loop = ticks == "none" ? 0 : std::stoll(ticks);
  }
  return length;
}

// A VGM file as a small reader of its own sees it: the header's fields, the
// YM3812's writes as "SAMPLE rr vv", where the loop point falls, and the GD3
// tag's strings (ASCII here).
struct VgmFile {
  std::uint32_t version = 0;
  std::uint32_t clock_hz = 0;
  std::uint32_t total_samples = 0;
  std::uint32_t loop_samples = 0;
  std::optional<std::int64_t> loop_sample;  // the waits before the loop point
  std::size_t writes_before_loop = 0;
  std::vector<std::string> writes;
  std::vector<std::string> tags;
};

VgmFile readVgm(const std::vector<std::uint8_t>& file) {
  const auto u32 = [&file](std::size_t at) {
    return static_cast<std::uint32_t>(file.at(at) | file.at(at + 1) << 8 | file.at(at + 2) << 16) |
           static_cast<std::uint32_t>(file.at(at + 3)) << 24;
  };
  VgmFile vgm;
  EXPECT_EQ(std::string(file.begin(), file.begin() + 4), "Vgm ");
  EXPECT_EQ(u32(0x04) + 0x04, file.size());
  vgm.version = u32(0x08);
  vgm.total_samples = u32(0x18);
  vgm.loop_samples = u32(0x20);
  vgm.clock_hz = u32(0x50);
  const std::size_t loop_at = u32(0x1C) == 0 ? 0 : u32(0x1C) + 0x1C;
  std::int64_t sample = 0;
  for (std::size_t at = u32(0x34) + 0x34;;) {
    if (at == loop_at) {
      vgm.loop_sample = sample;
      vgm.writes_before_loop = vgm.writes.size();
    }
    const std::uint8_t command = file.at(at);
    if (command == 0x66) break;
    if (command == 0x5A) {
      char line[32];
      std::snprintf(line, sizeof line, "%lld %02x %02x", static_cast<long long>(sample), file.at(at + 1),
                    file.at(at + 2));
      vgm.writes.push_back(line);
      at += 3;
    } else if (command == 0x61) {
      sample += file.at(at + 1) | file.at(at + 2) << 8;
      at += 3;
    } else if (command == 0x62 || command == 0x63) {
      sample += command == 0x62 ? 735 : 882;
      at += 1;
    } else if ((command & 0xF0) == 0x70) {
      sample += (command & 0x0F) + 1;
      at += 1;
    } else {
      ADD_FAILURE() << "unknown command " << int{command} << " at " << at;
      return vgm;
    }
  }
  EXPECT_EQ(sample, vgm.total_samples);
  const std::size_t gd3 = u32(0x14) + 0x14;
  EXPECT_EQ(
      std::string(file.begin() + static_cast<std::ptrdiff_t>(gd3), file.begin() + static_cast<std::ptrdiff_t>(gd3) + 4),
      "Gd3 ");
  EXPECT_EQ(u32(gd3 + 4), 0x100u);
  EXPECT_EQ(gd3 + 12 + u32(gd3 + 8), file.size());
  std::string text;
  for (std::size_t at = gd3 + 12; at + 1 < file.size(); at += 2) {
    const int unit = file[at] | file[at + 1] << 8;
    if (unit == 0) {
      vgm.tags.push_back(text);
      text.clear();
    } else {
      text += static_cast<char>(unit);
    }
  }
  return vgm;
}

// The writes of `file` from the start to tick `last` as the VGM times them:
// "SAMPLE rr vv", the chip reset left out (a VGM player's chip starts reset).
std::vector<std::string> writesOnTheirSamples(const std::string& file, std::int64_t last, std::int64_t from_tick = 0) {
  std::vector<std::string> writes;
  for (const std::string& line : zuvMusic("writes " + file + " " + std::to_string(last)).lines) {
    const std::size_t space = line.find(' ');
    const std::int64_t tick = std::stoll(line.substr(0, space));
    if (line.ends_with("init") || tick < from_tick) continue;
    writes.push_back(std::to_string(sampleOfTick(tick) - sampleOfTick(from_tick)) + line.substr(space));
  }
  return writes;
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
        "wav " + short_file + " 1 " + scratch("x.wav"), "vgm " + long_file + " " + scratch("x.vgm"),
        std::string("regs /nonexistent/file.hsc 1")}) {
    const Result r = zuvMusic(args);
    EXPECT_EQ(r.status, 2) << args;
    EXPECT_TRUE(r.lines.empty());
    EXPECT_NE(r.errors.find("zuv-music: "), std::string::npos) << r.errors;
  }
  EXPECT_NE(zuvMusic("info " + short_file).errors.find("not an HSC module (2,000 bytes): too short"),
            std::string::npos);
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
    ASSERT_NE(before.c_lflag & ICANON, 0u);
    const std::string errors = scratch("play_errors.txt");
    const pid_t child = fork();
    if (child == 0) {
      setsid();
      ioctl(terminal, TIOCSCTTY, 0);
      dup2(terminal, STDIN_FILENO);
      const int out = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(out, STDOUT_FILENO);
      dup2(out, STDERR_FILENO);
      setenv("SDL_AUDIODRIVER", "dummy", 1);
      execl(ZUV_MUSIC_PROGRAM, ZUV_MUSIC_PROGRAM, "play", module.c_str(), nullptr);
      _exit(127);
    }
    // Playing has begun once the terminal is out of line mode.
    termios during{};
    for (int tries = 0; tries < 2000; ++tries) {
      tcgetattr(terminal, &during);
      if ((during.c_lflag & ICANON) == 0) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(during.c_lflag & (ICANON | ECHO), 0u);
    kill(child, signal_number);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal_number) << status;
    termios after{};
    ASSERT_EQ(tcgetattr(terminal, &after), 0);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    close(master);
    close(terminal);
  }
}

// Modules whose order lists loop in each way: from the start, back to a
// later position, with the loop's speed not the intro's (its first time
// round is not a loop), and never, the list leading to no pattern.
struct LoopCase {
  const char* name;
  ModuleBuilder module;
  std::int64_t intro, loop;
};

std::vector<LoopCase> loopCases() {
  // Speed 4 from the first row; the second pattern sets speed 2 on its row
  // 10, so it plays 297 - 257 + 2 x 54 ticks the first time, 128 after.
  ModuleBuilder speeds(2);
  speeds.orders({0, 1, 0x81}).cell(0, 0, 0, note(4, 0), 0xF3).cell(1, 10, 1, note(4, 4), 0xF1);
  return {
      {"from the start", ModuleBuilder(2), 1, 256},
      {"back to position 1", ModuleBuilder(2).orders({0, 1, 0x81}), 129, 128},
      {"after a change of speed", speeds, 405, 128},
      {"no pattern", ModuleBuilder(1).orders({}), 1, 0},
      {"jumps to jumps", ModuleBuilder(1).orders({0x81, 0x80}), 1, 0},
  };
}

TEST(ZuvMusicToolTest, InfoGivesTheIntroAndTheLoopWhereTheOrderListJumpsBack) {
  for (const LoopCase& c : loopCases()) {
    SCOPED_TRACE(c.name);
    const InfoLength length = infoLength(writeModule(c.module.bytes(), "loop.hsc"));
    EXPECT_EQ(length.intro, c.intro);
    EXPECT_EQ(length.loop, c.loop);
  }
}

// Through N loops from the start (to its end without a loop), then the
// fade's seconds; SECONDS cuts what is longer.
TEST(ZuvMusicToolTest, WavLastsThroughTheLoopsAndTheFadeAndNoLongerThanSeconds) {
  const std::vector<LoopCase> cases = loopCases();
  const std::string back = writeModule(cases[1].module.bytes(), "back.hsc");
  const std::string none = writeModule(cases[3].module.bytes(), "none.hsc");
  struct Case {
    std::string arguments;
    std::int64_t samples;
  };
  const Case lengths[] = {
      {back, sampleOfTick(129 + 2 * 128) + 8 * 44100},
      {"--loops 3 --fade=2 " + back, sampleOfTick(129 + 3 * 128) + 2 * 44100},
      {back + " --loops 1 --fade 0", sampleOfTick(129 + 128)},
      {back + " 5", 5 * 44100},
      {"--loops 1 " + back + " 60", sampleOfTick(129 + 128) + 8 * 44100},
      {none, sampleOfTick(1) + 8 * 44100},
  };
  for (const Case& c : lengths) {
    SCOPED_TRACE(c.arguments);
    const std::string path = scratch("length.wav");
    const Result r = zuvMusic("wav " + c.arguments + " " + path);
    ASSERT_EQ(r.status, 0) << r.errors;
    EXPECT_EQ(fileBytes(path).size(), 44 + 2 * static_cast<std::size_t>(c.samples));
  }
}

TEST(ZuvMusicToolTest, WrongListeningOptionsAreRefusedWithTheirReason) {
  struct Case {
    std::string arguments;
    std::string message;
  };
  const Case cases[] = {
      {"wav builtin --loops 0 x.wav", "--loops must be a whole number from 1 to 1000, not '0'"},
      {"wav builtin --fade -1 x.wav", "--fade must be a whole number from 0 to 86400, not '-1'"},
      {"play builtin --fade", "option '--fade' needs a value"},
      {"wav --speed 2 builtin x.wav", "unknown option '--speed'"},
      {"wav builtin", "wrong number of arguments for wav"},
      {"wav builtin 1 2 x.wav", "wrong number of arguments for wav"},
      {"play builtin -- --loops", "SECONDS must be a whole number"},
      {"vgm builtin", "wrong number of arguments for vgm"},
  };
  for (const Case& c : cases) {
    const Result r = zuvMusic(c.arguments);
    EXPECT_EQ(r.status, 1) << c.arguments;
    EXPECT_NE(r.errors.find(c.message), std::string::npos) << c.arguments << ": " << r.errors;
  }
}

// The VGM holds the start and the ticks up to the end of the loop from
// which the writes repeat, each write on its tick's sample, the loop point
// on that loop's first write; its loop is the tune's next time round, write
// for write, and the round before it (if any) is not.
void expectVgmHoldsTheTune(const std::string& module, const std::string& title) {
  const std::string path = scratch("tune.vgm");
  const Result r = zuvMusic("vgm " + module + " " + path);
  ASSERT_EQ(r.status, 0) << r.errors;
  const VgmFile vgm = readVgm(fileBytes(path));
  EXPECT_EQ(vgm.version, 0x151u);
  EXPECT_EQ(vgm.clock_hz, 3'579'545u);
  EXPECT_EQ(vgm.tags, (std::vector<std::string>{title, "", "", "", "AdLib", "", "", "", "", "zuv-music", "YM3812"}));

  const InfoLength length = infoLength(module);
  ASSERT_GT(length.loop, 0);
  ASSERT_TRUE(vgm.loop_sample.has_value());
  int round = 0;
  while (round < 8 && sampleOfTick(length.intro + round * length.loop) != *vgm.loop_sample) ++round;
  ASSERT_LT(round, 8) << "the loop point is on no time round's first tick";
  const std::int64_t loop_tick = length.intro + round * length.loop;
  const std::int64_t end_tick = loop_tick + length.loop;
  EXPECT_EQ(vgm.total_samples, sampleOfTick(end_tick));
  EXPECT_EQ(vgm.loop_samples, sampleOfTick(end_tick) - sampleOfTick(loop_tick));

  EXPECT_EQ(vgm.writes, writesOnTheirSamples(module, end_tick - 1));
  // AdPlug's VGM player, another reader of the format, finds the same
  // writes and waits, and after the end goes on from the loop point.
  const OracleVgm adplug = playVgmWithAdplug(path);
  EXPECT_EQ(adplug.title, title);
  std::vector<std::string> in_order;
  for (const std::string& line : vgm.writes) in_order.push_back(line.substr(line.find(' ') + 1));
  ASSERT_GE(adplug.writes.size(), in_order.size());
  EXPECT_EQ(std::vector<std::string>(adplug.writes.begin(),
                                     adplug.writes.begin() + static_cast<std::ptrdiff_t>(in_order.size())),
            in_order);
  EXPECT_EQ(
      std::vector<std::string>(adplug.writes.begin() + static_cast<std::ptrdiff_t>(in_order.size()),
                               adplug.writes.end()),
      std::vector<std::string>(in_order.begin() + static_cast<std::ptrdiff_t>(vgm.writes_before_loop),
                               in_order.begin() + static_cast<std::ptrdiff_t>(vgm.writes_before_loop +
                                                                              adplug.writes.size() - in_order.size())));
  EXPECT_NEAR(adplug.seconds, vgm.total_samples / 44100.0, 0.001);

  const std::vector<std::string> loop_tick_writes = writesOnTheirSamples(module, loop_tick, loop_tick);
  ASSERT_FALSE(loop_tick_writes.empty());
  ASSERT_LT(vgm.writes_before_loop, vgm.writes.size());
  EXPECT_EQ(vgm.writes[vgm.writes_before_loop], std::to_string(*vgm.loop_sample) + loop_tick_writes[0].substr(1));

  const auto time_round = [&](std::int64_t first_tick) {
    std::vector<std::string> writes = writesOnTheirSamples(module, first_tick + length.loop - 1, first_tick);
    // The same writes at the same places in the round, which starts on a
    // sample of its own.
    for (std::string& line : writes) line = line.substr(line.find(' '));
    return writes;
  };
  EXPECT_EQ(time_round(loop_tick), time_round(end_tick));
  if (round > 0) {
    EXPECT_NE(time_round(loop_tick - length.loop), time_round(loop_tick));
  }
}

// About 2000 ticks: an intro of one pattern, then a loop back to the
// second, at speed 16 with long rests between the notes, so that waits
// past 65,535 samples are split. The intro leaves the channels as the loop
// does, so its first time round is already the loop.
TEST(ZuvMusicToolTest, VgmHoldsEveryWriteOnItsSampleWithTheLoop) {
  ModuleBuilder m(2);
  m.orders({0, 1, 0x81}).cell(0, 0, 0, note(4, 0), 0xFF).cell(0, 10, 1, note(4, 7));
  m.cell(1, 0, 0, note(4, 0)).cell(1, 10, 1, note(4, 7)).cell(1, 30, 0, kPause).cell(1, 31, 0, note(4, 0));
  const std::string path = writeModule(m.bytes(), "ticks2000.hsc");
  const InfoLength length = infoLength(path);
  EXPECT_EQ(length.intro + length.loop, 2049);
  expectVgmHoldsTheTune(path, "ticks2000");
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
    const Result r = zuvMusic("wav builtin 2 " + path, emulator.empty() ? "unset ZUV_OPL;" : "ZUV_OPL=" + emulator);
    EXPECT_EQ(r.status, 0) << r.errors;
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>((std::istreambuf_iterator<char>(in)), {});
  };
  const std::vector<char> nuked = wav("nuked");
  EXPECT_EQ(wav(""), nuked);
  for (const std::string emulator : {"nuked", "woody", "mame"}) {
    const std::vector<char> bytes = emulator == "nuked" ? nuked : wav(emulator);
    ASSERT_EQ(bytes.size(), 44u + 2u * 2u * 44100u) << emulator;
    int peak = 0;
    for (std::size_t i = 44; i + 1 < bytes.size(); i += 2) {
      const auto sample = static_cast<std::int16_t>(static_cast<unsigned char>(bytes[i]) |
                                                    (static_cast<unsigned char>(bytes[i + 1]) << 8));
      peak = std::max(peak, std::abs(static_cast<int>(sample)));
    }
    EXPECT_GT(peak, 1000) << emulator;
    if (emulator != "nuked") {
      EXPECT_NE(bytes, nuked) << emulator;
    }
  }
  const Result wrong = zuvMusic("wav builtin 2 " + scratch("wrong.wav"), "ZUV_OPL=opl3");
  EXPECT_EQ(wrong.status, 1);
  EXPECT_EQ(wrong.errors, "zuv-music: ZUV_OPL must be nuked, woody or mame, not 'opl3'\n");
}
TEST(ZuvMusicToolTest, VgmOfTheProgramsTuneHoldsItsWritesWithTheLoop) {
  expectVgmHoldsTheTune("builtin", std::string(tools::zuv_music::kProgramTuneTitle));
}

// Two loops and an 8-second fade: the plain sound up to the fade, sample for
// sample, then a fade that ends in silence, to the sample.
TEST(ZuvMusicToolTest, WavOfTheProgramsTunePlaysTwoLoopsThenFadesOverEightSeconds) {
  const InfoLength length = infoLength("builtin");
  const std::int64_t fade_start = sampleOfTick(length.intro + 2 * length.loop);
  const std::string faded_path = scratch("faded.wav"), plain_path = scratch("plain.wav"), old_path = scratch("old.wav");
  ASSERT_EQ(zuvMusic("wav builtin --loops 2 --fade 8 " + faded_path).status, 0);
  ASSERT_EQ(zuvMusic("wav builtin --fade 0 " + plain_path).status, 0);
  ASSERT_EQ(zuvMusic("wav builtin 10 " + old_path).status, 0);  // the command line of before: the first 10 s
  const std::vector<std::int16_t> faded = wavSamples(fileBytes(faded_path));
  const std::vector<std::int16_t> plain = wavSamples(fileBytes(plain_path));
  const std::vector<std::int16_t> old = wavSamples(fileBytes(old_path));
  ASSERT_EQ(faded.size(), static_cast<std::size_t>(fade_start + 8 * 44100));
  ASSERT_EQ(plain.size(), static_cast<std::size_t>(fade_start));
  ASSERT_EQ(old.size(), 10u * 44100u);
  EXPECT_TRUE(std::equal(plain.begin(), plain.end(), faded.begin()));
  EXPECT_TRUE(std::equal(old.begin(), old.end(), plain.begin()));

  const std::span<const std::int16_t> all(faded);
  const int loud = peak(all.subspan(static_cast<std::size_t>(fade_start) - 44100, 44100));
  EXPECT_GT(loud, 1000);
  // The gain is at most (1/8)^2 in the last second, and its last samples
  // are silence.
  EXPECT_LE(peak(all.last(44100)), 32767 / 64);
  EXPECT_LE(peak(all.last(100)), 1);
  EXPECT_LT(peak(all.last(44100)), peak(all.subspan(static_cast<std::size_t>(fade_start), 44100)));
}
#endif

}  // namespace
}  // namespace music_test
