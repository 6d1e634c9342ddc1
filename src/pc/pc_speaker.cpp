#include "pc/pc_speaker.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "pc/opl2_emulator.h"

namespace pc {

namespace {

// A time unit is 1/44100 of an input clock: a sample spans kPitClockHz
// units and an input clock kAudioSampleRate units.
constexpr std::int64_t kUnitsPerClock = kAudioSampleRate;
constexpr std::int64_t kUnitsPerSample = kPitClockHz;

std::int64_t unitAt(EmulatedTime t) { return countAtTime(t.ns, kPitClockHz * kAudioSampleRate, kNsPerSecond); }

// floor(a / b) for b > 0.
constexpr std::int64_t floorDiv(std::int64_t a, std::int64_t b) { return a / b - (a % b < 0 ? 1 : 0); }

// The band-limited step, as a table computed at start-up: the integral of a
// low-pass filter's impulse response, a sinc cut off at 20 kHz under a
// Kaiser window (beta 9) two kSpeakerDelaySamples long. The window makes a
// transition band of about 4 kHz: the filter passes up to about 18 kHz and
// lets through about -90 dB at most from 22.05 kHz (half the sample rate) on,
// so what would fold back stays far below the loudest harmonic's level.
class BandLimitedStep {
 public:
  BandLimitedStep() {
    constexpr double kCutoff = 20'000.0 / static_cast<double>(kAudioSampleRate);  // in cycles a sample
    constexpr double kBeta = 9.0;
    constexpr double kHalf = kSpeakerDelaySamples;
    const auto impulse = [&](int point) {
      const double t = static_cast<double>(point) / kPointsPerSample - kHalf;
      const double x = 2 * kCutoff * t;
      const double sinc = x == 0 ? 1.0 : std::sin(std::numbers::pi * x) / (std::numbers::pi * x);
      const double edge = t / kHalf;
      return 2 * kCutoff * sinc * besselI0(kBeta * std::sqrt(std::max(0.0, 1 - edge * edge))) / besselI0(kBeta);
    };
    // The trapezoid rule, then scaled so that the step ends exactly at 1.
    values_[0] = 0;
    for (int i = 1; i < kPoints; ++i) {
      values_[static_cast<std::size_t>(i)] =
          values_[static_cast<std::size_t>(i) - 1] + (impulse(i - 1) + impulse(i)) / (2 * kPointsPerSample);
    }
    const double total = values_.back();
    for (double& value : values_) value /= total;
  }

  // The step's value `samples` after its moment: 0 up to 0, 1 from twice
  // kSpeakerDelaySamples on, one half at kSpeakerDelaySamples.
  double at(double samples) const {
    const double x = std::clamp(samples, 0.0, 2.0 * kSpeakerDelaySamples) * kPointsPerSample;
    const std::size_t i = std::min(static_cast<std::size_t>(x), values_.size() - 2);
    const double fraction = x - static_cast<double>(i);
    return values_[i] + fraction * (values_[i + 1] - values_[i]);
  }

 private:
  static constexpr int kPointsPerSample = 512;
  static constexpr int kPoints = 2 * kSpeakerDelaySamples * kPointsPerSample + 1;

  // The modified Bessel function of the first kind, order 0, by its series.
  static double besselI0(double x) {
    double sum = 1, term = 1;
    for (int k = 1; term > sum * 1e-17; ++k) {
      term *= (x / (2 * k)) * (x / (2 * k));
      sum += term;
    }
    return sum;
  }

  std::array<double, kPoints> values_{};
};

const BandLimitedStep& bandLimitedStep() {
  static const BandLimitedStep step;
  return step;
}

constexpr std::uint8_t kChannel2Select = 2;
constexpr std::uint8_t kAccessLatch = 0;
constexpr std::uint8_t kAccessLowByte = 1;
constexpr std::uint8_t kAccessHighByte = 2;

}  // namespace

std::int64_t PcSpeaker::Drive::highUnits(std::int64_t from, std::int64_t to) const {
  if (!counting || !square) return to - from;
  const std::int64_t period = count * kUnitsPerClock;
  const std::int64_t high = (count + 1) / 2 * kUnitsPerClock;
  // High units from the wave's start up to `unit`; before the start the
  // output is high too.
  const auto highUpTo = [&](std::int64_t unit) {
    const std::int64_t since = unit - start;
    if (since < 0) return since;
    return since / period * high + std::min(since % period, high);
  };
  return highUpTo(to) - highUpTo(from);
}

bool PcSpeaker::Drive::outputHigh(std::int64_t unit) const { return highUnits(unit, unit + 1) == 1; }

bool PcSpeaker::Drive::aboveTheBand() const { return waving() && count * kUnitsPerClock < 2 * kUnitsPerSample; }

double PcSpeaker::Drive::level(std::int64_t unit) const {
  if (!data) return 0;
  if (aboveTheBand()) {
    const std::int64_t period = count * kUnitsPerClock;
    return kSpeakerAmplitude * static_cast<double>(2 * highUnits(start, start + period) - period) /
           static_cast<double>(period);
  }
  return outputHigh(unit) ? kSpeakerAmplitude : -kSpeakerAmplitude;
}

PcSpeaker::PcSpeaker(bool sound) : sound_(sound) {
  changes_.reserve(64);
  steps_.reserve(4096);
  if (sound_) bandLimitedStep();
}

void PcSpeaker::changed(EmulatedTime now) {
  if (sound_) changes_.push_back({unitAt(now), drive_});
}

void PcSpeaker::startCounting(EmulatedTime now) {
  drive_.counting = true;
  drive_.start = (unitAt(now) / kUnitsPerClock + 1) * kUnitsPerClock;
}

void PcSpeaker::writePitControl(EmulatedTime now, std::uint8_t value) {
  const std::uint8_t access = (value >> 4) & 3;
  if ((value >> 6) != kChannel2Select || access == kAccessLatch) return;
  access_ = access;
  low_byte_next_ = true;
  has_count_ = false;
  drive_.square = ((value >> 1) & 3) == 3;
  drive_.counting = false;
  changed(now);
}

void PcSpeaker::writeChannel2(EmulatedTime now, std::uint8_t value) {
  switch (access_) {
    case kAccessLowByte: count_latch_ = value; break;
    case kAccessHighByte: count_latch_ = static_cast<std::uint16_t>(value << 8); break;
    default:
      if (low_byte_next_) {
        count_latch_ = static_cast<std::uint16_t>((count_latch_ & 0xFF00) | value);
        low_byte_next_ = false;
        return;
      }
      count_latch_ = static_cast<std::uint16_t>((count_latch_ & 0x00FF) | (value << 8));
      low_byte_next_ = true;
      break;
  }
  has_count_ = true;
  drive_.count = count_latch_ == 0 ? 65'536 : count_latch_;
  if (drive_.gate) startCounting(now);
  changed(now);
}

void PcSpeaker::writePortB(EmulatedTime now, std::uint8_t value) {
  const bool gate = (value & kPortBTimer2Gate) != 0;
  if (gate && !drive_.gate && has_count_) startCounting(now);
  if (!gate) drive_.counting = false;
  drive_.gate = gate;
  drive_.data = (value & kPortBSpeakerData) != 0;
  port_b_ = value & 0x0F;
  changed(now);
}

std::uint8_t PcSpeaker::readPortB(EmulatedTime now) const {
  return static_cast<std::uint8_t>(port_b_ | (drive_.outputHigh(unitAt(now)) ? kPortBTimer2Output : 0));
}

void PcSpeaker::appendEdges(const Drive& drive, std::int64_t from, std::int64_t to) {
  if (drive.steady()) return;
  // The output falls at start + high + k periods and rises at start + (k + 1)
  // periods, k = 0, 1, ...
  const std::int64_t period = drive.count * kUnitsPerClock;
  const std::int64_t high = (drive.count + 1) / 2 * kUnitsPerClock;
  std::int64_t fall =
      drive.start + high + std::max<std::int64_t>(0, floorDiv(from - drive.start - high, period) + 1) * period;
  std::int64_t rise =
      drive.start + period + std::max<std::int64_t>(0, floorDiv(from - drive.start - period, period) + 1) * period;
  constexpr double kHeight = 2.0 * kSpeakerAmplitude;
  while (std::min(fall, rise) <= to) {
    if (fall < rise) {
      steps_.push_back({fall, -kHeight});
      fall += period;
    } else {
      steps_.push_back({rise, kHeight});
      rise += period;
    }
  }
}

void PcSpeaker::stepUpTo(std::int64_t to) {
  std::size_t used = 0;
  for (; used < changes_.size() && changes_[used].unit <= to; ++used) {
    const Change& change = changes_[used];
    appendEdges(stepped_drive_, stepped_to_, change.unit);
    const double height = change.drive.level(change.unit) - stepped_drive_.level(change.unit);
    if (height != 0) steps_.push_back({change.unit, height});
    stepped_drive_ = change.drive;
    stepped_to_ = change.unit;
  }
  changes_.erase(changes_.begin(), changes_.begin() + static_cast<std::ptrdiff_t>(used));
  appendEdges(stepped_drive_, stepped_to_, to);
  stepped_to_ = to;
}

void PcSpeaker::passOverTo(std::int64_t first_sample) {
  const std::int64_t to = first_sample * kUnitsPerSample;
  std::size_t used = 0;
  for (; used < changes_.size() && changes_[used].unit <= to; ++used) stepped_drive_ = changes_[used].drive;
  changes_.erase(changes_.begin(), changes_.begin() + static_cast<std::ptrdiff_t>(used));
  stepped_to_ = to;
  steps_.clear();
  settled_level_ = stepped_drive_.level(to);
}

void PcSpeaker::mixInto(std::int64_t first_sample, std::span<std::int16_t> samples) {
  const std::int64_t end = (first_sample + static_cast<std::int64_t>(samples.size())) * kUnitsPerSample;
  if (changes_.empty() && steps_.empty() && stepped_drive_.steady() &&
      settled_level_ == 0) {  // the cone rests throughout
    stepped_to_ = end;
    return;
  }
  stepUpTo(end);
  const BandLimitedStep& step = bandLimitedStep();
  constexpr std::int64_t kStepUnits = 2 * kSpeakerDelaySamples * kUnitsPerSample;
  std::size_t settled = 0;
  for (std::size_t i = 0; i < samples.size(); ++i) {
    // Each sample is the filtered position kSpeakerDelaySamples before its end.
    const std::int64_t sample_end = (first_sample + static_cast<std::int64_t>(i) + 1) * kUnitsPerSample;
    for (; settled < steps_.size() && steps_[settled].unit <= sample_end - kStepUnits; ++settled) {
      settled_level_ += steps_[settled].height;
    }
    double position = settled_level_;
    for (std::size_t k = settled; k < steps_.size() && steps_[k].unit < sample_end; ++k) {
      position += steps_[k].height *
                  step.at(static_cast<double>(sample_end - steps_[k].unit) / static_cast<double>(kUnitsPerSample));
    }
    const std::int64_t mixed = samples[i] + std::llround(position);
    samples[i] = static_cast<std::int16_t>(std::clamp<std::int64_t>(mixed, -32768, 32767));
  }
  steps_.erase(steps_.begin(), steps_.begin() + static_cast<std::ptrdiff_t>(settled));
  // With no step under way the position is the steady drive's own, taken
  // from it rather than from the sum of the heights so that no rounding of a
  // mean level lingers once the cone rests.
  if (steps_.empty() && stepped_drive_.steady()) {
    settled_level_ = stepped_drive_.level(end);
  }
}

}  // namespace pc
