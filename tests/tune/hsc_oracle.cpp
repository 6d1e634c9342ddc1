#include "hsc_oracle.h"

#include <adplug/fprovide.h>
#include <adplug/hsc.h>
#include <adplug/opl.h>
#include <gtest/gtest.h>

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
  // The reference loads only from a file whose name ends in ".hsc".
  const std::string path = testing::TempDir() + "zuv_tune_test.hsc";
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(module.data()),
              static_cast<std::streamsize>(module.size()));
  }
  RecordingOpl opl;
  ChscPlayer player(&opl);
  if (!player.load(path, CProvider_Filesystem())) {
    throw std::runtime_error("AdPlug's HSC player refused the module");
  }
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
