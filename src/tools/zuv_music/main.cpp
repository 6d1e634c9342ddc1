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
// FILE "-" or "builtin" is the program's own tune. Exit status 0; 1 for a
// wrong command line or an output that cannot be written; 2 for a FILE that
// cannot be read or is not an HSC module.
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "frontends/audio/audio_output.h"
#include "frontends/headless/wav_file.h"
#include "music/hsc_player.h"
#include "pc/machine.h"
#include "pc/opl2_emulator.h"
#include "tools/settings.h"
#include "tools/zuv_music/music_trace.h"
#ifdef ZUV_MUSIC_BUILTIN
#include "music/music_module.h"
#endif

namespace {

constexpr std::string_view kUsage =
    "usage: zuv-music regs FILE N | writes FILE N | wav FILE SECONDS OUT.wav | play FILE [SECONDS]\n"
    "                 | info FILE | export OUT.hsc\n"
    "FILE - or builtin is the program's own tune\n";

struct Failure {
  int status;
  std::string message;
};

std::vector<std::uint8_t> builtinTune() {
#ifdef ZUV_MUSIC_BUILTIN
  return {music::kMusicModule.begin(), music::kMusicModule.end()};
#else
  throw Failure{2, "this zuv-music was built without the program's tune"};
#endif
}

std::vector<std::uint8_t> readModule(const std::string& name) {
  std::vector<std::uint8_t> bytes;
  if (name == "-" || name == "builtin") {
    bytes = builtinTune();
  } else {
    std::ifstream in(name, std::ios::binary);
    if (!in) throw Failure{2, name + ": cannot be read"};
    bytes.assign(std::istreambuf_iterator<char>(in), {});
    if (in.bad()) throw Failure{2, name + ": cannot be read"};
  }
  const std::string_view problem = music::moduleProblem(bytes);
  if (!problem.empty()) {
    throw Failure{2, name + ": not an HSC module (" + std::to_string(bytes.size()) + " bytes): " + std::string(problem)};
  }
  return bytes;
}

long number(std::string_view text, long low, long high, std::string_view what) {
  long value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size() || value < low || value > high) {
    throw Failure{1, std::string(what) + " must be a whole number from " + std::to_string(low) + " to " +
                         std::to_string(high) + ", not \"" + std::string(text) + "\""};
  }
  return value;
}

void printLines(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& line : lines) {
    out += line;
    out += '\n';
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
}

// The FM emulator ZUV_OPL names, as the viewer's.
pc::FmEmulator fmEmulator() {
  std::string error;
  const auto emulator = tools::fmEmulatorSetting(&error);
  if (!emulator) throw Failure{1, error};
  return *emulator;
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

  // Appends the samples up to the time the next tick falls due, then plays
  // that tick: its writes land on its first sample.
  void renderTick(std::vector<std::int16_t>& out) {
    const std::int64_t due = pc::countAtTime(pc::tickTime(tick + 1).ns, pc::kAudioSampleRate, pc::kNsPerSecond);
    const std::size_t first = out.size();
    out.resize(first + static_cast<std::size_t>(due - samples));
    chip->render(std::span(out).subspan(first));
    samples = due;
    ++tick;
    music::tickHsc(player, writer());
  }
};

std::int64_t ticksIn(double seconds) {
  return static_cast<std::int64_t>(seconds * static_cast<double>(pc::kPitInputHz) / static_cast<double>(pc::kPitDivisor));
}

void writeWav(const std::vector<std::uint8_t>& module, pc::FmEmulator emulator, double seconds,
              const std::string& path) {
  const auto wanted = static_cast<std::size_t>(seconds * static_cast<double>(pc::kAudioSampleRate));
  std::vector<std::int16_t> samples;
  Synth synth(module, emulator);
  while (samples.size() < wanted) synth.renderTick(samples);
  samples.resize(wanted);
  std::string error;
  if (!frontends::writeWav(path, samples, static_cast<int>(pc::kAudioSampleRate), &error)) {
    throw Failure{1, path + ": " + error};
  }
}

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
  const auto output = frontends::AudioOutput::open();
  if (!output->hasDevice()) std::fprintf(stderr, "zuv-music: no sound device; playing silently\n");
  const KeyWatch keys;
  if (!seconds && !keys.watching()) throw Failure{1, "play needs SECONDS when not run from a terminal"};
  const std::int64_t last_tick = seconds ? ticksIn(*seconds) : INT64_MAX;
  Synth synth(module, emulator);
  std::vector<std::int16_t> samples;
  const auto start = std::chrono::steady_clock::now();
  // The sound goes to the device in slices of 10 ms, each a little before
  // it is due: a tick's 55 ms at once would overrun the device's short queue.
  constexpr auto kLead = std::chrono::milliseconds(20);
  constexpr std::size_t kSlice = pc::kAudioSampleRate / 100;
  while (synth.tick < last_tick && !keys.keyPressed()) {
    samples.clear();
    const std::int64_t first_sample = synth.samples;
    synth.renderTick(samples);
    for (std::size_t at = 0; at < samples.size(); at += kSlice) {
      const std::int64_t sample = first_sample + static_cast<std::int64_t>(at);
      std::this_thread::sleep_until(start + std::chrono::nanoseconds(sample * pc::kNsPerSecond / pc::kAudioSampleRate) - kLead);
      output->push(std::span(samples).subspan(at, std::min(kSlice, samples.size() - at)));
    }
    const music::HscPlayerState& p = synth.player;
    const std::int64_t tenths = pc::tickTime(synth.tick).ns / (pc::kNsPerSecond / 10);
    std::fprintf(stderr, "\rorder %02u  pattern %02u  row %02u  %3lld:%02lld.%lld ", p.playedPosition,
                 p.playedPattern, p.playedRow, static_cast<long long>(tenths / 600),
                 static_cast<long long>(tenths / 10 % 60), static_cast<long long>(tenths % 10));
  }
  std::this_thread::sleep_for(kLead * 2);
  std::fprintf(stderr, "\n");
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
    std::printf("loop        %lld ticks, %d:%04.1f\n", static_cast<long long>(loop_ticks), static_cast<int>(seconds) / 60,
                seconds - 60.0 * (static_cast<int>(seconds) / 60));
  }
}

void exportTune(const std::string& path) {
  const std::vector<std::uint8_t> tune = builtinTune();
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(tune.data()), static_cast<std::streamsize>(tune.size()));
  out.close();
  if (!out) throw Failure{1, path + ": cannot be written"};
}

int run(const std::vector<std::string>& args) {
  const std::string command = args.empty() ? "" : args[0];
  const std::size_t count = args.size();
  constexpr long kMaxTicks = 100'000'000;
  if ((command == "regs" || command == "writes") && count == 3) {
    const std::vector<std::uint8_t> module = readModule(args[1]);
    const int ticks = static_cast<int>(number(args[2], 0, kMaxTicks, "N"));
    printLines(command == "regs" ? zuv_music::traceRegisters(module, ticks) : zuv_music::traceWrites(module, ticks));
    return 0;
  }
  if (command == "wav" && count == 4) {
    const pc::FmEmulator emulator = fmEmulator();
    const std::vector<std::uint8_t> module = readModule(args[1]);
    writeWav(module, emulator, static_cast<double>(number(args[2], 0, 24 * 3600, "SECONDS")), args[3]);
    return 0;
  }
  if (command == "play" && (count == 2 || count == 3)) {
    const pc::FmEmulator emulator = fmEmulator();
    const std::vector<std::uint8_t> module = readModule(args[1]);
    std::optional<double> seconds;
    if (count == 3) seconds = static_cast<double>(number(args[2], 0, 24 * 3600, "SECONDS"));
    play(module, emulator, seconds);
    return 0;
  }
  if (command == "info" && count == 2) {
    printInfo(readModule(args[1]));
    return 0;
  }
  if (command == "export" && count == 2) {
    exportTune(args[1]);
    return 0;
  }
  std::fputs(kUsage.data(), stderr);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return run(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const Failure& failure) {
    std::fprintf(stderr, "zuv-music: %s\n", failure.message.c_str());
    return failure.status;
  }
}
