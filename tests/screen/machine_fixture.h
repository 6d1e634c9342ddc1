// A PC of the 486 speed model for the screen tests, with a front end that
// keeps every frame's colour register writes.
#pragma once

#include <cstdint>
#include <vector>

#include "console/console.h"
#include "pc/machine.h"

namespace screen_test {

struct FrameWrite {
  std::int64_t frame;
  pc::DacWrite write;
};

class RecordingFrontEnd final : public pc::NullFrontEnd {
 public:
  void presentFrame(const pc::Frame& frame) override {
    for (const pc::DacWrite& write : frame.dac_writes) writes.push_back({frame.number, write});
  }

  std::vector<FrameWrite> writes;
};

struct ScreenMachine {
  RecordingFrontEnd frontEnd;
  pc::Machine machine{pc::MachineConfig{.speed = pc::kPc486Speed}, frontEnd};
  console::Console console;

  ScreenMachine() { console::startConsole(console, machine); }

  // Every completed register write so far, the frame being scanned included.
  std::vector<FrameWrite> dacWrites() const {
    std::vector<FrameWrite> all = frontEnd.writes;
    for (const pc::DacWrite& write : machine.currentFrame().dac_writes) {
      all.push_back({machine.currentFrame().number, write});
    }
    return all;
  }
  std::vector<FrameWrite> dacWritesTo(std::uint8_t index) const {
    std::vector<FrameWrite> selected;
    for (const FrameWrite& w : dacWrites()) {
      if (w.write.index == index) selected.push_back(w);
    }
    return selected;
  }
};

}  // namespace screen_test
