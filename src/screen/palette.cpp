/*
 * Drives the colour registers through the machine's ports: an index write, then red, green and
 * blue through the data port. Palette levels are computed from a saved copy, so savePalette must
 * come before setPaletteLevel. Only the text fades wait on the retrace.
 */
#include "screen/palette.h"

namespace screen {

namespace {

std::uint8_t scaled(pc::Dac6 component, std::uint8_t level) {
  // A component of 40 at level 31 gives 1240 / 63 = 19; level 63 gives the component back
  // unchanged.
  return static_cast<std::uint8_t>(level * component.value / 63);
}

// One step of a text fade: red and green go into the DAC's latch at once,
// blue only inside the next vertical retrace, so the colour changes while
// nothing is displayed. A retrace already running is let run out first.
void fadeTextStep(pc::Machine& machine, std::uint8_t value) {
  machine.out(pc::kPortDacWriteIndex, kTextColour);
  machine.out(pc::kPortDacData, value);
  machine.out(pc::kPortDacData, value);
  // Without this wait, a step begun during a retrace would pass the next wait at once, and several
  // steps could share one retrace.
  machine.waitInputStatus(pc::kStatusVerticalRetrace, 0);
  machine.waitInputStatus(pc::kStatusVerticalRetrace, pc::kStatusVerticalRetrace);
  machine.out(pc::kPortDacData, value);
}

}  // namespace

pc::DacColour getDacColour(pc::Machine& machine, std::uint8_t index) {
  machine.out(pc::kPortDacReadIndex, index);
  pc::DacColour colour;
  colour.red = pc::Dac6(machine.in(pc::kPortDacData));
  colour.green = pc::Dac6(machine.in(pc::kPortDacData));
  colour.blue = pc::Dac6(machine.in(pc::kPortDacData));
  return colour;
}

void setDacColour(pc::Machine& machine, std::uint8_t index, std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
  machine.out(pc::kPortDacWriteIndex, index);
  machine.out(pc::kPortDacData, red);
  machine.out(pc::kPortDacData, green);
  machine.out(pc::kPortDacData, blue);
}

void savePalette(pc::Machine& machine, Palette& savedPalette) {
  for (int index = 0; index < kPaletteSize; ++index) {
    savedPalette[static_cast<std::size_t>(index)] = getDacColour(machine, static_cast<std::uint8_t>(index));
  }
}

void setPaletteLevel(pc::Machine& machine, const Palette& savedPalette, std::uint8_t level) {
  for (int index = 0; index < kPaletteSize; ++index) {
    const pc::DacColour& saved = savedPalette[static_cast<std::size_t>(index)];
    // Scaling the saved colours, not the current registers, keeps truncation from building up over
    // successive levels.
    setDacColour(machine, static_cast<std::uint8_t>(index), scaled(saved.red, level), scaled(saved.green, level),
                 scaled(saved.blue, level));
  }
}

void fadeTextIn(pc::Machine& machine) {
  for (int value = 0; value <= 62; value += 2) fadeTextStep(machine, static_cast<std::uint8_t>(value));
}

void fadeTextOut(pc::Machine& machine) {
  // An int counter lets the step from 1 to -1 end the loop; an unsigned byte would wrap to 255.
  for (int value = 63; value >= 1; value -= 2) fadeTextStep(machine, static_cast<std::uint8_t>(value));
}

void setRasterColour(pc::Machine& machine, std::uint8_t rasterChannel, std::uint8_t intensity) {
  machine.out(pc::kPortDacWriteIndex, kRasterRegister);
  // A channel that matches none of the three writes 0 to every component, giving black.
  machine.out(pc::kPortDacData, rasterChannel == kRasterRed ? intensity : 0);
  machine.out(pc::kPortDacData, rasterChannel == kRasterGreen ? intensity : 0);
  machine.out(pc::kPortDacData, rasterChannel == kRasterBlue ? intensity : 0);
}

}  // namespace screen
