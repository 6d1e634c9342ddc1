// The PC speaker: channel 2 of the timer and port 61h, and the square wave
// they make in the samples.
#include "pc/pc_speaker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

#include "pc/machine.h"
#include "pc/opl2_emulator.h"

namespace pc {
namespace {

constexpr EmulatedTime kStart{1'000'000};

// Channel 2 programmed for `count` in mode 3 and the speaker switched on at kStart.
void startTone(PcSpeaker& speaker, std::uint16_t count) {
  speaker.writePitControl(kStart, kPitChannel2SquareWave);
  speaker.writeChannel2(kStart, static_cast<std::uint8_t>(count & 0xFF));
  speaker.writeChannel2(kStart, static_cast<std::uint8_t>(count >> 8));
  speaker.writePortB(kStart, kPortBTimer2Gate | kPortBSpeakerData);
}

std::vector<std::int16_t> mixed(PcSpeaker& speaker, std::size_t count) {
  std::vector<std::int16_t> samples(count);
  speaker.mixInto(0, samples);
  return samples;
}

// The samples at which the wave comes up from its low half (below half the
// amplitude down) to its high half (above half of it up): the ringing of
// the band-limited steps around a level is no edge.
std::vector<std::size_t> risingEdges(const std::vector<std::int16_t>& samples) {
  std::vector<std::size_t> edges;
  bool low = false;
  for (std::size_t i = 0; i < samples.size(); ++i) {
    if (samples[i] < -kSpeakerAmplitude / 2) low = true;
    if (low && samples[i] > kSpeakerAmplitude / 2) {
      edges.push_back(i);
      low = false;
    }
  }
  return edges;
}

// The machine's sound while its ports are driven as the BIOS teletype
// drives them for BEL: 0.1 s of silence, the beep, 0.1 s of silence.
struct BeepCapture {
  std::vector<std::int16_t> samples;
  std::int64_t on_sample;  // the sample in which the speaker was switched on
  std::int64_t off_sample;
};
BeepCapture biosBeep() {
  ListeningFrontEnd listen;
  MachineConfig config;
  config.sound = true;
  Machine machine(config, listen);
  machine.wait(kNsPerSecond / 10);
  machine.out(kPortPitControl, kPitChannel2SquareWave);
  machine.out(kPortPitChannel2, kBeepCount & 0xFF);
  machine.out(kPortPitChannel2, kBeepCount >> 8);
  const std::uint8_t port_b = machine.in(kPortSystemControlB);
  machine.out(kPortSystemControlB, static_cast<std::uint8_t>(port_b | kPortBTimer2Gate | kPortBSpeakerData));
  const std::int64_t on = countAtTime(machine.now().ns, kAudioSampleRate, kNsPerSecond);
  machine.wait(kBeepDurationNs);
  machine.out(kPortSystemControlB, port_b);
  const std::int64_t off = countAtTime(machine.now().ns, kAudioSampleRate, kNsPerSecond);
  machine.wait(kNsPerSecond / 10);
  return {std::move(listen.samples), on, off};
}

using Complex = std::complex<double>;

// The radix-2 fast Fourier transform, in place; values.size() a power of 2.
void fft(std::vector<Complex>& values) {
  const std::size_t n = values.size();
  for (std::size_t i = 1, j = 0; i < n; ++i) {
    std::size_t bit = n >> 1;
    for (; (j & bit) != 0; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(values[i], values[j]);
  }
  for (std::size_t length = 2; length <= n; length <<= 1) {
    const Complex turn = std::polar(1.0, -2 * std::numbers::pi / static_cast<double>(length));
    for (std::size_t first = 0; first < n; first += length) {
      Complex w = 1;
      for (std::size_t k = 0; k < length / 2; ++k) {
        const Complex odd = values[first + k + length / 2] * w;
        values[first + k + length / 2] = values[first + k] - odd;
        values[first + k] += odd;
        w *= turn;
      }
    }
  }
}

// A stretch of samples under a Blackman-Harris window (side lobes below
// -92 dB), with the amplitude of a partial at any frequency.
class WindowedStretch {
 public:
  WindowedStretch(const std::vector<std::int16_t>& samples, std::size_t first, std::size_t length) {
    for (std::size_t i = 0; i < length; ++i) {
      const double x = 2 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(length);
      const double w = 0.35875 - 0.48829 * std::cos(x) + 0.14128 * std::cos(2 * x) - 0.01168 * std::cos(3 * x);
      values_.push_back(w * samples[first + i]);
      weight_ += w;
    }
  }
  double amplitudeAt(double hz) const {
    Complex sum = 0;
    for (std::size_t i = 0; i < values_.size(); ++i) {
      sum += values_[i] * std::polar(1.0, -2 * std::numbers::pi * hz * static_cast<double>(i) / kAudioSampleRate);
    }
    return 2 * std::abs(sum) / weight_;
  }
  // The amplitude in each of the transform's bins, kAudioSampleRate / size apart.
  std::vector<double> binAmplitudes() const {
    std::vector<Complex> bins(values_.begin(), values_.end());
    fft(bins);
    std::vector<double> amplitudes;
    for (std::size_t k = 0; k <= bins.size() / 2; ++k) amplitudes.push_back(2 * std::abs(bins[k]) / weight_);
    return amplitudes;
  }

 private:
  std::vector<double> values_;
  double weight_ = 0;
};

double decibels(double ratio) { return 20 * std::log10(ratio); }

// The beep as a speaker makes it: an 896.455 Hz square wave of the PIT's
// duty (666 input clocks high, 665 low) for 31/64 s, and nothing else in the
// band: none of the harmonics above half the sample rate folds back.
TEST(PcSpeaker, TheBiosBeepIsTheSquareWavesOwnHarmonicsAndNothingBetweenThem) {
  const BeepCapture beep = biosBeep();
  const std::vector<std::int16_t>& s = beep.samples;
  const double beep_hz = static_cast<double>(kPitClockHz) / kBeepCount;

  // Silent up to the switch, and again once the step that ends it has been laid in.
  ASSERT_GT(beep.off_sample + 2 * kSpeakerDelaySamples, 0);
  for (std::int64_t i = 0; i < beep.on_sample; ++i) ASSERT_EQ(s[static_cast<std::size_t>(i)], 0) << i;
  for (auto i = static_cast<std::size_t>(beep.off_sample + 2 * kSpeakerDelaySamples + 1); i < s.size(); ++i) {
    ASSERT_EQ(s[i], 0) << i;
  }
  // As long as the ports held it on: from the first loud sample to the last,
  // within half a period.
  const auto loud = [](std::int16_t sample) { return std::abs(sample) > kSpeakerAmplitude / 2; };
  const auto first_loud = static_cast<std::size_t>(std::find_if(s.begin(), s.end(), loud) - s.begin());
  const auto last_loud = static_cast<std::size_t>(std::find_if(s.rbegin(), s.rend(), loud).base() - s.begin()) - 1;
  EXPECT_NEAR(static_cast<double>(last_loud - first_loud) / kAudioSampleRate, 31.0 / 64.0, 0.5 / beep_hz);

  const std::size_t kLength = 16384;
  ASSERT_GT(last_loud, first_loud + 2048 + kLength);
  const WindowedStretch stretch(s, first_loud + 2048, kLength);
  // The fundamental: the peak of its lobe, found to a thousandth of a hertz.
  double low = beep_hz - 1.5, high = beep_hz + 1.5;
  while (high - low > 1e-4) {
    const double a = low + (high - low) / 3, b = high - (high - low) / 3;
    if (stretch.amplitudeAt(a) < stretch.amplitudeAt(b)) {
      low = a;
    } else {
      high = b;
    }
  }
  EXPECT_NEAR((low + high) / 2, 896.455, 0.001);
  const double fundamental = stretch.amplitudeAt(beep_hz);
  EXPECT_NEAR(fundamental, 4 * kSpeakerAmplitude / std::numbers::pi, 0.001 * fundamental);

  // The harmonics in the band's lower part at the square wave's levels:
  // the odd ones at 1/n, the even ones only as far as the duty is off one
  // half, |sin(n pi d)| / (n sin(pi d)), -58.6 dB for the second.
  const double duty = static_cast<double>((kBeepCount + 1) / 2) / kBeepCount;
  for (int n = 2; n <= 15; ++n) {
    const double expected = std::abs(std::sin(n * std::numbers::pi * duty)) / (n * std::sin(std::numbers::pi * duty));
    EXPECT_NEAR(decibels(stretch.amplitudeAt(n * beep_hz) / fundamental), decibels(expected), n % 2 == 0 ? 0.5 : 0.05)
        << "harmonic " << n;
  }

  // Every bin of the band more than 8 bins (21.5 Hz) from a harmonic (or
  // from 0 Hz, the wave's mean) is below -80 dB: no partial between them.
  const std::vector<double> bins = stretch.binAmplitudes();
  const double bin_hz = static_cast<double>(kAudioSampleRate) / kLength;
  double loudest_between = 0;
  double loudest_hz = 0;
  for (std::size_t k = 0; k < bins.size(); ++k) {
    const double hz = static_cast<double>(k) * bin_hz;
    const double harmonic = std::round(hz / beep_hz) * beep_hz;
    if (std::abs(hz - harmonic) <= 8 * bin_hz) continue;
    if (bins[k] > loudest_between) {
      loudest_between = bins[k];
      loudest_hz = hz;
    }
  }
  EXPECT_LT(decibels(loudest_between / fundamental), -80) << "at " << loudest_hz << " Hz";
}

TEST(PcSpeaker, WhatHoldsTheToneBackAndWhatPort61hReads) {
  struct Case {
    const char* what;
    std::uint8_t control;
    std::uint8_t port_b;
    bool tone;
  };
  const Case cases[] = {
      {"mode 3, gate and data", kPitChannel2SquareWave, 0x03, true},
      {"mode 7 is mode 3", 0xBE, 0x03, true},
      {"gate low: output held high", kPitChannel2SquareWave, 0x02, false},
      {"data off: speaker rests", kPitChannel2SquareWave, 0x01, false},
      {"mode 0: no square wave", 0xB0, 0x03, false},
  };
  for (const Case& c : cases) {
    PcSpeaker speaker(true);
    speaker.writePitControl(kStart, c.control);
    speaker.writeChannel2(kStart, 100);
    speaker.writeChannel2(kStart, 0);
    speaker.writePortB(kStart, c.port_b);
    const std::vector<std::int16_t> samples = mixed(speaker, 4410);
    EXPECT_EQ(risingEdges(samples).size() > 10, c.tone) << c.what;
    // Bits 0-3 read back; bit 5 is the output, high unless the wave is in
    // its low half.
    EXPECT_EQ(speaker.readPortB(kStart) & 0x0F, c.port_b) << c.what;
  }

  // Count 100: high for 50 input clocks from the clock after the gate's rise, then low for 50.
  PcSpeaker speaker(false);
  startTone(speaker, 100);
  const auto at_clock = [](std::int64_t clocks) {
    return EmulatedTime{kStart.ns + timeOfCount(clocks, kPitClockHz, kNsPerSecond)};
  };
  EXPECT_EQ(speaker.readPortB(at_clock(10)), kPortBTimer2Output | 0x03);
  EXPECT_EQ(speaker.readPortB(at_clock(60)), 0x03);
  EXPECT_EQ(speaker.readPortB(at_clock(110)), kPortBTimer2Output | 0x03);
  // A control word for channel 0 leaves channel 2 alone; one for channel 2 stops it.
  speaker.writePitControl(at_clock(140), 0x36);
  EXPECT_EQ(speaker.readPortB(at_clock(160)), 0x03);
  speaker.writePitControl(at_clock(170), kPitChannel2SquareWave);
  EXPECT_EQ(speaker.readPortB(at_clock(175)), kPortBTimer2Output | 0x03);
}

TEST(PcSpeaker, ToneMixesWithTheFmSoundAndSaturates) {
  PcSpeaker speaker(true);
  startTone(speaker, kBeepCount);
  std::vector<std::int16_t> samples(4410, 30'000);
  speaker.mixInto(0, samples);
  int top = 0, lowered = 0;
  for (std::int16_t s : samples) {
    top += s == 32767 ? 1 : 0;
    lowered += std::abs(s - (30'000 - kSpeakerAmplitude)) < kSpeakerAmplitude / 8 ? 1 : 0;
  }
  EXPECT_GT(top, 1500);
  EXPECT_GT(lowered, 1500);
}

// Mixed a frame at a time or at once, the sound is the same sample for
// sample: the steps under way at a call's end go on in the next.
TEST(PcSpeaker, CallsGoOnWhereTheLastOneEnded) {
  const auto play = [](PcSpeaker& speaker) {
    startTone(speaker, kBeepCount);
    speaker.writePortB(EmulatedTime{kStart.ns + kNsPerSecond / 20}, 0);
  };
  PcSpeaker whole(true);
  play(whole);
  const std::vector<std::int16_t> at_once = mixed(whole, 4410);
  PcSpeaker pieces(true);
  play(pieces);
  std::vector<std::int16_t> in_pieces(4410);
  for (std::size_t first = 0; first < in_pieces.size(); first += 629) {
    const std::size_t count = std::min<std::size_t>(629, in_pieces.size() - first);
    pieces.mixInto(static_cast<std::int64_t>(first), std::span(in_pieces).subspan(first, count));
  }
  EXPECT_EQ(in_pieces, at_once);
  EXPECT_GT(risingEdges(at_once).size(), 40u);
}

// A stretch passed over unheard (a place reached again) leaves the sound
// after it as an unbroken run's from the 64th sample on: in the middle of
// a tone, after its end, and for a wave above the band, heard as its mean.
TEST(PcSpeaker, SoundPassedOverGoesOnAsAnUnbrokenRunsFromItsFilterLengthOn) {
  struct Case {
    const char* what;
    std::uint16_t count;
    std::int64_t passed_over;  // samples
  };
  const Case cases[] = {
      {"mid-tone", kBeepCount, 1500},
      {"just after a step", kBeepCount, 2117},
      {"after the tone", kBeepCount, 3500},
      {"above the band", 3, 1500},
  };
  for (const Case& c : cases) {
    const auto play = [&c](PcSpeaker& speaker) {
      startTone(speaker, c.count);
      speaker.writePortB(EmulatedTime{kStart.ns + kNsPerSecond / 15}, 0);
    };
    PcSpeaker unbroken(true);
    play(unbroken);
    const std::vector<std::int16_t> heard = mixed(unbroken, 4410);
    PcSpeaker passed(true);
    play(passed);
    passed.passOverTo(c.passed_over);
    std::vector<std::int16_t> after(heard.size() - static_cast<std::size_t>(c.passed_over));
    passed.mixInto(c.passed_over, after);
    const auto from = static_cast<std::size_t>(2 * kSpeakerDelaySamples - 1);
    EXPECT_TRUE(std::equal(after.begin() + static_cast<std::ptrdiff_t>(from), after.end(),
                           heard.begin() + c.passed_over + static_cast<std::ptrdiff_t>(from)))
        << c.what;
  }
}

// A wave whose fundamental lies above half the sample rate is heard as its
// mean: silence for a count of 2 (one clock high, one low), a third of the
// amplitude for 3 (two high, one low), settled once its onset has passed.
TEST(PcSpeaker, AWaveAboveTheBandIsHeardAsItsMean) {
  for (const auto& [count, mean] : {std::pair{2, 0}, std::pair{3, kSpeakerAmplitude / 3}}) {
    PcSpeaker speaker(true);
    startTone(speaker, static_cast<std::uint16_t>(count));
    const std::vector<std::int16_t> samples = mixed(speaker, 4410);
    for (std::size_t i = 200; i < samples.size(); ++i) ASSERT_NEAR(samples[i], mean, 1) << "count " << count;
  }
}

}  // namespace
}  // namespace pc
