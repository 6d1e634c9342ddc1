#include "pc/opl2_ports.h"

namespace pc {

Opl2Ports::Opl2Ports(std::unique_ptr<Opl2Emulator> emulator) : emulator_(std::move(emulator)) {
  if (emulator_) emulator_->reset();
  rendered_.reserve(4096);
  pending_.reserve(1024);
}

void Opl2Ports::writeData(EmulatedTime now, std::uint8_t value) {
  registers_[index_] = value;
  if (logging_) log_.push_back({now, index_, value});
  if (!emulator_ || silent_) return;
  if (batched_) {
    pending_.push_back({now, index_, value});
    return;
  }
  catchUp(now);
  emulator_->write(index_, value);
}

void Opl2Ports::silence() {
  silent_ = true;
  pending_.clear();
  rendered_.clear();
}

void Opl2Ports::resumeAt(EmulatedTime now) {
  silent_ = false;
  samples_rendered_ = countAtTime(now.ns, kAudioSampleRate, kNsPerSecond);
  if (!emulator_) return;
  emulator_->reset();
  // Silence (every register 0 after the reset) up to where the counters of
  // an emulator run since the machine's start stand now.
  rendered_.resize(static_cast<std::size_t>(samples_rendered_ % emulator_->cycleSamples()));
  emulator_->render(rendered_);
  rendered_.clear();
  // The key-on bits (B0h-B8h, and the drums' in BDh) go in after every
  // operator's settings, so that each note starts with its own sound.
  const auto keys = [](int reg) {
    return (reg >= kOplKeyBlock && reg < kOplKeyBlock + kOplChannels) || reg == kOplRhythm;
  };
  for (const bool key_pass : {false, true}) {
    for (int reg = 0; reg < static_cast<int>(registers_.size()); ++reg) {
      if (keys(reg) == key_pass)
        emulator_->write(static_cast<std::uint8_t>(reg), registers_[static_cast<std::size_t>(reg)]);
    }
  }
}

void Opl2Ports::catchUp(EmulatedTime until) {
  // Counted from time zero, not from the last call, so rounding does not build up; two writes
  // within one sample period render nothing between them.
  const std::int64_t due = countAtTime(until.ns, kAudioSampleRate, kNsPerSecond);
  if (due <= samples_rendered_) return;
  const std::size_t first = rendered_.size();
  rendered_.resize(first + static_cast<std::size_t>(due - samples_rendered_));
  // The span is made after the resize, which may move the buffer.
  emulator_->render(std::span<std::int16_t>(rendered_).subspan(first));
  samples_rendered_ = due;
}

void Opl2Ports::takeSamples(EmulatedTime until, std::vector<std::int16_t>& out) {
  if (!emulator_) return;
  for (const Opl2Write& write : pending_) {
    catchUp(write.time);
    emulator_->write(write.reg, write.value);
  }
  pending_.clear();
  catchUp(until);
  out.insert(out.end(), rendered_.begin(), rendered_.end());
  rendered_.clear();
}

}  // namespace pc
