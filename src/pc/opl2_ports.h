// The AdLib card's two ports, in front of an OPL2 (YM3812):
//
//   388h  write  register index;  read: status (timer flags; 0 here, as no
//                timer of the chip is ever started)
//   389h  write  data for the selected register
//
// The card holds the chip's 256 register bytes. Every data write is logged
// with its emulated time, and, when sound is on, the FM emulator is brought
// up to that time before the write so the change lands on its sample.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "pc/emulated_time.h"
#include "pc/opl2_emulator.h"

namespace pc {

struct Opl2Write {
  EmulatedTime time;
  std::uint8_t reg;
  std::uint8_t value;
  friend bool operator==(const Opl2Write&, const Opl2Write&) = default;
};

class Opl2Ports {
 public:
  // emulator may be null: registers and the log still work, no samples.
  explicit Opl2Ports(std::unique_ptr<Opl2Emulator> emulator);

  void writeIndex(std::uint8_t index) { index_ = index; }
  void writeData(EmulatedTime now, std::uint8_t value);
  std::uint8_t readStatus() const { return 0; }

  const std::array<std::uint8_t, 256>& registers() const { return registers_; }
  const std::vector<Opl2Write>& log() const { return log_; }
  void setLogging(bool on) { logging_ = on; }

  // Renders the sound up to time `until` and appends every sample rendered
  // since the last call to `out`.
  void takeSamples(EmulatedTime until, std::vector<std::int16_t>& out);
  bool hasSound() const { return emulator_ != nullptr; }

 private:
  std::unique_ptr<Opl2Emulator> emulator_;
  std::array<std::uint8_t, 256> registers_{};
  std::uint8_t index_ = 0;
  std::vector<Opl2Write> log_;
  bool logging_ = false;
  // Renders from the last rendered sample up to time `until` into rendered_.
  void catchUp(EmulatedTime until);

  std::int64_t samples_rendered_ = 0;
  std::vector<std::int16_t> rendered_;  // rendered, not yet taken
};

}  // namespace pc
