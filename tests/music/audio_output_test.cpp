// The SDL2 audio output on SDL's file-writing and dummy drivers, and with
// no usable driver at all.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

#include "frontends/audio/audio_output.h"
#include "frontends/audio/sound_ring.h"
#include "pc/emulated_time.h"
#include "pc/vga_timing.h"

namespace music_test {
namespace {

// The disk driver's output file, removed when the test ends however it ends.
struct RemovedAtEnd {
  std::string path;
  ~RemovedAtEnd() { std::remove(path.c_str()); }
};

using frontends::audio::AudioOutput;
using frontends::audio::SoundRing;

std::vector<std::int16_t> ramp(int first, int count) {
  std::vector<std::int16_t> samples;
  for (int i = 0; i < count; ++i) samples.push_back(static_cast<std::int16_t>(first + i));
  return samples;
}

bool waitUntilPlayed(const AudioOutput& output, std::int64_t samples) {
  for (int i = 0; i < 400 && output.counts().played < samples; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return output.counts().played >= samples;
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
    const std::int64_t before = output->counts().played;
    output->push(ramp(1000, 1500));
    // Fewer samples than start the sound at once: they play once they have
    // waited kPullsBeforeStart pulls.
    ASSERT_TRUE(waitUntilPlayed(
        *output, before + 1500 + (SoundRing::kPullsBeforeStart + 2) * AudioOutput::kDeviceBufferSamples));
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
    EXPECT_LE(output->queuedSamples(), SoundRing::kCapacity);
    ASSERT_TRUE(waitUntilPlayed(*output, output->counts().played + 3 * SoundRing::kCapacity));
  }
  std::ifstream in(path, std::ios::binary);
  const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
  std::vector<std::int16_t> played(bytes.size() / 2);
  std::memcpy(played.data(), bytes.data(), played.size() * 2);
  const std::int16_t newest = 30000;
  const auto last = std::find(played.begin(), played.end(), newest);
  ASSERT_NE(last, played.end());
  // What was played just before the newest is the run of samples pushed last.
  const auto kept = static_cast<std::ptrdiff_t>(SoundRing::kCapacity);
  ASSERT_GE(last - played.begin(), kept - 1);
  EXPECT_EQ(std::vector<std::int16_t>(last - (kept - 1), last + 1),
            ramp(newest - static_cast<int>(kept) + 1, static_cast<int>(kept)));
  EXPECT_EQ(std::find(played.begin(), played.end(), std::int16_t{1}), played.end());  // the oldest never played
}

// The ring between a simulated machine and a simulated device whose clock
// is 0.5 % fast or slow, or right: the machine hands in each frame's samples
// when the frame is shown (up to 2 ms late, as a host wakes), a frame at a
// time, or two frames at once as the terminal does while nothing changes;
// the device takes a buffer at a time by its own clock. Over a minute the
// ring never runs dry and never overflows, and the lag from a frame's
// present to its samples' reaching the device and playing out of its buffer
// stays bounded: 45 ms at most in the median when each frame comes by
// itself (two frames at once come a frame early, and wait a frame longer).
TEST(SoundRingTest, FollowsADeviceClockOffByHalfAPercentWithNoSilenceAndALagThatStaysBounded) {
  struct Case {
    double device_rate;  // the device's clock over the host's
    bool two_frames_at_once;
    double median_lag_ms, most_lag_ms;
  };
  const Case cases[] = {
      {1.005, false, 45, 65}, {0.995, false, 45, 65}, {1.0, false, 45, 65},
      {1.005, true, 55, 80},  {0.995, true, 55, 80},
  };
  constexpr std::int64_t kSeconds = 60;
  constexpr std::int64_t kSettledSeconds = 5;
  constexpr std::size_t kBuffer = AudioOutput::kDeviceBufferSamples;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "device at " << c.device_rate
                                    << (c.two_frames_at_once ? ", two frames at once" : ""));
    SoundRing ring(kBuffer);
    std::uint32_t random = 12345;
    const auto lateNs = [&random](std::int64_t most_ns) {
      random = random * 1664525u + 1013904223u;
      return static_cast<std::int64_t>(random >> 8) % most_ns;
    };
    const double pull_period_ns = static_cast<double>(kBuffer) * 1e9 / 44100.0 / c.device_rate;
    std::int64_t pulls = 0;
    const auto pullTimeNs = [&] {
      return static_cast<std::int64_t>(3e6 + static_cast<double>(pulls) * pull_period_ns);
    };
    // The host time at which each sample was handed in, and at which it was taken.
    std::vector<std::int64_t> pushed_at;
    std::vector<std::int64_t> consumed_at;
    std::vector<std::int64_t> frame_first;  // each frame's first sample
    std::vector<std::int16_t> out(kBuffer);
    SoundRing::Counts settled;
    std::int64_t pushed = 0;
    for (std::int64_t frame = 1; frame <= kSeconds * 70;) {
      // A frame's samples are handed in when it is shown, as the hold before
      // it ends: at the start of its span of real time.
      const std::int64_t shown_after = c.two_frames_at_once ? frame - 1 - (frame - 1) % 2 : frame - 1;
      const std::int64_t push_ns = pc::frameStartTime(shown_after).ns + lateNs(2 * pc::kNsPerMs);
      if (pullTimeNs() < push_ns) {
        ring.pull(out, pullTimeNs());
        consumed_at.resize(static_cast<std::size_t>(ring.counts().consumed), pullTimeNs());
        ++pulls;
        continue;
      }
      const std::int64_t end = pc::countAtTime(pc::frameStartTime(frame).ns, 44100, pc::kNsPerSecond);
      std::vector<std::int16_t> samples;
      for (std::int64_t i = pushed; i < end; ++i) {
        samples.push_back(static_cast<std::int16_t>(8000 * std::sin(static_cast<double>(i) * 0.0627)));
      }
      ring.push(samples, push_ns);
      frame_first.push_back(pushed);
      pushed_at.resize(static_cast<std::size_t>(end), push_ns);
      pushed = end;
      if (frame == kSettledSeconds * 70) settled = ring.counts();
      ++frame;
    }
    const SoundRing::Counts& counts = ring.counts();
    EXPECT_EQ(counts.silence_inserted, 0);
    EXPECT_EQ(counts.dropped, 0);
    // Once settled, the ring makes up the device's difference: 0.5 % of the samples.
    const double made_up =
        static_cast<double>((counts.repeated - settled.repeated) - (counts.left_out - settled.left_out));
    EXPECT_NEAR(made_up, (c.device_rate - 1) * (kSeconds - kSettledSeconds) * 44100, 300);

    // Each frame's lag: the mean wait of its samples, then the device buffer.
    std::vector<double> lag_ms;
    for (std::size_t f = 0; f + 1 < frame_first.size(); ++f) {
      const auto first = static_cast<std::size_t>(frame_first[f]);
      const auto end = static_cast<std::size_t>(frame_first[f + 1]);
      if (end > consumed_at.size()) break;
      double wait_ns = 0;
      for (std::size_t i = first; i < end; ++i) wait_ns += static_cast<double>(consumed_at[i] - pushed_at[i]);
      lag_ms.push_back(wait_ns / static_cast<double>(end - first) / 1e6 + 1e3 * kBuffer / 44100.0);
    }
    ASSERT_GT(lag_ms.size(), static_cast<std::size_t>(kSeconds * 70 - 10));
    std::sort(lag_ms.begin(), lag_ms.end());
    EXPECT_LE(lag_ms[lag_ms.size() / 2], c.median_lag_ms);
    EXPECT_LE(lag_ms.back(), c.most_lag_ms);
  }
}

// A pause fades the sound out over a few milliseconds and then plays
// silence, however long it lasts (10 s of the device's pulls here), taking
// nothing from the ring; going on plays from the very sample where the fade
// began, faded in, and then the sound exactly as it would have come.
TEST(SoundRingTest, APauseFadesOutAndGoesOnFromTheSameSample) {
  constexpr std::size_t kBuffer = AudioOutput::kDeviceBufferSamples;
  constexpr std::size_t kFade = SoundRing::kFadeSamples;
  SoundRing ring(kBuffer);
  const std::vector<std::int16_t> sound = ramp(1000, 8100);
  ring.push(sound, 0);
  std::vector<std::int16_t> out(kBuffer);
  std::vector<std::int16_t> played;
  std::int64_t now_ns = 0;
  const auto pull = [&] {
    now_ns += 5'800'000;
    ring.pull(out, now_ns);
    played.insert(played.end(), out.begin(), out.end());
  };
  while (std::find(played.begin(), played.end(), std::int16_t{1000}) == played.end()) pull();
  for (int i = 0; i < 4; ++i) pull();
  const std::int64_t consumed = ring.counts().consumed;
  const std::int16_t next = static_cast<std::int16_t>(1000 + consumed);
  const std::size_t pause_at = played.size();

  ring.setPaused(true);
  for (int i = 0; i < 10 * 44'100 / static_cast<int>(kBuffer); ++i) pull();
  EXPECT_EQ(ring.counts().consumed, consumed);
  for (std::size_t i = 0; i < kFade; ++i) {
    const auto faded =
        static_cast<std::int16_t>((next + static_cast<int>(i)) * static_cast<int>(kFade - i) / static_cast<int>(kFade));
    ASSERT_EQ(played[pause_at + i], faded) << i;
  }
  EXPECT_TRUE(std::all_of(played.begin() + static_cast<std::ptrdiff_t>(pause_at + kFade), played.end(),
                          [](std::int16_t s) { return s == 0; }));

  const std::size_t go_on_at = played.size();
  ring.setPaused(false);
  for (int i = 0; i < 4; ++i) pull();
  for (std::size_t i = 0; i < 4 * kBuffer; ++i) {
    const int unfaded = next + static_cast<int>(i);
    const int expected = i < kFade ? unfaded * static_cast<int>(i + 1) / static_cast<int>(kFade) : unfaded;
    ASSERT_EQ(played[go_on_at + i], expected) << i;
  }
}

// The volume and mute scale what the device plays and nothing else: the
// ring takes the same samples at any volume.
TEST(SoundRingTest, VolumeAndMuteScaleOnlyWhatIsPlayed) {
  const struct {
    int volume;
    bool muted;
    int percent_heard;
  } cases[] = {{100, false, 100}, {50, false, 50}, {0, false, 0}, {70, true, 0}, {150, false, 100}, {-5, false, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "volume " << c.volume << (c.muted ? ", muted" : ""));
    SoundRing ring(AudioOutput::kDeviceBufferSamples);
    ring.setVolume(c.volume);
    ring.setMuted(c.muted);
    std::vector<std::int16_t> sound;
    for (int i = 0; i < 4000; ++i) sound.push_back(static_cast<std::int16_t>(i % 2 == 0 ? 30000 - i : -30000 + i));
    ring.push(sound, 0);
    std::vector<std::int16_t> out(AudioOutput::kDeviceBufferSamples);
    std::vector<std::int16_t> played;
    for (int pull = 1; ring.queued() > out.size(); ++pull) {
      ring.pull(out, pull * 5'800'000);
      played.insert(played.end(), out.begin(), out.end());
    }
    EXPECT_EQ(ring.counts().consumed, 4000 - static_cast<std::int64_t>(ring.queued()));
    const auto start = static_cast<std::size_t>(ring.counts().silence_waiting);
    for (std::size_t i = 0; start + i < played.size(); ++i) {
      ASSERT_EQ(played[start + i], sound[i] * c.percent_heard / 100) << i;
    }
  }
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
