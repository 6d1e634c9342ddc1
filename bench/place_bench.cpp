// zuv-bench-place (Google Benchmark): what getting back to a place costs a
// reader. A 20-minute reading, a key every 10 s, is run again through
// places::runReading as zuv runs it: sound on (Nuked), the shown front end
// taking batches of 256 samples as the window and the terminal do (and of
// 4,096, more than a frame's 630, so that the counter shows the batch
// reaching the machine through PlaceFrontEnd); the run ends at the first
// sync point a second after the hand-over, so each iteration is the wait
// from the start of the run to the place shown, and a second of reading
// from there at host speed. Its counters: the smallest batch of samples the
// shown front end got, and the seconds of sound it got.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <limits>
#include <string>
#include <system_error>
#include <vector>

#include "driver/program.h"
#include "frontends/places/reading_runs.h"
#include "pc/machine.h"
#include "pc/pc_keys.h"
#include "tools/zuv/kept_reading.h"

namespace {

constexpr std::int64_t kReadingSeconds = 20 * 60;
constexpr std::int64_t kSecondsBetweenKeys = 10;
constexpr pc::EmulatedTime kEnd{(kReadingSeconds + 1) * pc::kNsPerSecond};

// The reader at the place: shown from the hand-over on, closing the program
// a second later.
class Reader final : public pc::NullFrontEnd {
 public:
  explicit Reader(std::int64_t batch_samples) : batch_samples_(batch_samples) {}
  std::int64_t smallest_batch = std::numeric_limits<std::int64_t>::max();
  std::int64_t samples = 0;
  pc::FrontEndNeeds needs() const override { return {true, batch_samples_}; }
  void playAudio(std::span<const std::int16_t> batch) override {
    smallest_batch = std::min(smallest_batch, static_cast<std::int64_t>(batch.size()));
    samples += static_cast<std::int64_t>(batch.size());
  }
  void pollInput(pc::EmulatedTime now, pc::HostInput& input) override {
    if (now >= kEnd) input.requestClose();
  }

 private:
  std::int64_t batch_samples_;
};

// Down, Page Down and, every sixth key, the next section.
std::vector<frontends::headless::KeyEvent> twentyMinuteReading() {
  std::vector<frontends::headless::KeyEvent> reading;
  for (std::int64_t n = 1; n * kSecondsBetweenKeys < kReadingSeconds; ++n) {
    const pc::Keystroke key = n % 6 == 0 ? pc::kKeyRight : n % 2 == 0 ? pc::kKeyPageDown : pc::kKeyDown;
    reading.push_back({pc::EmulatedTime{n * kSecondsBetweenKeys * pc::kNsPerSecond}, {{key}}});
  }
  return reading;
}

void placeReachedAgain(benchmark::State& state) {
  const std::vector<frontends::headless::KeyEvent> reading = twentyMinuteReading();
  pc::MachineConfig config;
  config.current_directory = ZUV_ISSUE_DIR;
  config.sound = true;
  const frontends::places::RunOnce run = [&config](pc::FrontEnd& front_end) {
    return driver::runProgram(config, front_end, {});
  };
  Reader reader(state.range(0));
  for (auto _ : state) {
    reader = Reader(state.range(0));
    frontends::places::runReading(reader, run, {reading, pc::EmulatedTime{kReadingSeconds * pc::kNsPerSecond}, {}, {}});
  }
  state.counters["smallest_batch"] = static_cast<double>(reader.smallest_batch);
  state.counters["sound_after_place_s"] = static_cast<double>(reader.samples) / pc::kAudioSampleRate;
}
BENCHMARK(placeReachedAgain)->Arg(256)->Arg(4096)->Unit(benchmark::kMillisecond)->UseRealTime();

// What a key costs `grow` on a reading that already holds range(0) keys.
template <typename Grow>
void growByAKey(benchmark::State& state, Grow&& grow) {
  std::vector<frontends::headless::KeyEvent> reading;
  for (std::int64_t n = 0; n < state.range(0); ++n) {
    reading.push_back({pc::EmulatedTime{(n + 1) * 700 * pc::kNsPerMs}, {{pc::kKeyDown}}});
  }
  grow(reading);
  std::int64_t ms = (state.range(0) + 1) * 700;
  for (auto _ : state) {
    ms += 700;
    reading.push_back({pc::EmulatedTime{ms * pc::kNsPerMs}, {{pc::kKeyDown}}});
    grow(reading);
  }
}

// What a key costs the page's address (places::ReadingText): the same at
// 100 keys and at 20,000.
void addressGrowsByAKey(benchmark::State& state) {
  frontends::places::ReadingText address;
  growByAKey(state, [&address](const std::vector<frontends::headless::KeyEvent>& reading) {
    address.grow(reading);
    benchmark::DoNotOptimize(address.text().data());
  });
}
BENCHMARK(addressGrowsByAKey)->Arg(100)->Arg(20'000)->Iterations(2'000)->Unit(benchmark::kNanosecond);

// What a key costs zuv's thread to keep the reading for next time
// (tools::zuv::KeptReadingWriter, in a folder of its own under /tmp): the
// same at 100 keys and at 20,000; the file is written by the writer's
// thread, once a second.
void keptReadingGrowsByAKey(benchmark::State& state) {
  std::string folder = (std::filesystem::temp_directory_path() / "zuv-bench-XXXXXX").string();
  if (::mkdtemp(folder.data()) == nullptr) {
    state.SkipWithError("no folder for the kept reading");
    return;
  }
  {
    tools::zuv::KeptReadingWriter writer(folder, "0123abcd");
    growByAKey(state, [&writer](const std::vector<frontends::headless::KeyEvent>& reading) { writer.grow(reading); });
  }
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
}
BENCHMARK(keptReadingGrowsByAKey)->Arg(100)->Arg(20'000)->Iterations(2'000)->Unit(benchmark::kNanosecond);

}  // namespace

BENCHMARK_MAIN();
