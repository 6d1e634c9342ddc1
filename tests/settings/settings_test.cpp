// The machine's settings as the tools read them from the environment: each
// value, the default when unset or empty, and the message for a wrong one.
// CTest runs each case in a process of its own, so a case may set variables.
#include "tools/settings.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

TEST(SettingsTest, ZuvOplNamesTheFmEmulatorWithNukedTheDefault) {
  struct Case {
    const char* value;  // nullptr: unset
    std::optional<pc::FmEmulator> emulator;
  };
  const Case cases[] = {
      {nullptr, pc::FmEmulator::nuked}, {"", pc::FmEmulator::nuked},    {"nuked", pc::FmEmulator::nuked},
      {"woody", pc::FmEmulator::woody}, {"mame", pc::FmEmulator::mame}, {"Nuked", std::nullopt},
      {"opl3", std::nullopt},
  };
  for (const Case& c : cases) {
    if (c.value == nullptr) {
      unsetenv("ZUV_OPL");
    } else {
      setenv("ZUV_OPL", c.value, 1);
    }
    std::string error;
    EXPECT_EQ(tools::fmEmulatorSetting(&error), c.emulator) << (c.value ? c.value : "unset");
    if (!c.emulator) {
      EXPECT_EQ(error, "ZUV_OPL must be nuked, woody or mame, not '" + std::string(c.value) + "'");
    }
  }
}

TEST(SettingsTest, ZuvSpeedNamesTheSpeedModel) {
  unsetenv("ZUV_SPEED");
  std::string error;
  EXPECT_EQ(tools::speedModelSetting(&error)->dos_call_ns, pc::kPc486Speed.dos_call_ns);
  setenv("ZUV_SPEED", "host", 1);
  EXPECT_EQ(tools::speedModelSetting(&error)->dos_call_ns, pc::kHostSpeed.dos_call_ns);
  setenv("ZUV_SPEED", "fast", 1);
  EXPECT_FALSE(tools::speedModelSetting(&error));
  EXPECT_EQ(error, "ZUV_SPEED must be pc486 or host, not 'fast'");
}

}  // namespace
