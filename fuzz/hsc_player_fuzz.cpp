// The module player's core on arbitrary module bytes: a module it accepts is
// played for a few hundred ticks, faded out and stopped, with every register
// write going to a plain register file. What it refuses it must refuse
// before touching the chip.
#include <array>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "music/hsc_player.h"

namespace {

struct Chip {
  std::array<std::uint8_t, 256> registers{};
  int resets = 0;
  int writes = 0;
};

void resetChip(void* context) {
  Chip& chip = *static_cast<Chip*>(context);
  chip.registers.fill(0);
  ++chip.resets;
}
void writeChip(void* context, std::uint8_t reg, std::uint8_t value) {
  Chip& chip = *static_cast<Chip*>(context);
  chip.registers[reg] = value;
  ++chip.writes;
}

constexpr int kTicksPlayed = 400;
constexpr int kTicksBeforeFade = 300;

void check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> module(data, size);
  Chip chip;
  const music::ChipWriter writer{&chip, resetChip, writeChip};
  music::HscPlayerState player;
  const bool started = music::startHsc(player, module, writer);
  check(started == music::moduleProblem(module).empty());
  if (!started) {
    check(chip.resets == 0 && chip.writes == 0 && player.playState == music::PlayState::stopped);
    return 0;
  }
  for (int tick = 0; tick < kTicksPlayed; ++tick) {
    if (tick == kTicksBeforeFade) music::fadeOutHsc(player);
    music::tickHsc(player, writer);
    check(player.row < music::kRowsPerPattern);
    check(player.orderPosition <= music::kLastOrderPosition);
  }
  check(player.playState == music::PlayState::faded);
  music::stopHsc(player, writer);
  check(player.playState == music::PlayState::stopped);
  return 0;
}
