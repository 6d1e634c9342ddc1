#include "pc/opl2_emulator.h"

#include <adplug/emuopl.h>
#include <adplug/nemuopl.h>
#include <adplug/wemuopl.h>

#include <algorithm>
#include <array>

namespace pc {

namespace {

// The FM sound comes from Nuked OPL3 as packaged in AdPlug (CNemuopl): a
// YMF262 emulated gate by gate, which plays OPL2 register writes as the chip
// does in its OPL2-compatible mode (both output channels carry every
// voice). ZUV_OPL may pick two of AdPlug's cheaper emulators instead.
// Measured by bench/fm_emulators.cpp (zuv-bench-fm: the tune, 60 s
// of emulated time through the player on the machine, 44100 Hz) on one core
// of an AMD EPYC host; "match" is the mean correlation of the power spectra
// of 4096-sample windows up to 8 kHz with Nuked's:
//
//   emulator                        cost per second of sound   match
//   Nuked OPL3     (CNemuopl)       13.5 ms                    1 (reference)
//   DOSBox/Woody   (CWemuopl)        4.0 ms                    0.971
//   MAME YM3812    (CEmuopl)         1.1 ms                    0.770
//
// AdPlug's other two, Ken Silverman's and Tatsuyuki Satoh's, cost more than
// Woody's or come no closer than MAME's, and are not offered.
//
// Nuked is the accurate one and costs about 1.5% of a core while the viewer
// plays in real time, so it is the default. It renders interleaved stereo
// only; the two channels are averaged into the machine's mono stream.
class NukedOpl2 final : public Opl2Emulator {
 public:
  NukedOpl2() : chip_(static_cast<int>(kAudioSampleRate)) { chip_.init(); }
  void reset() override { chip_.init(); }
  void write(std::uint8_t reg, std::uint8_t value) override { chip_.write(reg, value); }
  // The chip runs at its own 49,716 Hz, resampled with a step of
  // (44,100 << 10) / 49,716 = 908 per 1,024: 227 output samples take 256
  // of the chip's, its resampler back in phase. The envelopes and the
  // vibrato follow the chip's 16-bit sample counter, 65,536 of its samples:
  // 256 such stretches. (Tremolo's 13,440-sample cycle and the noise
  // generator's 2^23 - 1, for the drums, are not followed.)
  std::int64_t cycleSamples() const override { return 227 * 256; }
  void render(std::span<std::int16_t> out) override {
    while (!out.empty()) {
      const std::size_t frames = std::min(out.size(), kChunkFrames);
      chip_.update(stereo_.data(), static_cast<int>(frames));
      for (std::size_t i = 0; i < frames; ++i) {
        out[i] = static_cast<std::int16_t>((stereo_[2 * i] + stereo_[2 * i + 1]) / 2);
      }
      out = out.subspan(frames);
    }
  }

 private:
  static constexpr std::size_t kChunkFrames = 1024;
  CNemuopl chip_;
  std::array<short, 2 * kChunkFrames> stereo_{};
};

// Woody's (CWemuopl) and MAME's (CEmuopl) emulators render 16-bit mono
// straight into the stream. MAME's starts as two OPL2s side by side, the
// second one silent, rendering both (in stereo the right channel stays
// silent, in mono the two are averaged): it is set to a single OPL2, which
// costs a third less and gives the chip twice the level Nuked and Woody
// give it, so its samples are halved and a change of emulator leaves the
// volume as it was.
template <class Chip, int kLevelShift>
class MonoOpl2 final : public Opl2Emulator {
 public:
  MonoOpl2() : chip_(static_cast<int>(kAudioSampleRate), true, false) { reset(); }
  void reset() override {
    chip_.init();
    if constexpr (requires { chip_.settype(Copl::TYPE_OPL2); }) chip_.settype(Copl::TYPE_OPL2);
  }
  void write(std::uint8_t reg, std::uint8_t value) override { chip_.write(reg, value); }
  std::int64_t cycleSamples() const override { return 1; }
  void render(std::span<std::int16_t> out) override {
    constexpr std::size_t kChunk = 4096;
    for (std::size_t at = 0; at < out.size(); at += kChunk) {
      chip_.update(out.data() + at, static_cast<int>(std::min(kChunk, out.size() - at)));
    }
    if constexpr (kLevelShift > 0) {
      for (std::int16_t& sample : out) sample = static_cast<std::int16_t>(sample >> kLevelShift);
    }
  }

 private:
  Chip chip_;
};

}  // namespace

std::unique_ptr<Opl2Emulator> makeOpl2Emulator(FmEmulator which) {
  switch (which) {
    case FmEmulator::woody: return std::make_unique<MonoOpl2<CWemuopl, 0>>();
    case FmEmulator::mame: return std::make_unique<MonoOpl2<CEmuopl, 1>>();
    case FmEmulator::nuked: break;
  }
  return std::make_unique<NukedOpl2>();
}

}  // namespace pc
