#include "frontends/audio/sound_ring.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "pc/emulated_time.h"
#include "pc/front_end.h"

namespace frontends::audio {

namespace {

// A quarter of each measure's error is taken up over the measure that
// follows (the proportional part; more would chase the noise of the host's
// wake-ups), and what remains steadily (a device off by a constant rate) by
// the integral part over a few measures, about a second: the low water then
// settles at the margin whatever the device's rate.
constexpr double kShareOfErrorPerMeasure = 0.25;
constexpr double kIntegralShare = 0.5;

constexpr double kSamplesPerNs = static_cast<double>(pc::kAudioSampleRate) / static_cast<double>(pc::kNsPerSecond);

}  // namespace

SoundRing::SoundRing(std::size_t device_buffer_samples)
    : device_buffer_(device_buffer_samples),
      pulls_per_measure_(std::max<std::size_t>(1, kSamplesPerMeasure / device_buffer_samples)) {}

void SoundRing::push(std::span<const std::int16_t> samples, std::int64_t host_ns) {
  counts_.pushed += static_cast<std::int64_t>(samples.size());
  pulls_waited_ = 0;
  if (playing_ && pushed_since_pull_ == 0) {
    // The sound still held: the queue, less what the device has played of
    // its last pull since.
    const double played = static_cast<double>(host_ns - last_pull_ns_) * kSamplesPerNs;
    low_water_ = std::min(low_water_, static_cast<double>(count_) - played);
  }
  pushed_since_pull_ += samples.size();
  largest_batch_ = std::max(largest_batch_, pushed_since_pull_);
  if (samples.size() > kCapacity) {
    counts_.dropped += static_cast<std::int64_t>(samples.size() - kCapacity);
    samples = samples.last(kCapacity);
  }
  const std::size_t overflow = count_ + samples.size() > kCapacity ? count_ + samples.size() - kCapacity : 0;
  head_ = (head_ + overflow) % kCapacity;
  count_ -= overflow;
  counts_.dropped += static_cast<std::int64_t>(overflow);
  for (std::int16_t sample : samples) {
    ring_[(head_ + count_) % kCapacity] = sample;
    ++count_;
  }
}

void SoundRing::setPaused(bool paused) {
  if (paused == paused_) return;
  paused_ = paused;
  if (paused) {
    faded_out_ = 0;
    faded_in_ = kFadeSamples;
  } else {
    faded_in_ = 0;
  }
  // The pause says nothing of the device's rate: the measure starts afresh.
  low_water_ = 1e9;
  pulls_in_measure_ = 0;
}

void SoundRing::setVolume(int percent) { volume_ = std::clamp(percent, 0, kFullVolume); }

void SoundRing::pull(std::span<std::int16_t> out, std::int64_t host_ns) {
  counts_.played += static_cast<std::int64_t>(out.size());
  last_pull_ns_ = host_ns;
  pushed_since_pull_ = 0;
  if (paused_) {
    playPaused(out);
    applyGain(out);
    return;
  }
  playUnpaused(out);
  applyGain(out);
}

void SoundRing::playPaused(std::span<std::int16_t> out) {
  const std::size_t queued = playing_ ? count_ : 0;
  for (std::size_t i = 0; i < out.size(); ++i) {
    const std::size_t at_sample = faded_out_ + i;
    if (at_sample >= kFadeSamples || at_sample >= queued) {
      out[i] = 0;
      continue;
    }
    const auto left = static_cast<std::int32_t>(kFadeSamples - at_sample);
    out[i] = static_cast<std::int16_t>(at(at_sample) * left / static_cast<std::int32_t>(kFadeSamples));
  }
  faded_out_ = std::min(faded_out_ + out.size(), kFadeSamples);
}

void SoundRing::applyGain(std::span<std::int16_t> out) {
  for (std::size_t i = 0; i < out.size() && faded_in_ < kFadeSamples; ++i, ++faded_in_) {
    out[i] = static_cast<std::int16_t>(out[i] * static_cast<std::int32_t>(faded_in_ + 1) /
                                       static_cast<std::int32_t>(kFadeSamples));
  }
  const int gain = muted_ ? 0 : volume_;
  if (gain == kFullVolume) return;
  for (std::int16_t& sample : out) sample = static_cast<std::int16_t>(sample * gain / kFullVolume);
}

void SoundRing::playUnpaused(std::span<std::int16_t> out) {
  if (!playing_ && count_ > 0) ++pulls_waited_;
  const auto start_fill = static_cast<double>(device_buffer_ + largest_batch_) + margin_;
  if (!playing_ && (static_cast<double>(count_) >= start_fill || pulls_waited_ > kPullsBeforeStart)) {
    playing_ = true;
    ever_played_ = true;
  }
  if (!playing_) {
    std::fill(out.begin(), out.end(), std::int16_t{0});
    (ever_played_ ? counts_.silence_inserted : counts_.silence_waiting) += static_cast<std::int64_t>(out.size());
    return;
  }
  if (++pulls_in_measure_ == pulls_per_measure_) steer();

  // At most one adjustment in each stretch of kSamplesPerAdjustment, so
  // that each has a stretch of its own to find its flattest point in.
  const double most = static_cast<double>(out.size() / kSamplesPerAdjustment);
  owed_ += (proportional_rate_ + integral_rate_) * static_cast<double>(out.size());
  int adjustments = static_cast<int>(std::clamp(std::trunc(owed_), -most, most));
  owed_ -= adjustments;
  if (count_ < out.size() + static_cast<std::size_t>(std::max(adjustments, 0))) {
    if (count_ < out.size()) {
      runDry(out);
      return;
    }
    adjustments = 0;
  }
  playAdjusted(out, adjustments);
}

void SoundRing::runDry(std::span<std::int16_t> out) {
  const std::size_t taken = count_;
  for (std::size_t i = 0; i < taken; ++i) out[i] = at(i);
  std::fill(out.begin() + static_cast<std::ptrdiff_t>(taken), out.end(), std::int16_t{0});
  counts_.silence_inserted += static_cast<std::int64_t>(out.size() - taken);
  counts_.consumed += static_cast<std::int64_t>(taken);
  head_ = (head_ + taken) % kCapacity;
  count_ = 0;
  playing_ = false;
  owed_ = 0;
  low_water_ = 1e9;
  pulls_in_measure_ = 0;
  margin_ = std::min(margin_ + kMarginGrowthSamples, kMostMarginSamples);
}

void SoundRing::steer() {
  pulls_in_measure_ = 0;
  if (low_water_ >= 1e9) return;  // no batch came in this measure
  const double error = low_water_ - margin_;
  low_water_ = 1e9;
  const double samples_in_measure = static_cast<double>(pulls_per_measure_) * static_cast<double>(device_buffer_);
  const double most = 1.0 / static_cast<double>(kSamplesPerAdjustment);
  proportional_rate_ = kShareOfErrorPerMeasure * error / samples_in_measure;
  // The integral part learns the device's steady difference only near the
  // aim: the large errors of a start or of a stall are the proportional
  // part's, and would otherwise wind it up into overshooting.
  if (std::abs(error) <= margin_) {
    integral_rate_ = std::clamp(integral_rate_ + kIntegralShare * proportional_rate_, -most, most);
  }
}

void SoundRing::playAdjusted(std::span<std::int16_t> out, int adjustments) {
  const std::size_t source = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(out.size()) + adjustments);
  const std::size_t stretches = static_cast<std::size_t>(std::abs(adjustments));
  std::size_t written = 0;
  std::size_t read = 0;
  for (std::size_t s = 0; s < stretches; ++s) {
    const std::size_t end = source * (s + 1) / stretches;
    // The flattest point: where leaving out sample i joins i - 1 to i + 1
    // with the least step, or where repeating it holds the sound still.
    std::size_t best = read + 1;
    int best_step = 65536;
    for (std::size_t i = read + 1; i + 1 < end; ++i) {
      const int step = adjustments > 0 ? std::abs(at(i + 1) - at(i - 1)) : std::abs(at(i + 1) - at(i));
      if (step < best_step) {
        best_step = step;
        best = i;
      }
    }
    for (; read < end; ++read) {
      if (read == best && adjustments > 0) continue;
      out[written++] = at(read);
      if (read == best) out[written++] = at(read);
    }
  }
  for (; read < source; ++read) out[written++] = at(read);
  if (adjustments > 0) counts_.left_out += adjustments;
  if (adjustments < 0) counts_.repeated -= adjustments;
  counts_.consumed += static_cast<std::int64_t>(source);
  head_ = (head_ + source) % kCapacity;
  count_ -= source;
}

}  // namespace frontends::audio
