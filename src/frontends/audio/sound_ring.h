// The ring between the machine, which hands in each sync point's samples as
// emulated time is held to the host's clock, and the sound device, which
// takes a device buffer at a time by its own clock. The two clocks are never
// quite the same: a device a little fast would drain the ring (silence
// inserted), a little slow would fill it (the lag growing until samples are
// dropped). The ring follows the device's clock instead, leaving out or
// repeating single samples, at most one in each kSamplesPerAdjustment
// (1.6 %, three times what a device 0.5 % off needs), each at the flattest
// point of its stretch (in a pause of the sound where there is one) so that
// no step is heard.
//
// What it steers is its low water: how much sound it still holds just
// before a batch of samples comes in, counted in continuous time (the
// samples queued, less what the device has played of its buffer since its
// last pull, at the sample rate), so that it does not depend on where the
// device's pulls fall between the batches. The lowest over a measure of
// kSamplesPerMeasure is steered to a margin for the host's late
// wake-ups: the ring then holds just what bridges the gaps between batches,
// however they come (a frame at a time, or two frames at once from a front
// end that sleeps at every other frame). A pull that finds too little (the
// machine stalled) is filled with silence; the ring then waits until it
// holds enough again before it plays, and widens its margin for the next
// time.
//
// Sound starts once the ring holds a device buffer, the margin and the
// largest batch it has been handed (enough to bridge the gap to the next
// batch), or once samples have waited kPullsBeforeStart pulls with no more
// coming.
//
// The reader's controls act here, on what is played and nothing else: a
// pause fades the sound out over kFadeSamples and then plays silence,
// taking nothing from the ring, so that going on plays from the very
// sample where the fade began, faded in over as many; the volume (0-100)
// and mute scale every sample given to the device.
//
// A plain object with no clock and no lock: the caller gives each push and
// pull the host's time, AudioOutput locks it, the tests drive it with
// simulated clocks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace frontends::audio {

class SoundRing {
 public:
  static constexpr std::size_t kCapacity = 8192;  // 186 ms: only a runaway machine fills it
  static constexpr std::size_t kSamplesPerAdjustment = 64;
  static constexpr std::size_t kSamplesPerMeasure = 8192;  // 186 ms
  static constexpr int kPullsBeforeStart = 4;
  static constexpr double kStartMarginSamples = 176;  // 4 ms
  static constexpr double kMarginGrowthSamples = 88;  // 2 ms more after each time it runs dry
  static constexpr double kMostMarginSamples = 882;   // 20 ms
  static constexpr std::size_t kFadeSamples = 220;    // 5 ms: no click, and no lag a reader notices
  static constexpr int kFullVolume = 100;

  explicit SoundRing(std::size_t device_buffer_samples);

  // The machine's side: the newest samples, after those already queued, at
  // host time `host_ns`. When they do not fit, the oldest are dropped.
  void push(std::span<const std::int16_t> samples, std::int64_t host_ns);
  // The device's side: the next out.size() samples to play, at `host_ns`.
  void pull(std::span<std::int16_t> out, std::int64_t host_ns);

  std::size_t queued() const { return count_; }

  // Pause: the sound fades out and the ring keeps what it holds; going on
  // fades it in again from the sample where the fade out began.
  void setPaused(bool paused);
  // The share of each sample given to the device, in percent (clamped to
  // 0-100); mute gives silence and keeps the volume for when it ends.
  void setVolume(int percent);
  void setMuted(bool muted) { muted_ = muted; }
  // What the ring has done so far, for the tests and the benchmarks.
  struct Counts {
    std::int64_t pushed = 0;            // samples handed in
    std::int64_t consumed = 0;          // samples taken from the ring (played, or left out)
    std::int64_t played = 0;            // samples given to the device, of sound or of silence
    std::int64_t silence_waiting = 0;   // silence given before sound first started
    std::int64_t silence_inserted = 0;  // silence given since: the ring ran dry
    std::int64_t dropped = 0;           // samples dropped as the ring was full
    std::int64_t left_out = 0;          // samples left out to follow a slow device
    std::int64_t repeated = 0;          // samples repeated to follow a fast device
  };
  const Counts& counts() const { return counts_; }
  // The low water the ring aims at, in samples.
  double margin() const { return margin_; }
  // The host time of the last pull, and how many samples had been taken
  // from the ring by its end: with the pushes' times, when each sample
  // reached the device, for the benchmarks' measure of the sound's lag.
  struct LastPull {
    std::int64_t host_ns = 0;
    std::int64_t consumed = 0;
  };
  LastPull lastPull() const { return {last_pull_ns_, counts_.consumed}; }

 private:
  std::int16_t at(std::size_t i) const { return ring_[(head_ + i) % kCapacity]; }
  // Takes out.size() + adjustments samples from the ring and plays them as
  // out.size() samples: `adjustments` samples left out (positive) or
  // repeated (negative), one in each equal stretch.
  void playAdjusted(std::span<std::int16_t> out, int adjustments);
  // The pull found too little: what there is, then silence.
  void runDry(std::span<std::int16_t> out);
  // At the end of a measure: the rate from the lowest water it saw.
  void steer();
  // A pull as the ring plays when not paused.
  void playUnpaused(std::span<std::int16_t> out);
  // While paused: the queued sound faded out, then silence, nothing taken.
  void playPaused(std::span<std::int16_t> out);
  // The fade in after a pause, then the volume, on what a pull gives.
  void applyGain(std::span<std::int16_t> out);

  std::size_t device_buffer_;
  std::vector<std::int16_t> ring_ = std::vector<std::int16_t>(kCapacity);
  std::size_t head_ = 0;   // oldest queued sample
  std::size_t count_ = 0;  // samples queued
  bool playing_ = false;   // sound has started, and the ring has not run dry since
  bool ever_played_ = false;
  double margin_ = kStartMarginSamples;
  std::int64_t last_pull_ns_ = 0;
  std::size_t pushed_since_pull_ = 0;  // the batch being handed in: pushes with no pull between them
  std::size_t largest_batch_ = 0;
  int pulls_waited_ = 0;  // pulls since the last push, while waiting with samples

  // The steering: the lowest water seen in this measure, and the rate (left
  // out per sample played, negative for repeated) the measures set.
  double low_water_ = 1e9;
  std::size_t pulls_per_measure_;
  std::size_t pulls_in_measure_ = 0;
  double proportional_rate_ = 0;
  double integral_rate_ = 0;
  double owed_ = 0;  // adjustments due, not yet made
  Counts counts_;

  bool paused_ = false;
  std::size_t faded_out_ = 0;            // samples of the fade out given since the pause
  std::size_t faded_in_ = kFadeSamples;  // samples of the fade in given since going on
  int volume_ = kFullVolume;
  bool muted_ = false;
};

}  // namespace frontends::audio
