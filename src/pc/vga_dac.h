// The VGA DAC: 256 colour registers of 6-bit red, green and blue.
//
//   3C7h  write  read index: the register that 3C9h reads next
//   3C8h  write  write index: the register that 3C9h writes next
//   3C9h  r/w    data: three accesses carry red, green, blue of the selected
//                register; after the third the index moves on to the next
//                register (wrapping 255 -> 0)
//
// A write takes effect when the third (blue) component arrives: the first two
// are held in a latch until then. Only the low 6 bits of a written value are
// kept.
//
// Simpler than the hardware: the read and write sequences are separate here,
// each with its own index and its own red-green-blue counter, and writing an
// index restarts only its own sequence. A real DAC has one address register
// and one component counter shared by both (3C7h and 3C8h set the address
// and whether 3C9h reads or writes), so a read slipped into a write sequence
// disturbs it, in ways that differ between DAC chips; reading 3C7h gives
// that mode, which is not modelled (the port reads FFh). The viewer never
// notices: every access it makes writes an index first and then makes whole
// sequences of one kind.
#pragma once

#include <array>
#include <cstdint>

namespace pc {

inline constexpr std::uint16_t kPortDacReadIndex = 0x3C7;
inline constexpr std::uint16_t kPortDacWriteIndex = 0x3C8;
inline constexpr std::uint16_t kPortDacData = 0x3C9;

// A 6-bit colour component, 0..63. Its own type so that an 8-bit value
// cannot slip in where the DAC holds 6 bits.
struct Dac6 {
  std::uint8_t value = 0;
  constexpr Dac6() = default;
  constexpr explicit Dac6(std::uint8_t v) : value(static_cast<std::uint8_t>(v & 0x3F)) {}
  friend constexpr bool operator==(Dac6, Dac6) = default;
  // 6-bit to 8-bit as the DAC's output levels: round(v * 255 / 63).
  constexpr std::uint8_t to8Bit() const { return static_cast<std::uint8_t>((value * 255 + 31) / 63); }
};

struct DacColour {
  Dac6 red, green, blue;
  friend constexpr bool operator==(const DacColour&, const DacColour&) = default;
};

using DacRegisters = std::array<DacColour, 256>;

// In text mode the attribute colours 0..15 reach the DAC through the
// attribute controller's palette registers, which the BIOS sets to these
// colour registers (the EGA-compatible default).
inline constexpr std::array<std::uint8_t, 16> kAttributeColourRegister = {0,  1,  2,  3,  4,  5,  20, 7,
                                                                          56, 57, 58, 59, 60, 61, 62, 63};

// The palette that mode set loads: the 64 colours of the EGA palette in
// registers 0..63 (each component 0, 21, 42 or 63 from the rgbRGB bits), and
// in 64..255 the 16-step grey ramp of the VGA BIOS's 256-colour table,
// repeated twelve times.
DacRegisters defaultVgaPalette();

class VgaDac {
 public:
  VgaDac() : registers_(defaultVgaPalette()) {}

  void writeReadIndex(std::uint8_t index);   // port 3C7h
  void writeWriteIndex(std::uint8_t index);  // port 3C8h
  std::uint8_t readData();                   // port 3C9h read
  // Port 3C9h write. Returns true when this access completed a register.
  bool writeData(std::uint8_t value);

  // The register the last completed write went to.
  std::uint8_t lastWrittenIndex() const { return last_written_; }
  const DacRegisters& registers() const { return registers_; }
  void loadDefaultPalette();

 private:
  DacRegisters registers_;
  std::uint8_t read_index_ = 0;
  std::uint8_t write_index_ = 0;
  int read_component_ = 0;
  int write_component_ = 0;
  std::array<std::uint8_t, 3> write_latch_{};
  std::uint8_t last_written_ = 0;
};

}  // namespace pc
