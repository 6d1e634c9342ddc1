// The register traces of zuv-music: a module started as the player starts
// it and run tick by tick on the playing core alone, written out as text.
//
//   regs:   one line per tick T (0 = right after the start):
//           "T <512 hex digits>", the 256 register bytes, register 00h first
//   writes: one line per register write, in order: "T rr vv"; a chip reset
//           is "T init"; T = 0 for the writes of the start
//
// All hex is lower case. The tests build the same lines from AdPlug's HSC
// player with the formatters below, so the two can be compared line by line.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace tools::zuv_music {

std::string registerLine(int tick, const std::array<std::uint8_t, 256>& registers);
std::string writeLine(int tick, int reg, int value);
std::string resetLine(int tick);

// Each line, without its line end, as it is made: a trace of any length
// takes the memory of one line.
using LineSink = std::function<void(const std::string& line)>;
void traceRegisters(std::span<const std::uint8_t> module, int ticks, const LineSink& line);
void traceWrites(std::span<const std::uint8_t> module, int ticks, const LineSink& line);

// All the lines at once. Both give no lines for bytes that are not a module.
std::vector<std::string> traceRegisters(std::span<const std::uint8_t> module, int ticks);
std::vector<std::string> traceWrites(std::span<const std::uint8_t> module, int ticks);

}  // namespace tools::zuv_music
