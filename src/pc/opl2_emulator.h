// The FM sound of the AdLib card: an emulator of the Yamaha YM3812 (OPL2)
// that turns register writes into samples. The machine feeds it every write
// in emulated-time order and asks it for the samples between writes, so each
// register change lands on its own sample.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "pc/front_end.h"

namespace pc {

// Renders at kAudioSampleRate, the rate the front ends take (front_end.h).
class Opl2Emulator {
 public:
  virtual ~Opl2Emulator() = default;
  virtual void reset() = 0;
  virtual void write(std::uint8_t reg, std::uint8_t value) = 0;
  // Renders the next out.size() mono samples.
  virtual void render(std::span<std::int16_t> out) = 0;
  // The samples after which the emulator's free-running state (its
  // counters, a resampler's phase) stands again where reset left it, so
  // that rendering (n modulo this) samples after a reset brings those
  // counters to where n samples since a reset have them; 1 when they are
  // not followed.
  virtual std::int64_t cycleSamples() const = 0;
};

// AdPlug's emulators of the chip that may make the machine's sound (costs
// and accuracy in opl2_emulator.cpp). Nuked is the accurate one, checked
// against AdPlug's player, and the default.
enum class FmEmulator { nuked, woody, mame };

std::unique_ptr<Opl2Emulator> makeOpl2Emulator(FmEmulator which = FmEmulator::nuked);

}  // namespace pc
