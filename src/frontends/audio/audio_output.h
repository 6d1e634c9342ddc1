// Sound out of the host's audio device through SDL2: mono 16-bit samples at
// pc::kAudioSampleRate, handed in by the machine's thread and drained by
// SDL's audio callback from a small ring.
//
// The ring holds at most kMaxQueuedSamples (about 63 ms) on top of the
// device's own buffer of kDeviceBufferSamples (about 23 ms), so the sound
// lags the machine by under 100 ms and never drifts: when the machine runs
// ahead the oldest samples are dropped, when it falls behind the device plays
// silence. The ring has room for a device buffer and two frames' samples
// pushed at once (a front end may emulate two unchanged frames per wake-up)
// with some 10 ms to spare, so steady play drops nothing; the device buffer
// is as large as that allows, because each buffer wakes the audio thread.
// push never waits for the device. Without a device (no sound hardware, SDL
// audio unavailable, SDL's dummy driver that plays to no one) everything
// still works and nothing is heard; hasDevice() says so, so that a front end
// need not synthesise sound at all.
#pragma once

#include <SDL.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

namespace frontends {

class AudioOutput {
 public:
  static constexpr int kDeviceBufferSamples = 1024;
  static constexpr std::size_t kMaxQueuedSamples = 2800;

  // Never fails: without a device the output is silent.
  static std::unique_ptr<AudioOutput> open();
  ~AudioOutput();
  AudioOutput(const AudioOutput&) = delete;
  AudioOutput& operator=(const AudioOutput&) = delete;

  void push(std::span<const std::int16_t> samples);
  bool hasDevice() const { return device_ != 0; }
  // Samples waiting for the device, and the samples it was given so far
  // (of the machine's or of silence), for tests and tools.
  std::size_t queuedSamples() const;
  std::int64_t samplesPlayed() const;

 private:
  AudioOutput() = default;
  static void fill(void* self, Uint8* stream, int length);
  void drainInto(std::span<std::int16_t> out);

  SDL_AudioDeviceID device_ = 0;
  bool audio_subsystem_ = false;
  mutable std::mutex mutex_;
  std::vector<std::int16_t> ring_ = std::vector<std::int16_t>(kMaxQueuedSamples);
  std::size_t head_ = 0;   // oldest queued sample
  std::size_t count_ = 0;  // samples queued
  std::int64_t played_ = 0;
};

}  // namespace frontends
