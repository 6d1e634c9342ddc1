// The SDL2 audio output on SDL's file-writing and dummy drivers, and with
// no usable driver at all.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

#include "frontends/audio/audio_output.h"

namespace music_test {
namespace {

// The disk driver's output file, removed when the test ends however it ends.
struct RemovedAtEnd {
  std::string path;
  ~RemovedAtEnd() { std::remove(path.c_str()); }
};

using frontends::AudioOutput;

std::vector<std::int16_t> ramp(int first, int count) {
  std::vector<std::int16_t> samples;
  for (int i = 0; i < count; ++i) samples.push_back(static_cast<std::int16_t>(first + i));
  return samples;
}

bool waitUntilPlayed(const AudioOutput& output, std::int64_t samples) {
  for (int i = 0; i < 400 && output.samplesPlayed() < samples; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return output.samplesPlayed() >= samples;
}

TEST(AudioOutputTest, WithoutADriverItIsSilentAndWorksOn) {
  setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  const auto output = AudioOutput::open();
  ASSERT_NE(output, nullptr);
  EXPECT_FALSE(output->hasDevice());
  output->push(ramp(1, 5000));
  EXPECT_EQ(output->queuedSamples(), 0u);
}

TEST(AudioOutputTest, TheDevicePlaysThePushedSamplesInOrderAfterSilence) {
  const std::string path = testing::TempDir() + std::to_string(getpid()) + "_zuv_audio_disk.raw";
  std::remove(path.c_str());
  const RemovedAtEnd played_file{path};
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", path.c_str(), 1);
  {
    const auto output = AudioOutput::open();
    ASSERT_TRUE(output->hasDevice());
    ASSERT_TRUE(waitUntilPlayed(*output, 1));  // silence while nothing is pushed
    const std::int64_t before = output->samplesPlayed();
    output->push(ramp(1000, 1500));
    ASSERT_TRUE(waitUntilPlayed(*output, before + 3000));
    EXPECT_EQ(output->queuedSamples(), 0u);
  }
  std::ifstream in(path, std::ios::binary);
  const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
  std::vector<std::int16_t> played(bytes.size() / 2);
  std::memcpy(played.data(), bytes.data(), played.size() * 2);
  const auto start = std::find(played.begin(), played.end(), std::int16_t{1000});
  ASSERT_NE(start, played.end());
  EXPECT_TRUE(std::all_of(played.begin(), start, [](std::int16_t s) { return s == 0; }));
  ASSERT_GE(played.end() - start, 1500);
  EXPECT_EQ(std::vector<std::int16_t>(start, start + 1500), ramp(1000, 1500));
  EXPECT_TRUE(std::all_of(start + 1500, played.end(), [](std::int16_t s) { return s == 0; }));
}

TEST(AudioOutputTest, ARunawayMachineLosesItsOldestSamplesNotItsLatency) {
  const std::string path = testing::TempDir() + std::to_string(getpid()) + "_zuv_audio_overflow.raw";
  const RemovedAtEnd played_file{path};
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", path.c_str(), 1);
  {
    const auto output = AudioOutput::open();
    ASSERT_TRUE(output->hasDevice());
    // Most of a second of sound at once: only the newest ring's worth stays queued.
    for (int block = 0; block < 10; ++block) output->push(ramp(1 + 3000 * block, 3000));
    EXPECT_LE(output->queuedSamples(), AudioOutput::kMaxQueuedSamples);
    EXPECT_LT(1000 * (AudioOutput::kMaxQueuedSamples + AudioOutput::kDeviceBufferSamples) / 44100, 100u);
    ASSERT_TRUE(waitUntilPlayed(*output, output->samplesPlayed() + 3 * AudioOutput::kMaxQueuedSamples));
  }
  std::ifstream in(path, std::ios::binary);
  const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
  std::vector<std::int16_t> played(bytes.size() / 2);
  std::memcpy(played.data(), bytes.data(), played.size() * 2);
  const std::int16_t newest = 30000;
  const auto last = std::find(played.begin(), played.end(), newest);
  ASSERT_NE(last, played.end());
  // What was played just before the newest is the run of samples pushed last.
  const auto kept = static_cast<std::ptrdiff_t>(AudioOutput::kMaxQueuedSamples);
  ASSERT_GE(last - played.begin(), kept - 1);
  EXPECT_EQ(std::vector<std::int16_t>(last - (kept - 1), last + 1),
            ramp(newest - static_cast<int>(kept) + 1, static_cast<int>(kept)));
  EXPECT_EQ(std::find(played.begin(), played.end(), std::int16_t{1}), played.end());  // the oldest never played
}

// SDL's dummy driver plays to no one: it counts as no device, so that a
// front end need not synthesise sound nobody hears.
TEST(AudioOutputTest, TheDummyDriverIsNoDevice) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  const auto output = AudioOutput::open();
  EXPECT_FALSE(output->hasDevice());
  output->push(ramp(1, 2000));
  EXPECT_EQ(output->queuedSamples(), 0u);
}

}  // namespace
}  // namespace music_test
