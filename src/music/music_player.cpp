/*
 * Connects the HSC core to the machine: register writes go out through the AdLib's index and data
 * ports, and the user timer tick drives the tune. startModule installs a hook that runs tickHsc;
 * stopMusic takes it out and silences the chip. Both return at once until playerStartUp has set
 * the machine. The status record is built afresh from the core's state on request.
 */
#include "music/music_player.h"

namespace music {

namespace {

void resetThroughPorts(void* context) {
  pc::Machine& machine = *static_cast<pc::Machine*>(context);
  // An int counter, since a std::uint8_t would wrap from 255 to 0 and never end the loop.
  for (int reg = 0; reg < 256; ++reg) {
    machine.out(pc::kPortAdlibIndex, static_cast<std::uint8_t>(reg));
    machine.out(pc::kPortAdlibData, 0);
  }
}

void writeThroughPorts(void* context, std::uint8_t reg, std::uint8_t value) {
  pc::Machine& machine = *static_cast<pc::Machine*>(context);
  machine.out(pc::kPortAdlibIndex, reg);
  machine.out(pc::kPortAdlibData, value);
}

ChipWriter adlibOf(pc::Machine& machine) { return {&machine, resetThroughPorts, writeThroughPorts}; }

// Low byte first: 0x1234 at 10 puts 0x34 in byte 10 and 0x12 in byte 11.
void put16(PlayerStatus& status, int at, std::uint16_t value) {
  status[static_cast<std::size_t>(at)] = static_cast<std::uint8_t>(value & 0xFF);
  status[static_cast<std::size_t>(at + 1)] = static_cast<std::uint8_t>(value >> 8);
}

}  // namespace

void playerStartUp(MusicPlayer& player, pc::Machine& machine, std::span<const std::string> args,
                   const ConsoleWriter& writeText) {
  player = MusicPlayer{};
  player.machine = &machine;
  if (!args.empty() && args.back() == "/#") {
    std::string line = "- ";
    line += kPlayerVersion;
    line += "\r\n";
    writeText(line);
  }
}

void startModule(MusicPlayer& player, std::span<const std::uint8_t> module) {
  if (player.machine == nullptr) return;
  // Gives back an earlier hook first, so that previousHook below never saves this player's own.
  stopMusic(player);
  ++player.statusChanges;
  if (!startHsc(player.core, module, adlibOf(*player.machine))) return;
  // The hook keeps this address, so the player must stay in place until stopMusic.
  MusicPlayer* self = &player;
  player.previousHook = player.machine->userTickHook();
  player.machine->setUserTickHook([self] {
    tickHsc(self->core, adlibOf(*self->machine));
    ++self->statusChanges;
  });
  player.hooked = true;
}

void playLoadedModule(MusicPlayer&) {}

PlayerStatus playerStatusOf(const HscPlayerState& core) {
  PlayerStatus status{};
  status[0] = static_cast<std::uint8_t>(core.playState);
  status[1] = core.playedPosition;
  status[2] = core.playedPattern;
  status[3] = core.playedRow;
  status[4] = core.speed;
  status[5] = core.ticksToRow;
  status[6] = core.fadeOutStep;
  status[7] = core.fadeIn;
  status[8] = core.sixVoice ? 1 : 0;
  status[9] = core.rhythm;
  put16(status, 10, core.ticksPlayed);
  put16(status, 12, core.rowsPlayed);
  put16(status, 14, core.loopsPlayed);
  std::uint8_t started = 0;
  for (std::size_t c = 0; c < kChannelCount; ++c) {
    status[16 + c] = core.channels[c].instrument;
    status[kChannelTriggersOffset + c] = core.triggers[c];
    // Counts channels, not trigger values: three struck give 3 here, though their triggers sum to
    // 765.
    if (core.triggers[c] != 0) ++started;
  }
  status[25] = static_cast<std::uint8_t>(core.patternCount);
  status[26] = started;
  for (std::size_t c = 0; c < 4; ++c) status[36 + c] = core.lastNote[c];
  return status;
}

PlayerStatus getPlayerStatus(const MusicPlayer& player) { return playerStatusOf(player.core); }

void fadeOutMusic(MusicPlayer& player) {
  fadeOutHsc(player.core);
  ++player.statusChanges;
}

void stopMusic(MusicPlayer& player) {
  if (player.machine == nullptr) return;
  // Without this test a second stop would replace the current handler with the emptied
  // previousHook.
  if (player.hooked) {
    player.machine->setUserTickHook(std::move(player.previousHook));
    player.previousHook = nullptr;
    player.hooked = false;
  }
  stopHsc(player.core, adlibOf(*player.machine));
  ++player.statusChanges;
}

void freeLoadedModule(MusicPlayer&) {}

}  // namespace music
