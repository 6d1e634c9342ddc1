// zuv-bench-fm: the FM emulators ZUV_OPL offers, each making the sound of the
// viewer's tune on the machine (the player on its timer tick, 60 s of
// emulated time): host CPU per second of sound, and how close the sound is
// to Nuked's. With --paced, Nuked's cost held to real time, synthesising at
// each register write and in batches; with --ring, how far the sound lags
// behind the picture through the sound ring, on a simulated device and on
// SDL's (ms, median, 95th percentile and most, with the samples of silence
// the ring inserted and the samples it dropped, all once it has settled,
// from 5 s in). "match" is the mean, over 4096-sample windows, of the
// correlation of the power spectra up to 8 kHz with Nuked's (1: the same
// spectrum), so it judges timbre and pitch, not phase.

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "frontends/audio/audio_output.h"
#include "frontends/real_time_pacer.h"
#include "music/music_module.h"
#include "music/music_player.h"
#include "pc/machine.h"
#include "process_cpu.h"

namespace {

constexpr std::int64_t kSeconds = 60;
constexpr std::size_t kWindow = 4096;
constexpr double kTopHz = 8000;

struct Rendering {
  std::vector<std::int16_t> samples;
  double cpu_seconds;
};

// The tune played on a machine shown by `front_end` for `seconds` of
// emulated time: the host CPU seconds it took.
double playTune(pc::FmEmulator emulator, pc::FrontEnd& front_end, std::int64_t seconds) {
  pc::MachineConfig config;
  config.sound = true;
  config.fm_emulator = emulator;
  const double start = processCpuSeconds();
  {
    pc::Machine machine(config, front_end);
    music::MusicPlayer player;
    music::playerStartUp(player, machine, {}, [](std::string_view) {});
    music::startModule(player, music::kMusicModule);
    machine.wait(seconds * pc::kNsPerSecond);
    music::stopMusic(player);
  }
  return processCpuSeconds() - start;
}

Rendering renderTune(pc::FmEmulator emulator) {
  pc::ListeningFrontEnd listener;
  listener.samples.reserve(static_cast<std::size_t>((kSeconds + 1) * pc::kAudioSampleRate));
  const double cpu_seconds = playTune(emulator, listener, kSeconds);
  return {std::move(listener.samples), cpu_seconds};
}

// A front end that holds emulated time to real time, as the interactive
// ones do, and takes the samples in batches of `batch` or more.
class PacedListener final : public pc::NullFrontEnd {
 public:
  explicit PacedListener(std::int64_t batch) : batch_(batch), base_ns_(frontends::hostMonotonicNs()) {}
  void holdTime(pc::EmulatedTime now) override { frontends::sleepUntilHostNs(base_ns_ + now.ns); }
  pc::FrontEndNeeds needs() const override { return {true, batch_}; }

 private:
  std::int64_t batch_;
  std::int64_t base_ns_;
};

// The sound's lag behind the picture, sample by sample: from the host time
// at which the machine emulated a sample's moment (the frame it falls in
// was emulated, and shown, right after the hold before it) to the host
// time at which it has played out of the device: taken from the ring at a
// pull, then a device buffer later.
class LagLog {
 public:
  void held(pc::EmulatedTime now, std::int64_t host_ns) { holds_.push_back({now.ns, host_ns}); }
  void pulled(frontends::audio::SoundRing::LastPull pull) {
    if (pull.consumed > static_cast<std::int64_t>(taken_at_.size())) {
      taken_at_.resize(static_cast<std::size_t>(pull.consumed), pull.host_ns);
    }
  }
  // The lags in ms of the samples of emulated time from `settled_ns` on,
  // sorted.
  std::vector<double> lagsMs(std::int64_t settled_ns) const {
    constexpr double kBufferNs = 1e9 * frontends::audio::AudioOutput::kDeviceBufferSamples / pc::kAudioSampleRate;
    std::vector<double> lags;
    for (std::size_t i = 0; i < taken_at_.size(); ++i) {
      const std::int64_t emulated_ns = static_cast<std::int64_t>(i) * pc::kNsPerSecond / pc::kAudioSampleRate;
      if (emulated_ns < settled_ns) continue;
      const auto hold = std::upper_bound(holds_.begin(), holds_.end(), emulated_ns,
                                         [](std::int64_t t, const Hold& h) { return t < h.emulated_ns; });
      if (hold == holds_.begin()) continue;
      lags.push_back(1e-6 * (static_cast<double>(taken_at_[i] - std::prev(hold)->host_ns) + kBufferNs));
    }
    std::sort(lags.begin(), lags.end());
    return lags;
  }

 private:
  struct Hold {
    std::int64_t emulated_ns;
    std::int64_t host_ns;
  };
  std::vector<Hold> holds_;
  std::vector<std::int64_t> taken_at_;  // by sample: when the device took it
};

// The front ends' pacing with the sound going through a ring, on the host's
// clock and SDL's device, or on a simulated clock and a simulated device
// whose clock runs at `device_rate` of the host's: each hold ends up to
// 2 ms late, as a host wakes, and the device takes a buffer at a time. An
// idle reader's frames leave the screen as it was: like the front ends, it
// then goes on without a hold wherever the pacer lets it.
class RingListener final : public pc::NullFrontEnd {
 public:
  // SDL's device.
  explicit RingListener(frontends::audio::AudioOutput& output, bool idle)
      : output_(&output), idle_(idle), base_ns_(frontends::hostMonotonicNs()) {}
  // The simulated one.
  RingListener(double device_rate, bool idle)
      : idle_(idle),
        pull_period_ns_(1e9 * frontends::audio::AudioOutput::kDeviceBufferSamples / pc::kAudioSampleRate /
                        device_rate) {}
  void playAudio(std::span<const std::int16_t> samples) override {
    if (output_ != nullptr) {
      output_->push(samples);
      pulledFromDevice();
    } else {
      ring_.push(samples, simulated_ns_);
    }
  }
  void holdTime(pc::EmulatedTime now) override {
    if (!settled_ && now.ns >= kSettledNs) {
      settled_ = true;
      at_settling = counts();
    }
    const std::int64_t host_ns = output_ != nullptr ? frontends::hostMonotonicNs() - base_ns_ : simulated_ns_;
    const frontends::PacingStep step = frontends::pacingStep({}, host_ns, now);
    if (idle_ && (step.rebase || frontends::mayGoOn(step, host_ns))) return;
    if (output_ != nullptr) {
      frontends::sleepUntilHostNs(base_ns_ + step.due_ns);
      pulledFromDevice();
      log.held(now, frontends::hostMonotonicNs() - base_ns_);
      return;
    }
    random_ = random_ * 1664525u + 1013904223u;
    const std::int64_t woken_ns = std::max(simulated_ns_, step.due_ns + (random_ >> 8) % (2 * pc::kNsPerMs));
    for (;;) {
      const auto pull_ns = static_cast<std::int64_t>(3e6 + static_cast<double>(pulls_) * pull_period_ns_);
      if (pull_ns > woken_ns) break;
      ring_.pull(device_buffer_, pull_ns);
      log.pulled(ring_.lastPull());
      ++pulls_;
    }
    simulated_ns_ = woken_ns;
    log.held(now, simulated_ns_);
  }
  pc::FrontEndNeeds needs() const override { return {true, frontends::audio::AudioOutput::kBatchSamples}; }
  frontends::audio::SoundRing::Counts counts() const { return output_ != nullptr ? output_->counts() : ring_.counts(); }

  // From this far into the tune on, the ring has settled: the lag and the
  // silence inserted are counted from there.
  static constexpr std::int64_t kSettledNs = 5 * pc::kNsPerSecond;
  LagLog log;
  frontends::audio::SoundRing::Counts at_settling;

 private:
  // The device's last pull, on the clock that starts with the listener.
  void pulledFromDevice() {
    const frontends::audio::SoundRing::LastPull pull = output_->lastPull();
    log.pulled({pull.host_ns - base_ns_, pull.consumed});
  }

  frontends::audio::AudioOutput* output_ = nullptr;
  bool idle_;
  std::int64_t base_ns_ = 0;
  double pull_period_ns_ = 0;
  frontends::audio::SoundRing ring_{frontends::audio::AudioOutput::kDeviceBufferSamples};
  std::vector<std::int16_t> device_buffer_ =
      std::vector<std::int16_t>(frontends::audio::AudioOutput::kDeviceBufferSamples);
  std::int64_t simulated_ns_ = 0;
  std::int64_t pulls_ = 0;
  std::uint32_t random_ = 12345;
  bool settled_ = false;
};

void printLag(const char* device, const char* frames, const RingListener& listener) {
  const std::vector<double> lags = listener.log.lagsMs(RingListener::kSettledNs);
  const frontends::audio::SoundRing::Counts counts = listener.counts();
  if (lags.empty()) {
    std::printf("%-30s %-22s no sound reached the device\n", device, frames);
    return;
  }
  std::printf("%-30s %-22s %8.1f %8.1f %8.1f %10lld %8lld\n", device, frames, lags[lags.size() / 2],
              lags[lags.size() * 95 / 100], lags.back(),
              static_cast<long long>(counts.silence_inserted - listener.at_settling.silence_inserted),
              static_cast<long long>(counts.dropped - listener.at_settling.dropped));
}

// The tune played in real time, for `seconds`: host CPU per second of sound.
double pacedCost(pc::FmEmulator emulator, pc::FrontEnd& listener, std::int64_t seconds) {
  return playTune(emulator, listener, seconds) / static_cast<double>(seconds);
}

// In place, radix 2; data.size() a power of two.
void fft(std::vector<std::complex<double>>& data) {
  const std::size_t n = data.size();
  for (std::size_t i = 1, j = 0; i < n; ++i) {
    std::size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(data[i], data[j]);
  }
  for (std::size_t length = 2; length <= n; length <<= 1) {
    const std::complex<double> step = std::polar(1.0, -2 * std::acos(-1.0) / static_cast<double>(length));
    for (std::size_t i = 0; i < n; i += length) {
      std::complex<double> w = 1;
      for (std::size_t k = 0; k < length / 2; ++k, w *= step) {
        const std::complex<double> odd = w * data[i + k + length / 2];
        data[i + k + length / 2] = data[i + k] - odd;
        data[i + k] += odd;
      }
    }
  }
}

std::vector<double> powerSpectrum(std::span<const std::int16_t> window) {
  std::vector<std::complex<double>> data(window.size());
  for (std::size_t i = 0; i < window.size(); ++i) {
    const double hann =
        0.5 - 0.5 * std::cos(2 * std::acos(-1.0) * static_cast<double>(i) / static_cast<double>(window.size()));
    data[i] = hann * window[i];
  }
  fft(data);
  const auto bins = static_cast<std::size_t>(kTopHz * static_cast<double>(window.size()) / pc::kAudioSampleRate);
  std::vector<double> power(bins);
  for (std::size_t i = 0; i < bins; ++i) power[i] = std::norm(data[i]);
  return power;
}

double correlation(const std::vector<double>& a, const std::vector<double>& b) {
  const double n = static_cast<double>(a.size());
  double sa = 0, sb = 0;
  for (std::size_t i = 0; i < a.size(); ++i) sa += a[i], sb += b[i];
  double ab = 0, aa = 0, bb = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    ab += (a[i] - sa / n) * (b[i] - sb / n);
    aa += (a[i] - sa / n) * (a[i] - sa / n);
    bb += (b[i] - sb / n) * (b[i] - sb / n);
  }
  return aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : 0;
}

double spectralMatch(const std::vector<std::int16_t>& sound, const std::vector<std::int16_t>& reference) {
  const std::size_t length = std::min(sound.size(), reference.size());
  double sum = 0;
  int windows = 0;
  for (std::size_t at = 0; at + kWindow <= length; at += kWindow) {
    const std::vector<double> ref = powerSpectrum(std::span(reference).subspan(at, kWindow));
    if (*std::max_element(ref.begin(), ref.end()) == 0) continue;  // silence
    sum += correlation(powerSpectrum(std::span(sound).subspan(at, kWindow)), ref);
    ++windows;
  }
  return windows > 0 ? sum / windows : 0;
}

double rms(const std::vector<std::int16_t>& samples) {
  double sum = 0;
  for (std::int16_t s : samples) sum += static_cast<double>(s) * s;
  return std::sqrt(sum / static_cast<double>(samples.size()));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--paced") == 0) {
    // Nuked in real time, the chip caught up at each register write and in
    // batches of a device buffer and more: what the batches save while the
    // host sleeps between frames.
    constexpr std::int64_t kPacedSeconds = 20;
    std::printf("%-32s %22s\n", "Nuked paced to real time", "CPU per second of sound");
    const std::int64_t batches[] = {0, frontends::audio::AudioOutput::kBatchSamples, 2048, 8192};
    for (const std::int64_t batch : batches) {
      PacedListener listener(batch);
      std::printf("%-32s %19.2f ms\n",
                  batch == 0 ? "at each register write" : ("in batches of " + std::to_string(batch)).c_str(),
                  1e3 * pacedCost(pc::FmEmulator::nuked, listener, kPacedSeconds));
    }
    return 0;
  }
  if (argc > 1 && std::strcmp(argv[1], "--ring") == 0) {
    // The sound's lag behind the picture, the tune played through the ring
    // as the viewer plays it: on simulated clocks (an exact device, and
    // devices 0.5 % fast and slow, over a minute), then in real time through
    // SDL's device (SDL_AUDIODRIVER=disk writes it to a file where there is
    // none).
    std::printf("%-30s %-22s %8s %8s %8s %10s %8s\n", "sound lag behind the picture", "frames", "median", "95th",
                "most", "silence", "dropped");
    for (const double rate : {1.0, 1.005, 0.995}) {
      const std::string device = rate == 1.0 ? "simulated exact device"
                                 : rate > 1  ? "simulated device 0.5 % fast"
                                             : "simulated device 0.5 % slow";
      for (const bool idle : {false, true}) {
        RingListener listener(rate, idle);
        playTune(pc::FmEmulator::nuked, listener, 60);
        printLag(device.c_str(), idle ? "unchanged, unheld" : "each held", listener);
      }
    }
    for (const bool idle : {false, true}) {
      const auto output = frontends::audio::AudioOutput::open();
      if (!output->hasDevice()) {
        std::fprintf(stderr, "zuv-bench-fm: no sound device\n");
        return 1;
      }
      const std::string device = std::string("SDL's ") + SDL_GetCurrentAudioDriver() + " device";
      RingListener listener(*output, idle);
      playTune(pc::FmEmulator::nuked, listener, 15);
      printLag(device.c_str(), idle ? "unchanged, unheld" : "each held", listener);
    }
    return 0;
  }
  struct Named {
    const char* name;
    pc::FmEmulator emulator;
  };
  const Named emulators[] = {
      {"nuked", pc::FmEmulator::nuked}, {"woody", pc::FmEmulator::woody}, {"mame", pc::FmEmulator::mame}};
  std::printf("%-8s %22s %10s %8s\n", "ZUV_OPL", "CPU per second of sound", "match", "RMS");
  std::vector<std::int16_t> reference;
  for (const Named& e : emulators) {
    Rendering best = renderTune(e.emulator);
    for (int round = 1; round < 3; ++round) {
      Rendering again = renderTune(e.emulator);
      if (again.cpu_seconds < best.cpu_seconds) best = std::move(again);
    }
    if (reference.empty()) reference = best.samples;
    std::printf("%-8s %19.2f ms %10.3f %8.0f\n", e.name, 1e3 * best.cpu_seconds / kSeconds,
                spectralMatch(best.samples, reference), rms(best.samples));
  }
  return 0;
}
