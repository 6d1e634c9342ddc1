#include "pc/opl2_ports.h"

namespace pc {

Opl2Ports::Opl2Ports(std::unique_ptr<Opl2Emulator> emulator) : emulator_(std::move(emulator)) {
  if (emulator_) emulator_->reset();
}

void Opl2Ports::writeData(EmulatedTime now, std::uint8_t value) {
  if (emulator_) renderUntil(now, pending_);
  registers_[index_] = value;
  if (logging_) log_.push_back({now, index_, value});
  if (emulator_) emulator_->write(index_, value);
}

void Opl2Ports::renderUntil(EmulatedTime until, std::vector<std::int16_t>& out) {
  if (!emulator_) return;
  if (&out != &pending_ && !pending_.empty()) {
    out.insert(out.end(), pending_.begin(), pending_.end());
    pending_.clear();
  }
  const std::int64_t due = countAtTime(until.ns, kAudioSampleRate, kNsPerSecond);
  if (due <= samples_rendered_) return;
  const std::size_t first = out.size();
  out.resize(first + static_cast<std::size_t>(due - samples_rendered_));
  emulator_->render(std::span<std::int16_t>(out).subspan(first));
  samples_rendered_ = due;
}

}  // namespace pc
