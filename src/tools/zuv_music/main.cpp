// zuv-music: the viewer's module player run from the command line.
//
//   zuv-music regs FILE N                 register image after the start and each of N ticks
//   zuv-music writes FILE N               every register write of the start and N ticks
//   zuv-music wav [OPTIONS] FILE [SECONDS] OUT
//                                         the sound through the loops, faded, 44100 Hz mono 16-bit
//   zuv-music play [OPTIONS] FILE [SECONDS]
//                                         the same through the sound device, until a key
//   zuv-music vgm FILE OUT                the register writes as a VGM file, with its loop
//   zuv-music info FILE                   patterns, order list, instruments used, intro and loop
//   zuv-music export OUT                  the program's own tune as an .hsc file
//
// OPTIONS, among the operands: --loops N (default 2) and --fade SECONDS
// (default 8, 0 for none); SECONDS cuts the sound where it is longer.
// The sound comes from the FM emulator ZUV_OPL names, as in the viewer.
// FILE "-" or "builtin" is the program's own tune; OUT "-" is standard
// output. Exit status 0; 1 for a wrong command line or an output that cannot
// be written; 2 for a FILE that cannot be read or is not an HSC module. play
// ends on SIGINT, SIGTERM and SIGHUP with the terminal restored, then dies of
// the signal as a program should.
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <set>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "frontends/audio/audio_output.h"
#include "music/hsc_player.h"
#include "output/message_text.h"
#include "output/output_file.h"
#include "pc/machine.h"
#include "pc/opl2_emulator.h"
#include "tools/command_line.h"
#include "tools/input_file.h"
#include "tools/settings.h"
#include "tools/zuv_music/music_trace.h"
#include "tools/zuv_music/tune_files.h"
#include "tools/zuv_music/tune_length.h"
#ifdef ZUV_MUSIC_BUILTIN
#include "music/music_module.h"
#endif

namespace {

constexpr int kStatusUsage = 1;
constexpr int kStatusUnreadable = 2;

constexpr tools::ToolText kTool{"zuv-music",
                                "usage: zuv-music COMMAND ...\n"
                                "The viewer's module player run from the command line:\n"
                                "  regs FILE N              register image after the start and each of N ticks\n"
                                "  writes FILE N            every register write of the start and N ticks\n"
                                "  wav [OPTIONS] FILE [SECONDS] OUT\n"
                                "                           the sound through the loops, faded out, 44100 Hz mono\n"
                                "                           16-bit (RF64 past 4 GB)\n"
                                "  play [OPTIONS] FILE [SECONDS]\n"
                                "                           the same through the sound device, until a key\n"
                                "  vgm FILE OUT             the register writes as a VGM file, with the loop\n"
                                "  info FILE                patterns, order list, instruments, intro and loop\n"
                                "  export OUT               the program's own tune as an .hsc file\n"
                                "FILE - or builtin is the program's own tune; OUT - is standard output.\n"
                                "OPTIONS of wav and play, anywhere among the operands:\n"
                                "  --loops N        play to the end of the N-th loop from the start (default 2)\n"
                                "  --fade SECONDS   then fade out over SECONDS (default 8, 0 for none)\n"
                                "SECONDS cuts the sound where it is longer. Before the command:\n"
                                "  -h, --help     this text\n"
                                "      --version  the version\n"
                                "Exit status: 0; 1 for a wrong command line or an output that cannot be written;\n"
                                "2 for a FILE that cannot be read or is not an HSC module.\n",
                                kStatusUsage};

// A module is at most 59,188 bytes; anything past 64 KB is refused unread.
constexpr std::size_t kMostModuleBytes = 64 * 1024;

// What ends a command with `status`: what() is the message.
class Failure : public std::runtime_error {
 public:
  Failure(int status, const std::string& message) : std::runtime_error(message), status_(status) {}
  int status() const { return status_; }

 private:
  int status_;
};

// A wrong command line that --help explains.
class UsageFailure : public Failure {
 public:
  explicit UsageFailure(const std::string& message) : Failure(kStatusUsage, message) {}
};

std::vector<std::uint8_t> builtinTune() {
#ifdef ZUV_MUSIC_BUILTIN
  return {music::kMusicModule.begin(), music::kMusicModule.end()};
#else
  throw Failure(kStatusUnreadable, "this zuv-music was built without the program's tune");
#endif
}

std::vector<std::uint8_t> readModule(const std::string& name) {
  std::vector<std::uint8_t> bytes;
  if (name == "-" || name == "builtin") {
    bytes = builtinTune();
  } else {
    try {
      bytes = tools::readInputFile(
          name, kMostModuleBytes, "an HSC module is at most " + tools::withThousands(music::kMaxModuleSize) + " bytes");
    } catch (const tools::InputError& error) {
      throw Failure(kStatusUnreadable, error.what());
    }
  }
  const std::string_view problem = music::moduleProblem(bytes);
  if (!problem.empty()) {
    throw Failure(kStatusUnreadable, output::escaped(name) + ": not an HSC module (" +
                                         tools::withThousands(bytes.size()) + " bytes): " + std::string(problem));
  }
  return bytes;
}

long number(std::string_view text, long low, long high, std::string_view what) {
  long value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size() || value < low || value > high) {
    throw Failure(kStatusUsage, std::string(what) + " must be a whole number from " + std::to_string(low) + " to " +
                                    std::to_string(high) + ", not " + output::quoted(text));
  }
  return value;
}

// The lines of a trace to standard output as they are made.
void printTrace(bool registers, std::span<const std::uint8_t> module, int ticks) {
  output::OutputFile out("-");
  const tools::zuv_music::LineSink print = [&out](const std::string& line) {
    out.write(line);
    out.write(std::string_view("\n"));
  };
  if (registers) {
    tools::zuv_music::traceRegisters(module, ticks, print);
  } else {
    tools::zuv_music::traceWrites(module, ticks, print);
  }
  out.commit();
}

// The FM emulator ZUV_OPL names, as the viewer's (the machine's one row
// this tool reads); throws tools::SettingError.
pc::FmEmulator fmEmulator() {
  tools::MachineSettings settings;
  const tools::SettingRow rows[] = {tools::fmEmulatorRow(settings)};
  tools::readSettings(rows, tools::processEnvironment());
  return settings.fm_emulator;
}

// The signal that ended the play, 0 while none has come.
volatile std::sig_atomic_t g_ending_signal = 0;

void onEndingSignal(int signal_number) { g_ending_signal = signal_number; }

// SIGINT, SIGTERM and SIGHUP end the play at the next slice of sound rather
// than the process, so the terminal's modes are put back first.
class EndingSignals {
 public:
  EndingSignals() {
    struct sigaction action {};
    action.sa_handler = onEndingSignal;
    sigemptyset(&action.sa_mask);
    for (std::size_t i = 0; i < kSignals.size(); ++i) sigaction(kSignals[i], &action, &saved_[i]);
  }
  ~EndingSignals() {
    for (std::size_t i = 0; i < kSignals.size(); ++i) sigaction(kSignals[i], &saved_[i], nullptr);
  }
  EndingSignals(const EndingSignals&) = delete;
  EndingSignals& operator=(const EndingSignals&) = delete;

 private:
  static constexpr std::array<int, 3> kSignals = {SIGINT, SIGTERM, SIGHUP};
  std::array<struct sigaction, 3> saved_{};
};

// The terminal in character mode while playing, so that a key ends it;
// Ctrl+C is a key too, so that it ends the play with the terminal restored.
class KeyWatch {
 public:
  KeyWatch() {
    if (isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &saved_) == 0) {
      termios raw = saved_;
      raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | ISIG));
      raw.c_cc[VMIN] = 0;
      raw.c_cc[VTIME] = 0;
      active_ = tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0;
    }
  }
  ~KeyWatch() {
    if (active_) tcsetattr(STDIN_FILENO, TCSANOW, &saved_);
  }
  KeyWatch(const KeyWatch&) = delete;
  KeyWatch& operator=(const KeyWatch&) = delete;

  bool watching() const { return active_; }
  bool keyPressed() const {
    if (!active_) return false;
    pollfd in{STDIN_FILENO, POLLIN, 0};
    if (poll(&in, 1, 0) <= 0) return false;
    char key = 0;
    return read(STDIN_FILENO, &key, 1) == 1;
  }

 private:
  termios saved_{};
  bool active_ = false;
};

void play(const std::vector<std::uint8_t>& module, pc::FmEmulator emulator,
          const tools::zuv_music::Listening& listening) {
  const auto output = frontends::audio::AudioOutput::open();
  if (!output->hasDevice()) std::fprintf(stderr, "zuv-music: no sound device; playing silently\n");
  const EndingSignals signals;
  const KeyWatch keys;
  // The progress line is redrawn in place: only a terminal shows it so.
  const bool show_progress = isatty(STDERR_FILENO) != 0;
  tools::zuv_music::TuneSound sound(module, emulator, listening);
  std::int64_t first_sample = 0;
  const auto start = std::chrono::steady_clock::now();
  // The sound goes to the device in slices of 10 ms, each a little before
  // it is due: a tick's 55 ms at once would overrun the device's short queue.
  constexpr auto kLead = std::chrono::milliseconds(20);
  constexpr std::size_t kSlice = pc::kAudioSampleRate / 100;
  while (g_ending_signal == 0 && !keys.keyPressed()) {
    const std::span<const std::int16_t> samples = sound.next();
    if (samples.empty()) break;
    for (std::size_t at = 0; at < samples.size() && g_ending_signal == 0; at += kSlice) {
      const std::int64_t sample = first_sample + static_cast<std::int64_t>(at);
      std::this_thread::sleep_until(start + std::chrono::nanoseconds(sample * pc::kNsPerSecond / pc::kAudioSampleRate) -
                                    kLead);
      output->push(samples.subspan(at, std::min(kSlice, samples.size() - at)));
    }
    first_sample += static_cast<std::int64_t>(samples.size());
    if (!show_progress) continue;
    const music::HscPlayerState& p = sound.player();
    const std::int64_t tenths = pc::tickTime(sound.ticks()).ns / (pc::kNsPerSecond / 10);
    std::fprintf(stderr, "\rorder %02u  pattern %02u  row %02u  %3lld:%02lld.%lld ", p.playedPosition, p.playedPattern,
                 p.playedRow, static_cast<long long>(tenths / 600), static_cast<long long>(tenths / 10 % 60),
                 static_cast<long long>(tenths % 10));
  }
  std::this_thread::sleep_for(kLead * 2);
  if (show_progress) std::fprintf(stderr, "\n");
}

std::string hex2(int value) {
  char text[4];
  std::snprintf(text, sizeof text, "%02x", value & 0xFF);
  return text;
}

// "2048 ticks, 112.487 s (1:52.5)": a length in ticks and in seconds.
std::string tickLength(std::int64_t ticks) {
  const std::int64_t ms = pc::tickTime(ticks).ns / (pc::kNsPerSecond / 1000);
  const std::int64_t tenths = (ms + 50) / 100;
  char text[96];
  std::snprintf(text, sizeof text, "%lld tick%s, %lld.%03lld s (%lld:%02lld.%lld)", static_cast<long long>(ticks),
                ticks == 1 ? "" : "s", static_cast<long long>(ms / 1000), static_cast<long long>(ms % 1000),
                static_cast<long long>(tenths / 600), static_cast<long long>(tenths / 10 % 60),
                static_cast<long long>(tenths % 10));
  return text;
}

void printInfo(const std::vector<std::uint8_t>& module) {
  music::HscPlayerState player;
  const music::ChipWriter silent{nullptr, [](void*) {}, [](void*, std::uint8_t, std::uint8_t) {}};
  music::startHsc(player, module, silent);

  std::printf("size        %zu bytes\n", module.size());
  std::printf("patterns    %d\n", player.patternCount);
  std::string orders;
  for (int i = 0; i < music::kOrderListSize; ++i) {
    const std::uint8_t entry = player.orders[static_cast<std::size_t>(i)];
    if (entry == music::kOrderEnd) {
      orders += "end";
      break;
    }
    orders += entry >= music::kOrderJump ? "->" + std::to_string(entry & 0x7F) : hex2(entry);
    orders += ' ';
  }
  std::printf("orders      %s\n", orders.c_str());

  // Instruments: the nine of the start and every one an instrument cell of
  // a pattern in the order list loads.
  std::set<int> instruments = {0, 1, 2, 3, 4, 5, 6, 7, 8};
  for (std::uint8_t entry : player.orders) {
    if (entry >= music::kOrderJump) continue;
    const std::size_t base = music::kPatternsOffset + entry * music::kPatternSize;
    for (std::size_t cell = 0; cell < music::kPatternSize; cell += 2) {
      if ((module[base + cell] & 0x80) && module[base + cell + 1] < music::kInstrumentCount) {
        instruments.insert(module[base + cell + 1]);
      }
    }
  }
  std::string used;
  for (int i : instruments) used += std::to_string(i) + ' ';
  std::printf("instruments %s(%zu)\n", used.c_str(), instruments.size());

  const tools::zuv_music::TuneLength length = tools::zuv_music::tuneLength(module);
  std::printf("intro       %s%s\n", tickLength(length.introTicks).c_str(),
              length.loopTicks == 0 ? ", then the tune ends: its order list leads nowhere" : "");
  if (length.loopTicks == 0) {
    std::printf("loop        none\n");
  } else {
    std::printf("loop        %s\n", tickLength(length.loopTicks).c_str());
  }
}

void exportTune(const std::string& path) {
  const std::vector<std::uint8_t> tune = builtinTune();
  output::OutputFile out(path);
  out.write(tune);
  out.commit();
}

constexpr long kMaxSeconds = 24 * 3600;
constexpr long kMostLoops = 1000;

// wav's and play's operands, with their options (--loops N, --fade SECONDS,
// or --NAME=VALUE) taken out into `listening`; after "--" every argument is
// an operand.
std::vector<std::string> takeListeningOptions(std::span<const std::string> args,
                                              tools::zuv_music::Listening& listening) {
  std::vector<std::string> operands;
  bool options_ended = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (options_ended || !arg.starts_with("--")) {
      operands.push_back(arg);
      continue;
    }
    if (arg == "--") {
      options_ended = true;
      continue;
    }
    const std::size_t equals = arg.find('=');
    const std::string name = arg.substr(0, equals);
    if (name != "--loops" && name != "--fade") throw UsageFailure("unknown option " + output::quoted(arg));
    std::string value;
    if (equals != std::string::npos) {
      value = arg.substr(equals + 1);
    } else if (i + 1 < args.size()) {
      value = args[++i];
    } else {
      throw UsageFailure("option " + output::quoted(name) + " needs a value");
    }
    if (name == "--loops") {
      listening.loops = number(value, 1, kMostLoops, "--loops");
    } else {
      listening.fadeSeconds = number(value, 0, kMaxSeconds, "--fade");
    }
  }
  return operands;
}

// The VGM's title: the module's file name without its extension, or the
// issue's name for the program's own tune.
std::string vgmTitle(const std::string& name) {
  if (name == "-" || name == "builtin") return std::string(tools::zuv_music::kProgramTuneTitle);
  return std::filesystem::path(name).stem().string();
}

int run(const std::vector<std::string>& args) {
  const std::string command = args.empty() ? "" : args[0];
  const std::size_t count = args.size();
  constexpr long kMaxTicks = 100'000'000;
  if ((command == "regs" || command == "writes") && count == 3) {
    const std::vector<std::uint8_t> module = readModule(args[1]);
    printTrace(command == "regs", module, static_cast<int>(number(args[2], 0, kMaxTicks, "N")));
    return 0;
  }
  if (command == "wav" || command == "play") {
    tools::zuv_music::Listening listening;
    const std::vector<std::string> operands = takeListeningOptions(std::span(args).subspan(1), listening);
    const std::size_t most = command == "wav" ? 3 : 2;
    if (operands.size() == most || operands.size() == most - 1) {
      if (operands.size() == most) listening.mostSeconds = number(operands[1], 0, kMaxSeconds, "SECONDS");
      const pc::FmEmulator emulator = fmEmulator();
      const std::vector<std::uint8_t> module = readModule(operands[0]);
      if (command == "wav") {
        tools::zuv_music::writeTuneWav(module, emulator, listening, output::OutputFile(operands.back()));
      } else {
        play(module, emulator, listening);
      }
      return 0;
    }
  }
  if (command == "vgm" && count == 3) {
    const std::vector<std::uint8_t> module = readModule(args[1]);
    tools::zuv_music::writeTuneVgm(module, vgmTitle(args[1]), output::OutputFile(args[2]));
    return 0;
  }
  if (command == "info" && count == 2) {
    printInfo(readModule(args[1]));
    return tools::flushStandardOutput(kTool.name) ? 0 : kStatusUsage;
  }
  if (command == "export" && count == 2) {
    exportTune(args[1]);
    return 0;
  }
  constexpr std::string_view kCommands[] = {"regs", "writes", "wav", "play", "vgm", "info", "export"};
  if (command.empty()) return tools::usageError(kTool, "no command given");
  if (std::find(std::begin(kCommands), std::end(kCommands), command) == std::end(kCommands)) {
    return tools::usageError(kTool, "unknown command " + output::quoted(command));
  }
  return tools::usageError(kTool, "wrong number of arguments for " + command);
}

}  // namespace

int main(int argc, char** argv) {
  // An ending signal during wav or export leaves no half-written output
  // (play sets its own handlers while it plays, and writes no file).
  output::removeTemporaryFilesOnEndingSignals();
  int first_operand = 0;
  if (const auto status = tools::readCommonOptions(argc, argv, kTool, first_operand)) return *status;
  try {
    const int status = run(std::vector<std::string>(argv + first_operand, argv + argc));
    if (g_ending_signal != 0) {
      // The play was ended by a signal: end as that signal would have.
      std::signal(g_ending_signal, SIG_DFL);
      std::raise(g_ending_signal);
    }
    return status;
  } catch (const UsageFailure& failure) {
    return tools::usageError(kTool, failure.what());
  } catch (const Failure& failure) {
    std::fprintf(stderr, "zuv-music: %s\n", failure.what());
    return failure.status();
  } catch (const output::OutputError& error) {
    std::fprintf(stderr, "zuv-music: %s\n", error.what());
    return kStatusUsage;
  } catch (const tools::SettingError& error) {
    std::fprintf(stderr, "zuv-music: %s\n", error.what());
    return kStatusUsage;
  }
}
