// Sound out of the host's audio device through SDL2: mono 16-bit samples at
// pc::kAudioSampleRate, handed in by the machine's thread and drained by
// SDL's audio callback from a SoundRing (sound_ring.h), which follows the
// device's clock and keeps only what bridges the gaps between the machine's
// batches of samples.
//
// The device buffer is small, kDeviceBufferSamples (5.8 ms), so that the
// sound stays with the picture: with the ring's aim, a frame's samples reach
// the device about 21 ms after the frame is shown (the median in the
// simulated test, a frame at a time and the device 0.5 % off) and have
// played out of the device buffer within 5.8 ms more: 27 ms, under the 30 ms
// at which a reader would see the raster bar swell before hearing its note.
// A smaller buffer is the cheap way there: it costs the audio thread's
// wake-ups, 172 a second rather than 43 with 1,024 samples, each a copy of
// 512 bytes. Holding the picture back by the sound's lag instead would need
// a queue of frames in every front end and would delay every key's echo on
// the screen as well.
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

#include "frontends/audio/sound_ring.h"

namespace frontends::audio {

class AudioOutput {
 public:
  static constexpr int kDeviceBufferSamples = 256;

  // Never fails: without a device the output is silent.
  static std::unique_ptr<AudioOutput> open();
  ~AudioOutput();
  AudioOutput(const AudioOutput&) = delete;
  AudioOutput& operator=(const AudioOutput&) = delete;

  void push(std::span<const std::int16_t> samples);
  bool hasDevice() const { return device_ != 0; }
  // The reader's controls, on what the device plays (sound_ring.h).
  void setPaused(bool paused);
  void setVolume(int percent);
  void setMuted(bool muted);
  // Samples waiting for the device, and what the ring has done so far, for
  // tests and benchmarks.
  std::size_t queuedSamples() const;
  SoundRing::Counts counts() const;

 private:
  AudioOutput() = default;
  static void fill(void* self, Uint8* stream, int length);

  SDL_AudioDeviceID device_ = 0;
  bool audio_subsystem_ = false;
  mutable std::mutex mutex_;
  SoundRing ring_{kDeviceBufferSamples};
};

}  // namespace frontends::audio
