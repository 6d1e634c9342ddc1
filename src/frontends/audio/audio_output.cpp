#include "frontends/audio/audio_output.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <string_view>

#include "pc/front_end.h"
#include "pc/vga_timing.h"

namespace frontends {

namespace {

// The samples of one frame, rounded up.
constexpr std::size_t kSamplesPerFrame =
    static_cast<std::size_t>(pc::countAtTime(pc::frameStartTime(1).ns, pc::kAudioSampleRate, pc::kNsPerSecond) + 1);
static_assert(AudioOutput::kMaxQueuedSamples >=
                  AudioOutput::kDeviceBufferSamples + 2 * kSamplesPerFrame + pc::kAudioSampleRate / 100,
              "the ring must hold a device buffer and two frames pushed at once, with 10 ms to spare");

// ALSA reports every failed look for a sound card on standard error, eight
// lines when there is none; SDL goes on to its next driver, and the viewer
// says once, in its own words, that the music is silent.
void quietAlsa(const char*, int, const char*, int, const char*, ...) {}

}  // namespace

std::unique_ptr<AudioOutput> AudioOutput::open() {
  std::unique_ptr<AudioOutput> output(new AudioOutput());
  snd_lib_error_set_handler(quietAlsa);
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return output;
  output->audio_subsystem_ = true;
  // SDL's dummy driver takes the samples at the device's pace and drops
  // them: no sound reaches anyone.
  const char* driver = SDL_GetCurrentAudioDriver();
  if (driver != nullptr && std::string_view(driver) == "dummy") return output;
  SDL_AudioSpec want{};
  want.freq = static_cast<int>(pc::kAudioSampleRate);
  want.format = AUDIO_S16SYS;
  want.channels = 1;
  want.samples = kDeviceBufferSamples;
  want.callback = &AudioOutput::fill;
  want.userdata = output.get();
  SDL_AudioSpec have{};
  // No changes allowed: SDL converts whatever the device wants.
  output->device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (output->device_ != 0) SDL_PauseAudioDevice(output->device_, 0);
  return output;
}

AudioOutput::~AudioOutput() {
  if (device_ != 0) SDL_CloseAudioDevice(device_);
  if (audio_subsystem_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void AudioOutput::push(std::span<const std::int16_t> samples) {
  if (device_ == 0) return;
  // Only the newest samples that fit matter: older ones would only add lag.
  if (samples.size() > kMaxQueuedSamples) samples = samples.last(kMaxQueuedSamples);
  const std::lock_guard lock(mutex_);
  const std::size_t overflow =
      (count_ + samples.size() > kMaxQueuedSamples) ? count_ + samples.size() - kMaxQueuedSamples : 0;
  head_ = (head_ + overflow) % kMaxQueuedSamples;
  count_ -= overflow;
  for (std::int16_t sample : samples) {
    ring_[(head_ + count_) % kMaxQueuedSamples] = sample;
    ++count_;
  }
}

std::size_t AudioOutput::queuedSamples() const {
  const std::lock_guard lock(mutex_);
  return count_;
}

std::int64_t AudioOutput::samplesPlayed() const {
  const std::lock_guard lock(mutex_);
  return played_;
}

void AudioOutput::fill(void* self, Uint8* stream, int length) {
  static_cast<AudioOutput*>(self)->drainInto(
      std::span(reinterpret_cast<std::int16_t*>(stream), static_cast<std::size_t>(length) / sizeof(std::int16_t)));
}

void AudioOutput::drainInto(std::span<std::int16_t> out) {
  const std::lock_guard lock(mutex_);
  const std::size_t taken = std::min(count_, out.size());
  for (std::size_t i = 0; i < taken; ++i) out[i] = ring_[(head_ + i) % kMaxQueuedSamples];
  std::fill(out.begin() + static_cast<std::ptrdiff_t>(taken), out.end(), std::int16_t{0});
  head_ = (head_ + taken) % kMaxQueuedSamples;
  count_ -= taken;
  played_ += static_cast<std::int64_t>(out.size());
}

}  // namespace frontends
