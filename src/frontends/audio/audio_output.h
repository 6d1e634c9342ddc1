// Sound out of the host's audio device through SDL2: mono 16-bit samples at
// pc::kAudioSampleRate, handed in by the machine's thread and drained by
// SDL's audio callback from a SoundRing (sound_ring.h), which follows the
// device's clock and keeps only what bridges the gaps between the machine's
// batches of samples.
//
// The device buffer, kDeviceBufferSamples (20 ms), is as large as lets the
// sound stay close enough to the picture: the audio thread wakes once a
// buffer, 50 times a second (each wake-up costs the host more than the copy
// it makes), and a frame's samples, handed in a frame at a time
// (kBatchSamples makes the machine hand in every frame's samples when it is
// shown), have played out of the device about 42 ms after the frame was
// shown (the median, zuv-bench-fm --ring, on a simulated exact device):
// under the 45 ms accepted, well inside the 125 ms at which viewers notice
// sound late. A quarter of the buffer (5.8 ms) kept the sound within 27 ms
// but woke the thread 172 times a second. Holding the picture back by the
// sound's lag instead would need a queue of frames in every front end and
// would delay every key's echo on the screen as well.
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
  static constexpr int kDeviceBufferSamples = 882;
  // The fewest samples the front ends take at once (FrontEndNeeds::
  // sound_batch_samples): fewer than a frame's 630, so every frame's samples
  // come as it is shown, the FM chip run over the frame's writes at once.
  static constexpr int kBatchSamples = 512;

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
  SoundRing::LastPull lastPull() const;

 private:
  AudioOutput() = default;
  static void fill(void* self, Uint8* stream, int length);

  SDL_AudioDeviceID device_ = 0;
  bool audio_subsystem_ = false;
  mutable std::mutex mutex_;
  SoundRing ring_{kDeviceBufferSamples};
};

}  // namespace frontends::audio
