#include "tools/settings.h"

#include <cstdlib>
#include <string_view>

#include "frontends/headless/message_text.h"

namespace tools {

std::optional<pc::SpeedModel> speedModelSetting(std::string* error) {
  const char* value = std::getenv("ZUV_SPEED");
  if (value == nullptr || *value == '\0' || std::string_view(value) == "pc486") return pc::kPc486Speed;
  if (std::string_view(value) == "host") return pc::kHostSpeed;
  *error = "ZUV_SPEED must be pc486 or host, not " + frontends::quoted(value);
  return std::nullopt;
}

}  // namespace tools
