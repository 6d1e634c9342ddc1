/*
 * Plays a module into a 256-byte register image in place of a sound chip and turns what happens
 * into text. The player core calls traceReset and traceWrite through a ChipWriter; both update the
 * image and, when a sink is set, emit a line at once. The register trace leaves that sink null and
 * formats the image after the start and after each tick. The overloads returning vectors collect
 * what the streaming ones emit.
 */
#include "tools/zuv_music/music_trace.h"

#include <cstdio>

#include "music/hsc_player.h"

namespace tools::zuv_music {

namespace {

// The chip as the trace sees it: its register image and, when asked, the
// lines of every reset and write.
struct TraceChip {
  std::array<std::uint8_t, 256> registers{};
  // Not owned: the sink must outlive the run. Null keeps the callbacks silent.
  const LineSink* writes = nullptr;
  int tick = 0;
};

void traceReset(void* context) {
  auto& chip = *static_cast<TraceChip*>(context);
  chip.registers.fill(0);
  if (chip.writes) (*chip.writes)(resetLine(chip.tick));
}

void traceWrite(void* context, std::uint8_t reg, std::uint8_t value) {
  auto& chip = *static_cast<TraceChip*>(context);
  chip.registers[reg] = value;
  if (chip.writes) (*chip.writes)(writeLine(chip.tick, reg, value));
}

// Runs the module for `ticks` ticks; `after_tick` sees the chip after the
// start (tick 0) and after every tick.
template <typename AfterTick>
bool trace(std::span<const std::uint8_t> module, int ticks, TraceChip& chip, AfterTick after_tick) {
  const music::ChipWriter writer{&chip, traceReset, traceWrite};
  music::HscPlayerState player;
  if (!music::startHsc(player, module, writer)) return false;
  after_tick(chip);
  // The loop counts in chip.tick itself, so the number is already set when tickHsc's writes
  // arrive: those of the first tick are labelled 1, not 0.
  for (chip.tick = 1; chip.tick <= ticks; ++chip.tick) {
    music::tickHsc(player, writer);
    after_tick(chip);
  }
  return true;
}

}  // namespace

std::string registerLine(int tick, const std::array<std::uint8_t, 256>& registers) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string line = std::to_string(tick) + ' ';
  for (std::uint8_t byte : registers) {
    // High digit first: 3Fh becomes "3f".
    line += kHex[byte >> 4];
    line += kHex[byte & 15];
  }
  return line;
}

std::string writeLine(int tick, int reg, int value) {
  // The text takes six characters and a terminator; the masks hold each value to two digits, so it
  // fits.
  char hex[8];
  std::snprintf(hex, sizeof hex, " %02x %02x", reg & 0xFF, value & 0xFF);
  return std::to_string(tick) + hex;
}

std::string resetLine(int tick) { return std::to_string(tick) + " init"; }

void traceRegisters(std::span<const std::uint8_t> module, int ticks, const LineSink& line) {
  TraceChip chip;
  trace(module, ticks, chip, [&line](const TraceChip& c) { line(registerLine(c.tick, c.registers)); });
}

void traceWrites(std::span<const std::uint8_t> module, int ticks, const LineSink& line) {
  TraceChip chip;
  chip.writes = &line;
  trace(module, ticks, chip, [](const TraceChip&) {});
}

std::vector<std::string> traceRegisters(std::span<const std::uint8_t> module, int ticks) {
  std::vector<std::string> lines;
  traceRegisters(module, ticks, [&lines](const std::string& line) { lines.push_back(line); });
  return lines;
}

std::vector<std::string> traceWrites(std::span<const std::uint8_t> module, int ticks) {
  std::vector<std::string> lines;
  traceWrites(module, ticks, [&lines](const std::string& line) { lines.push_back(line); });
  return lines;
}

}  // namespace tools::zuv_music
