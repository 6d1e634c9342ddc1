// The PC speaker: channel 2 of the timer and port 61h, and the square wave
// they make in the samples.
#include "pc/pc_speaker.h"

#include <gtest/gtest.h>

#include <vector>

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

// The samples at which the wave goes from its low to its high half.
std::vector<std::size_t> risingEdges(const std::vector<std::int16_t>& samples) {
  std::vector<std::size_t> edges;
  for (std::size_t i = 1; i < samples.size(); ++i) {
    if (samples[i - 1] < 0 && samples[i] >= 0) edges.push_back(i);
  }
  return edges;
}

TEST(PcSpeaker, TheBeepsCountMakesA896HzSquareWaveWhileBothBitsAreSet) {
  PcSpeaker speaker(true);
  startTone(speaker, kBeepCount);
  const EmulatedTime stop{kStart.ns + kNsPerSecond / 2};
  speaker.writePortB(stop, 0);
  const std::vector<std::int16_t> samples = mixed(speaker, kAudioSampleRate);

  const std::vector<std::size_t> edges = risingEdges(samples);
  ASSERT_GT(edges.size(), 400u);
  // 447 whole periods between the first and last rising edge, each 1331
  // input clocks: 49.19 samples. Area sampling keeps the mean period exact.
  const double period = static_cast<double>(edges.back() - edges.front()) / static_cast<double>(edges.size() - 1);
  EXPECT_NEAR(period, 1331.0 * kAudioSampleRate / kPitClockHz, 0.01);
  int full_high = 0, full_low = 0;
  for (std::size_t i = 100; i < 20'000; ++i) {
    full_high += samples[i] == kSpeakerAmplitude ? 1 : 0;
    full_low += samples[i] == -kSpeakerAmplitude ? 1 : 0;
    ASSERT_LE(std::abs(samples[i]), kSpeakerAmplitude);
  }
  EXPECT_NEAR(full_high, full_low, 200);  // a square wave: halves of 666 and 665 clocks
  EXPECT_GT(full_high, 9'000);
  // Silent before the tone and once bit 1 is cleared.
  const auto first_loud = static_cast<std::size_t>(countAtTime(kStart.ns, kAudioSampleRate, kNsPerSecond));
  for (std::size_t i = 0; i < first_loud; ++i) ASSERT_EQ(samples[i], 0) << i;
  const auto last_loud = static_cast<std::size_t>(countAtTime(stop.ns, kAudioSampleRate, kNsPerSecond));
  for (std::size_t i = last_loud + 1; i < samples.size(); ++i) ASSERT_EQ(samples[i], 0) << i;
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
    lowered += s == 30'000 - kSpeakerAmplitude ? 1 : 0;
  }
  EXPECT_GT(top, 1500);
  EXPECT_GT(lowered, 1500);
  // A later call goes on where this one ended.
  std::vector<std::int16_t> more(4410);
  speaker.mixInto(4410, more);
  EXPECT_GT(risingEdges(more).size(), 80u);
}

}  // namespace
}  // namespace pc
