#include "hsc_oracle.h"

#include <adplug/fprovide.h>
#include <adplug/hsc.h>
#include <adplug/opl.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <string>

namespace tune_test {
namespace {

class RecordingOpl : public Copl {
 public:
  void write(int reg, int val) override { writes.push_back({reg, val}); }
  void init() override {}
  std::vector<RegisterWrite> writes;
};

}  // namespace

std::vector<OracleTick> playWithReference(const tune::ModuleBytes& module, int tickCount,
                                          std::vector<RegisterWrite>* writesAtLoad) {
  // The reference loads only from a file whose name ends in ".hsc"; one file
  // per process, as CTest runs the cases side by side, removed once loaded.
  const std::string path = testing::TempDir() + "zuv_tune_test_" + std::to_string(getpid()) + ".hsc";
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(module.data()), static_cast<std::streamsize>(module.size()));
  }
  RecordingOpl opl;
  ChscPlayer player(&opl);
  const bool loaded = player.load(path, CProvider_Filesystem());
  std::remove(path.c_str());
  if (!loaded) throw std::runtime_error("AdPlug's HSC player refused the module");
  if (writesAtLoad != nullptr) *writesAtLoad = opl.writes;
  std::vector<OracleTick> ticks;
  for (int t = 0; t < tickCount; ++t) {
    opl.writes.clear();
    player.update();
    ticks.push_back({player.getorder(), opl.writes});
  }
  return ticks;
}

}  // namespace tune_test
