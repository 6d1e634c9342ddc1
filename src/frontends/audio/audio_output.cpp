#include "frontends/audio/audio_output.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <string_view>

#include "frontends/real_time_pacer.h"
#include "pc/front_end.h"

namespace frontends::audio {

namespace {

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
  const std::int64_t now_ns = hostMonotonicNs();
  const std::lock_guard lock(mutex_);
  ring_.push(samples, now_ns);
}

void AudioOutput::setPaused(bool paused) {
  const std::lock_guard lock(mutex_);
  ring_.setPaused(paused);
}

void AudioOutput::setVolume(int percent) {
  const std::lock_guard lock(mutex_);
  ring_.setVolume(percent);
}

void AudioOutput::setMuted(bool muted) {
  const std::lock_guard lock(mutex_);
  ring_.setMuted(muted);
}

std::size_t AudioOutput::queuedSamples() const {
  const std::lock_guard lock(mutex_);
  return ring_.queued();
}

SoundRing::Counts AudioOutput::counts() const {
  const std::lock_guard lock(mutex_);
  return ring_.counts();
}

SoundRing::LastPull AudioOutput::lastPull() const {
  const std::lock_guard lock(mutex_);
  return ring_.lastPull();
}

void AudioOutput::fill(void* self, Uint8* stream, int length) {
  auto& output = *static_cast<AudioOutput*>(self);
  const std::int64_t now_ns = hostMonotonicNs();
  const std::lock_guard lock(output.mutex_);
  output.ring_.pull(
      std::span(reinterpret_cast<std::int16_t*>(stream), static_cast<std::size_t>(length) / sizeof(std::int16_t)),
      now_ns);
}

}  // namespace frontends::audio
