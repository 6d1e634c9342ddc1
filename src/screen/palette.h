// The VGA colour registers (the DAC) as the viewer uses them, through the
// ports pc/vga_dac.h describes, paced by the input status register of
// pc/vga_timing.h.
//
// In 80x25 colour text mode the attribute colours 0..15 show through
// registers 0, 1, 2, 3, 4, 5, 20, 7 and 56..63 (the VGA BIOS's default
// attribute palette, pc::kAttributeColourRegister), so registers 0..63 hold every colour the screen can
// show. Colour 14, in which the viewer writes all of its text, shows through
// register 62 (TextColour); colour 0, the background of every stored picture
// cell, through register 0 (the raster bar's register).
//
// Colour effects never rewrite text memory: they act on these registers.
#pragma once

#include <array>
#include <cstdint>

#include "pc/machine.h"

namespace screen {

inline constexpr int kPaletteSize = 64;
// Registers 0..63.
using Palette = std::array<pc::DacColour, kPaletteSize>;

// The attribute colour all of the viewer's own text is written in, and
// TextColour, the register that shows it (62).
inline constexpr std::uint8_t kTextAttributeColour = 14;
inline constexpr std::uint8_t kTextColour = pc::kAttributeColourRegister[kTextAttributeColour];
static_assert(kTextColour == 62);
// The raster bar's register: attribute colour 0.
inline constexpr std::uint8_t kRasterRegister = 0;

// rasterChannel values.
inline constexpr std::uint8_t kRasterRed = 1;
inline constexpr std::uint8_t kRasterGreen = 2;
inline constexpr std::uint8_t kRasterBlue = 3;

pc::DacColour getDacColour(pc::Machine& machine, std::uint8_t index);
// The three bytes go to the data port as they are (the DAC keeps their low
// 6 bits). No waiting: the register changes at the blue write.
void setDacColour(pc::Machine& machine, std::uint8_t index, std::uint8_t red, std::uint8_t green, std::uint8_t blue);

// savedPalette := registers 0..63, each selected by its own read index write.
void savePalette(pc::Machine& machine, Palette& savedPalette);
// Registers 0..63 := savedPalette scaled by level / 63 (0..63), truncating.
// No waiting: the caller paces successive levels.
void setPaletteLevel(pc::Machine& machine, const Palette& savedPalette, std::uint8_t level);

// TextColour up a grey ramp 0, 2, .., 62, one step per vertical retrace,
// ending at (62, 62, 62).
void fadeTextIn(pc::Machine& machine);
// TextColour down a grey ramp 63, 61, .., 1, one step per vertical retrace,
// ending at (1, 1, 1).
void fadeTextOut(pc::Machine& machine);

// Register 0 := `intensity` (0..63) in rasterChannel (1 red, 2 green,
// 3 blue), the other components 0. One index write and three data writes,
// short enough to land within one horizontal blanking interval.
void setRasterColour(pc::Machine& machine, std::uint8_t rasterChannel, std::uint8_t intensity);

}  // namespace screen
