// Settings of the machine read from the environment (the viewer itself reads
// no command-line arguments).
//
//   ZUV_SPEED=pc486   the speed model of a 486-class PC (the default)
//   ZUV_SPEED=host    work costs no emulated time
#pragma once

#include <optional>
#include <string>

#include "pc/speed_model.h"

namespace tools {

std::optional<pc::SpeedModel> speedModelSetting(std::string* error);

}  // namespace tools
