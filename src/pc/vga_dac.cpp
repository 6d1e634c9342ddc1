#include "pc/vga_dac.h"

namespace pc {

namespace {

Dac6 component(int v) { return Dac6(static_cast<std::uint8_t>(v)); }

}  // namespace

DacRegisters defaultVgaPalette() {
  DacRegisters palette{};
  // Registers 0..63: the EGA colours. Bits 0-2 give blue, green, red at
  // 2/3 intensity (42), bits 3-5 the same at 1/3 (21).
  for (int i = 0; i < 64; ++i) {
    auto level = [i](int high_bit, int low_bit) { return ((i >> high_bit) & 1) * 42 + ((i >> low_bit) & 1) * 21; };
    palette[static_cast<std::size_t>(i)] = {component(level(2, 5)), component(level(1, 4)), component(level(0, 3))};
  }
  // Registers 64..255: the grey ramp of the VGA BIOS's 256-colour table
  // (its registers 16..31), over and over. What they hold on a real PC after
  // a mode 3 set depends on the BIOS and on what ran before; text mode never
  // shows them (attribute colours reach only 0..63), so they are given one
  // fixed value that a read of any register is defined by.
  static constexpr std::uint8_t kGreyRamp[16] = {0, 5, 8, 11, 14, 17, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63};
  for (int i = 64; i < 256; ++i) {
    const int g = kGreyRamp[i % 16];
    palette[static_cast<std::size_t>(i)] = {component(g), component(g), component(g)};
  }
  return palette;
}

void VgaDac::writeReadIndex(std::uint8_t index) {
  read_index_ = index;
  read_component_ = 0;
}

void VgaDac::writeWriteIndex(std::uint8_t index) {
  write_index_ = index;
  write_component_ = 0;
}

std::uint8_t VgaDac::readData() {
  const DacColour& colour = registers_[read_index_];
  const Dac6 parts[3] = {colour.red, colour.green, colour.blue};
  const std::uint8_t value = parts[read_component_].value;
  if (++read_component_ == 3) {
    read_component_ = 0;
    ++read_index_;
  }
  return value;
}

bool VgaDac::writeData(std::uint8_t value) {
  write_latch_[static_cast<std::size_t>(write_component_)] = value;
  if (++write_component_ < 3) return false;
  registers_[write_index_] = {Dac6(write_latch_[0]), Dac6(write_latch_[1]), Dac6(write_latch_[2])};
  last_written_ = write_index_;
  write_component_ = 0;
  ++write_index_;
  return true;
}

void VgaDac::loadDefaultPalette() {
  registers_ = defaultVgaPalette();
  read_component_ = 0;
  write_component_ = 0;
}

}  // namespace pc
