// Settings of the machine read from the environment (the viewer itself reads
// no command-line arguments). Unset or empty, each takes its default; a
// value it does not know is an error, with `error` saying which values it
// takes.
//
//   ZUV_SPEED=pc486   the speed model of a 486-class PC (the default)
//   ZUV_SPEED=host    work costs no emulated time
//   ZUV_OPL=nuked     the FM sound from Nuked OPL3 (the default: accurate)
//   ZUV_OPL=woody     from DOSBox's (Woody's) OPL emulator: cheaper, close
//   ZUV_OPL=mame      from MAME's YM3812: cheapest, rougher
//   ZUV_WATCH=1       zuv watches its article file and, when it changes,
//                     runs the reading so far again on the new text
//   ZUV_RECORD=FILE   zuv writes the reading to FILE as a capture script
#pragma once

#include <optional>
#include <string>

#include "pc/opl2_emulator.h"
#include "pc/speed_model.h"

namespace tools {

std::optional<pc::SpeedModel> speedModelSetting(std::string* error);
std::optional<pc::FmEmulator> fmEmulatorSetting(std::string* error);
std::optional<bool> watchSetting(std::string* error);
// The file named by ZUV_RECORD, empty when it is not set.
std::string recordSetting();

}  // namespace tools
