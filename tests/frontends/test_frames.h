// Frames built directly, as the machine would hand them to a front end.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "pc/front_end.h"

namespace frontends::testing {

inline pc::Frame blankFrame() {
  pc::Frame frame;
  frame.dac_at_start = pc::defaultVgaPalette();
  for (std::size_t i = 0; i < frame.text.size(); i += 2) {
    frame.text[i] = 0x20;
    frame.text[i + 1] = 0x07;
  }
  frame.cursor.start_line = 0x20;  // hidden
  return frame;
}

inline void putText(pc::Frame& frame, int row, int column, std::string_view bytes, std::uint8_t attribute) {
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const std::size_t cell = static_cast<std::size_t>(row * pc::kTextColumns + column) + i;
    frame.text[cell * 2] = static_cast<std::uint8_t>(bytes[i]);
    frame.text[cell * 2 + 1] = attribute;
  }
}

inline std::uint32_t rgbOf(const pc::DacColour& c) {
  return static_cast<std::uint32_t>(c.red.to8Bit()) << 16 | static_cast<std::uint32_t>(c.green.to8Bit()) << 8 |
         c.blue.to8Bit();
}

inline pc::DacColour dacColour(int red, int green, int blue) {
  return {pc::Dac6(static_cast<std::uint8_t>(red)), pc::Dac6(static_cast<std::uint8_t>(green)),
          pc::Dac6(static_cast<std::uint8_t>(blue))};
}

// The colour a cell's attribute colour shows through the given registers.
inline std::uint32_t attributeRgb(const pc::DacRegisters& registers, int attribute_colour) {
  return rgbOf(registers[pc::kAttributeColourRegister[static_cast<std::size_t>(attribute_colour)]]);
}

// Host input that keeps what a front end hands in at a sync point.
class RecordingInput final : public pc::HostInput {
 public:
  void pressKey(pc::Keystroke key) override { keys.push_back(key); }
  void pressBreak() override { ++breaks; }
  void requestClose() override { ++closes; }
  std::vector<pc::Keystroke> keys;
  int breaks = 0;
  int closes = 0;
};

}  // namespace frontends::testing
