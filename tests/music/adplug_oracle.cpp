#include "adplug_oracle.h"

#include <adplug/fprovide.h>
#include <adplug/hsc.h>
#include <adplug/opl.h>
#include <adplug/vgm.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <memory>
#include <new>
#include <stdexcept>

#include "tools/zuv_music/music_trace.h"

namespace music_test {

namespace {

// An OPL that keeps AdPlug's writes and the register image they make.
// AdPlug resets the chip through init(): every register to 0.
class TracingOpl final : public Copl {
 public:
  void write(int reg, int val) override {
    registers[static_cast<std::size_t>(reg & 0xFF)] = static_cast<std::uint8_t>(val);
    writes.push_back(tools::zuv_music::writeLine(tick, reg, val));
  }
  void init() override {
    registers.fill(0);
    writes.push_back(tools::zuv_music::resetLine(tick));
  }
  std::array<std::uint8_t, 256> registers{};
  std::vector<std::string> writes;
  int tick = 0;
};

}  // namespace

// The first line where two traces part, with the lines before it.
::testing::AssertionResult sameTrace(const std::vector<std::string>& ours, const std::vector<std::string>& adplug) {
  const std::size_t n = std::min(ours.size(), adplug.size());
  for (std::size_t i = 0; i < n; ++i) {
    if (ours[i] != adplug[i]) {
      std::string context;
      for (std::size_t j = i >= 3 ? i - 3 : 0; j < i; ++j) context += "   " + ours[j] + "\n";
      return ::testing::AssertionFailure() << "line " << i << " differs\n"
                                           << context << "ours:   " << ours[i] << "\nadplug: " << adplug[i];
    }
  }
  if (ours.size() != adplug.size()) {
    return ::testing::AssertionFailure() << "ours has " << ours.size() << " lines, AdPlug " << adplug.size()
                                         << (n < ours.size() ? "; ours goes on: " + ours[n]
                                                             : "; AdPlug goes on: " + adplug[n]);
  }
  return ::testing::AssertionSuccess();
}

OracleTrace runAdplug(std::span<const std::uint8_t> module, int ticks) {
  // ChscPlayer loads only from a file whose name ends in ".hsc".
  // One file per process: CTest runs the cases side by side.
  const std::string path = testing::TempDir() + "zuv_music_oracle_" + std::to_string(getpid()) + ".hsc";
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(module.data()), static_cast<std::streamsize>(module.size()));
  }
  TracingOpl opl;
  // ChscPlayer's rewind leaves some of its shadows as they were (the B0h
  // copies among them), and its constructor does not set them either: built
  // on zeroed memory they start at 0, as a freshly loaded DOS player's do.
  std::vector<unsigned char> storage(sizeof(ChscPlayer), 0);
  struct Destroy {
    void operator()(ChscPlayer* p) const { p->~ChscPlayer(); }
  };
  const std::unique_ptr<ChscPlayer, Destroy> owner(new (storage.data()) ChscPlayer(&opl));
  ChscPlayer& player = *owner;
  if (!player.load(path, CProvider_Filesystem())) throw std::runtime_error("AdPlug refused the module");
  OracleTrace trace;
  trace.registers.push_back(tools::zuv_music::registerLine(0, opl.registers));
  for (opl.tick = 1; opl.tick <= ticks; ++opl.tick) {
    player.update();
    trace.registers.push_back(tools::zuv_music::registerLine(opl.tick, opl.registers));
    trace.orderPosition.push_back(player.getorder());
  }
  trace.writes = std::move(opl.writes);
  std::remove(path.c_str());
  return trace;
}

OracleVgm playVgmWithAdplug(const std::string& path) {
  TracingOpl opl;
  CvgmPlayer player(&opl);
  if (!player.load(path, CProvider_Filesystem())) throw std::runtime_error("AdPlug refused the VGM file");
  OracleVgm vgm;
  vgm.title = player.gettitle();
  // Each update plays the commands up to a wait, which the refresh rate
  // gives; at the end the update goes on from the loop point to its first
  // wait and says that the song has ended.
  while (player.update()) vgm.seconds += 1.0 / player.getrefresh();
  for (const std::string& line : opl.writes) {
    if (!line.ends_with("init")) vgm.writes.push_back(line.substr(line.find(' ') + 1));
  }
  return vgm;
}

}  // namespace music_test
