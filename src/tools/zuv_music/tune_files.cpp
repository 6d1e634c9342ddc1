#include "tools/zuv_music/tune_files.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "output/vgm_file.h"
#include "pc/front_end.h"
#include "tools/zuv_music/tune_length.h"

namespace tools::zuv_music {

namespace {

// The fade's gain in 16 fractional bits: (left / length) squared, applied
// as sample x g x g / 2^32 (at most 2^15 x 2^32, well inside 64 bits).
constexpr int kGainBits = 16;

std::int16_t faded(std::int16_t sample, std::int64_t left, std::int64_t length) {
  const std::int64_t gain = (left << kGainBits) / length;
  return static_cast<std::int16_t>(sample * gain * gain / (std::int64_t{1} << (2 * kGainBits)));
}

// The chip as the VGM sees it: each write on the sample of the tick it was
// made on.
struct VgmChip {
  output::VgmWriter* vgm = nullptr;
  std::int64_t sample = 0;

  static void reset(void*) {}
  static void write(void* self, std::uint8_t reg, std::uint8_t value) {
    auto& chip = *static_cast<VgmChip*>(self);
    chip.vgm->write(static_cast<std::uint64_t>(chip.sample), reg, value);
  }
};

}  // namespace

TuneSound::TuneSound(std::span<const std::uint8_t> module, pc::FmEmulator emulator, const Listening& listening)
    : chip_(pc::makeOpl2Emulator(emulator)) {
  const TuneLength length = tuneLength(module);
  fade_start_ = sampleOfTick(ticksThroughLoops(length, listening.loops));
  fade_samples_ = listening.fadeSeconds * pc::kAudioSampleRate;
  end_ = fade_start_ + fade_samples_;
  if (listening.mostSeconds) end_ = std::min(end_, *listening.mostSeconds * pc::kAudioSampleRate);
  music::startHsc(player_, module, writer());
}

void TuneSound::reset(void* self) { static_cast<TuneSound*>(self)->chip_->reset(); }

void TuneSound::write(void* self, std::uint8_t reg, std::uint8_t value) {
  static_cast<TuneSound*>(self)->chip_->write(reg, value);
}

std::span<const std::int16_t> TuneSound::next() {
  if (sample_ >= end_) return {};
  const std::int64_t due = sampleOfTick(tick_ + 1);
  const std::int64_t until = std::min(due, end_);
  samples_.resize(static_cast<std::size_t>(until - sample_));
  chip_->render(samples_);
  for (std::int64_t at = std::max(sample_, fade_start_); at < until; ++at) {
    std::int16_t& sample = samples_[static_cast<std::size_t>(at - sample_)];
    sample = faded(sample, fade_start_ + fade_samples_ - at, fade_samples_);
  }
  sample_ = until;
  if (sample_ == due) {
    ++tick_;
    music::tickHsc(player_, writer());
  }
  return samples_;
}

TuneWav::TuneWav(std::span<const std::uint8_t> module, pc::FmEmulator emulator, const Listening& listening,
                 output::OutputFile out)
    : sound_(module, emulator, listening),
      wav_(std::move(out), static_cast<int>(pc::kAudioSampleRate), static_cast<std::uint64_t>(sound_.totalSamples()),
           output::WavLength::exact) {}

bool TuneWav::writeTicks(std::int64_t ticks) {
  for (std::int64_t tick = 0; tick < ticks; ++tick) {
    const std::span<const std::int16_t> samples = sound_.next();
    if (samples.empty()) {
      wav_.finish();
      return true;
    }
    wav_.write(samples);
    written_ += static_cast<std::int64_t>(samples.size());
  }
  return false;
}

void writeTuneWav(std::span<const std::uint8_t> module, pc::FmEmulator emulator, const Listening& listening,
                  output::OutputFile out) {
  // Every tick there is: the sound ends long before.
  TuneWav(module, emulator, listening, std::move(out)).writeTicks(std::numeric_limits<std::int64_t>::max());
}

void writeTuneVgm(std::span<const std::uint8_t> module, std::string_view title, output::OutputFile out) {
  const TuneLength length = tuneLength(module);
  const std::int64_t loop_start = repeatingLoopStart(module, length);
  const std::int64_t end = loop_start + length.loopTicks;
  output::VgmTags tags;
  tags.track = title;
  tags.system = "AdLib";
  tags.converter = "zuv-music";
  tags.notes = "YM3812";
  output::VgmWriter vgm(std::move(out), kAdlibClockHz, std::move(tags));
  VgmChip chip{&vgm, 0};
  const music::ChipWriter writer{&chip, VgmChip::reset, VgmChip::write};
  music::HscPlayerState player;
  music::startHsc(player, module, writer);
  for (std::int64_t tick = 1; tick < end; ++tick) {
    chip.sample = sampleOfTick(tick);
    if (tick == loop_start && length.loopTicks != 0) vgm.markLoop(static_cast<std::uint64_t>(chip.sample));
    music::tickHsc(player, writer);
  }
  vgm.finish(static_cast<std::uint64_t>(sampleOfTick(end)));
}

}  // namespace tools::zuv_music
