// zuv-music: the viewer's module player run from the command line.
//
//   zuv-music regs FILE N            register image after the start and each of N ticks
//   zuv-music writes FILE N          every register write of the start and N ticks
//   zuv-music wav FILE SECONDS OUT   the sound, 44100 Hz mono 16-bit
//   zuv-music play FILE [SECONDS]    through the sound device, until a key or the time is up
//   zuv-music info FILE              patterns, order list, instruments used, length of one loop
//   zuv-music export OUT             the program's own tune as an .hsc file
//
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
#include "output/wav_file.h"
#include "pc/machine.h"
#include "pc/opl2_emulator.h"
#include "tools/command_line.h"
#include "tools/input_file.h"
#include "tools/settings.h"
#include "tools/zuv_music/music_trace.h"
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
                                "  wav FILE SECONDS OUT     the sound, 44100 Hz mono 16-bit (RF64 past 4 GB)\n"
                                "  play FILE [SECONDS]      through the sound device, until a key or SECONDS pass\n"
                                "  info FILE                patterns, order list, instruments, length of one loop\n"
                                "  export OUT               the program's own tune as an .hsc file\n"
                                "FILE - or builtin is the program's own tune; OUT - is standard output. Options:\n"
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

// The core with the machine's FM emulator behind it, ticking at the PIT's
// rate on a clock of samples.
struct Synth {
  std::unique_ptr<pc::Opl2Emulator> chip;
  music::HscPlayerState player;
  std::int64_t tick = 0;
  std::int64_t samples = 0;

  static void reset(void* self) { static_cast<Synth*>(self)->chip->reset(); }
  static void write(void* self, std::uint8_t reg, std::uint8_t value) {
    static_cast<Synth*>(self)->chip->write(reg, value);
  }
  music::ChipWriter writer() { return {this, reset, write}; }

  Synth(std::span<const std::uint8_t> module, pc::FmEmulator emulator) : chip(pc::makeOpl2Emulator(emulator)) {
    music::startHsc(player, module, writer());
  }

  // The samples up to the time the next tick falls due, in `out`; then
  // plays that tick: its writes land on its first sample.
  void renderTick(std::vector<std::int16_t>& out) {
    const std::int64_t due = pc::countAtTime(pc::tickTime(tick + 1).ns, pc::kAudioSampleRate, pc::kNsPerSecond);
    out.resize(static_cast<std::size_t>(due - samples));
    chip->render(out);
    samples = due;
    ++tick;
    music::tickHsc(player, writer());
  }
};

std::int64_t ticksIn(double seconds) {
  return static_cast<std::int64_t>(seconds * static_cast<double>(pc::kPitInputHz) /
                                   static_cast<double>(pc::kPitDivisor));
}

// The sound streamed to the file a tick at a time.
void writeWav(const std::vector<std::uint8_t>& module, pc::FmEmulator emulator, std::int64_t seconds,
              const std::string& path) {
  const std::int64_t wanted = seconds * pc::kAudioSampleRate;
  output::WavWriter wav(output::OutputFile(path), static_cast<int>(pc::kAudioSampleRate),
                        static_cast<std::uint64_t>(wanted), output::WavLength::exact);
  std::vector<std::int16_t> samples;
  Synth synth(module, emulator);
  while (synth.samples < wanted) {
    const std::int64_t first = synth.samples;
    synth.renderTick(samples);
    wav.write(std::span(samples).first(static_cast<std::size_t>(std::min(synth.samples, wanted) - first)));
  }
  wav.finish();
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

void play(const std::vector<std::uint8_t>& module, pc::FmEmulator emulator, std::optional<double> seconds) {
  const auto output = frontends::audio::AudioOutput::open();
  if (!output->hasDevice()) std::fprintf(stderr, "zuv-music: no sound device; playing silently\n");
  const EndingSignals signals;
  const KeyWatch keys;
  if (!seconds && !keys.watching()) throw Failure(kStatusUsage, "play needs SECONDS when not run from a terminal");
  const std::int64_t last_tick = seconds ? ticksIn(*seconds) : INT64_MAX;
  // The progress line is redrawn in place: only a terminal shows it so.
  const bool show_progress = isatty(STDERR_FILENO) != 0;
  Synth synth(module, emulator);
  std::vector<std::int16_t> samples;
  const auto start = std::chrono::steady_clock::now();
  // The sound goes to the device in slices of 10 ms, each a little before
  // it is due: a tick's 55 ms at once would overrun the device's short queue.
  constexpr auto kLead = std::chrono::milliseconds(20);
  constexpr std::size_t kSlice = pc::kAudioSampleRate / 100;
  while (synth.tick < last_tick && g_ending_signal == 0 && !keys.keyPressed()) {
    const std::int64_t first_sample = synth.samples;
    synth.renderTick(samples);
    for (std::size_t at = 0; at < samples.size() && g_ending_signal == 0; at += kSlice) {
      const std::int64_t sample = first_sample + static_cast<std::int64_t>(at);
      std::this_thread::sleep_until(start + std::chrono::nanoseconds(sample * pc::kNsPerSecond / pc::kAudioSampleRate) -
                                    kLead);
      output->push(std::span(samples).subspan(at, std::min(kSlice, samples.size() - at)));
    }
    if (!show_progress) continue;
    const music::HscPlayerState& p = synth.player;
    const std::int64_t tenths = pc::tickTime(synth.tick).ns / (pc::kNsPerSecond / 10);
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

  // One loop: until a row is played again from where the first one was.
  constexpr std::int64_t kTickLimit = 1'000'000;
  std::int64_t loop_ticks = 0;
  int first_position = -1, first_row = -1;
  std::uint16_t rows = 0;
  for (std::int64_t tick = 1; tick <= kTickLimit && loop_ticks == 0; ++tick) {
    music::tickHsc(player, silent);
    if (player.rowsPlayed == rows) continue;
    rows = player.rowsPlayed;
    if (first_position < 0) {
      first_position = player.playedPosition;
      first_row = player.playedRow;
    } else if (player.playedPosition == first_position && player.playedRow == first_row) {
      loop_ticks = tick - 1;
    }
  }
  if (loop_ticks == 0) {
    std::printf("loop        none within %lld ticks\n", static_cast<long long>(kTickLimit));
  } else {
    const double seconds = static_cast<double>(pc::tickTime(loop_ticks).ns) / static_cast<double>(pc::kNsPerSecond);
    std::printf("loop        %lld ticks, %d:%04.1f\n", static_cast<long long>(loop_ticks),
                static_cast<int>(seconds) / 60, seconds - 60.0 * (static_cast<int>(seconds) / 60));
  }
}

void exportTune(const std::string& path) {
  const std::vector<std::uint8_t> tune = builtinTune();
  output::OutputFile out(path);
  out.write(tune);
  out.commit();
}

int run(const std::vector<std::string>& args) {
  const std::string command = args.empty() ? "" : args[0];
  const std::size_t count = args.size();
  constexpr long kMaxTicks = 100'000'000;
  constexpr long kMaxSeconds = 24 * 3600;
  if ((command == "regs" || command == "writes") && count == 3) {
    const std::vector<std::uint8_t> module = readModule(args[1]);
    printTrace(command == "regs", module, static_cast<int>(number(args[2], 0, kMaxTicks, "N")));
    return 0;
  }
  if (command == "wav" && count == 4) {
    const pc::FmEmulator emulator = fmEmulator();
    const std::vector<std::uint8_t> module = readModule(args[1]);
    writeWav(module, emulator, number(args[2], 0, kMaxSeconds, "SECONDS"), args[3]);
    return 0;
  }
  if (command == "play" && (count == 2 || count == 3)) {
    const pc::FmEmulator emulator = fmEmulator();
    const std::vector<std::uint8_t> module = readModule(args[1]);
    std::optional<double> seconds;
    if (count == 3) seconds = static_cast<double>(number(args[2], 0, kMaxSeconds, "SECONDS"));
    play(module, emulator, seconds);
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
  constexpr std::string_view kCommands[] = {"regs", "writes", "wav", "play", "info", "export"};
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
