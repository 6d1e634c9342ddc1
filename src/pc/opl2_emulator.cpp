#include "pc/opl2_emulator.h"

#include <adplug/nemuopl.h>

#include <algorithm>
#include <array>

namespace pc {

namespace {

// The FM sound comes from Nuked OPL3 as packaged in AdPlug (CNemuopl): a
// YMF262 emulated gate by gate, which plays OPL2 register writes as the chip
// does in its OPL2-compatible mode (both output channels carry every
// voice). AdPlug's other emulators were measured against it, rendering the
// same register stream (the tune, 60 s, through the player's core at
// 44100 Hz) on one core of an AMD EPYC host; "match" is the correlation of
// the power spectra of 4096-sample windows up to 8 kHz with Nuked's:
//
//   emulator                        cost per second of sound   match
//   Nuked OPL3     (CNemuopl)       21.5 ms (46x real time)    1 (reference)
//   DOSBox/Woody   (CWemuopl)        5.8 ms (171x)             0.988
//   Ken Silverman  (CKemuopl)        7.5 ms (133x)             0.968
//   MAME YM3812    (CEmuopl)         2.1 ms (480x)             0.932
//   Tatsuyuki      (CTemuopl)        2.3 ms (433x)             0.932
//
// Nuked is the accurate one and costs about 2% of a core while the viewer
// plays in real time, so it is the one used. It renders interleaved stereo
// only; the two channels are averaged into the machine's mono stream.
class NukedOpl2 final : public Opl2Emulator {
 public:
  NukedOpl2() : chip_(static_cast<int>(kAudioSampleRate)) { chip_.init(); }
  void reset() override { chip_.init(); }
  void write(std::uint8_t reg, std::uint8_t value) override { chip_.write(reg, value); }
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

}  // namespace

std::unique_ptr<Opl2Emulator> makeOpl2Emulator() { return std::make_unique<NukedOpl2>(); }

}  // namespace pc
