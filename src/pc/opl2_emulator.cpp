#include "pc/opl2_emulator.h"

#include <adplug/emuopl.h>

namespace pc {

namespace {

// MAME's YM3812 core as packaged in AdPlug (CEmuopl). It starts as a dual
// OPL2; set to a single OPL2 it renders mono.
class MameOpl2 final : public Opl2Emulator {
 public:
  MameOpl2() : chip_(static_cast<int>(kAudioSampleRate), true, false) {
    chip_.settype(Copl::TYPE_OPL2);
    chip_.init();
  }
  void reset() override { chip_.init(); }
  void write(std::uint8_t reg, std::uint8_t value) override { chip_.write(reg, value); }
  void render(std::span<std::int16_t> out) override {
    if (!out.empty()) chip_.update(out.data(), static_cast<int>(out.size()));
  }

 private:
  CEmuopl chip_;
};

}  // namespace

std::unique_ptr<Opl2Emulator> makeOpl2Emulator() { return std::make_unique<MameOpl2>(); }

}  // namespace pc
