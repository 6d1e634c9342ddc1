// zuv-bench-fm: the FM emulators ZUV_OPL offers, each making the sound of the
// viewer's tune on the machine (the player on its timer tick, 60 s of
// emulated time): host CPU per second of sound, and how close the sound is
// to Nuked's. With --paced, Nuked's cost held to real time, synthesising at
// each register write and in batches; with --ring, the sound ring's fill
// frame by frame as the tune plays through the sound device. "match" is the mean, over 4096-sample windows, of the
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
// ones do, and takes the samples in batches of `batch` or more; with an
// output, it plays them and logs the ring's fill after each batch.
class PacedListener final : public pc::FrontEnd {
 public:
  PacedListener(std::int64_t batch, frontends::audio::AudioOutput* output)
      : batch_(batch), output_(output), base_ns_(frontends::hostMonotonicNs()) {}
  void presentFrame(const pc::Frame&) override {}
  void playAudio(std::span<const std::int16_t> s) override {
    if (output_ == nullptr) return;
    output_->push(s);
    const std::size_t queued = output_->queuedSamples();
    fills_ms.push_back(1e3 * static_cast<double>(queued) / pc::kAudioSampleRate);
    std::printf("%10.1f ms  ring %5zu samples %6.1f ms\n",
                1e-6 * static_cast<double>(frontends::hostMonotonicNs() - base_ns_), queued, fills_ms.back());
  }
  void pollInput(pc::EmulatedTime, pc::HostInput&) override {}
  void holdTime(pc::EmulatedTime now) override { frontends::sleepUntilHostNs(base_ns_ + now.ns); }
  void standardOutput(std::string_view) override {}
  pc::FrontEndNeeds needs() const override { return {true, batch_}; }
  bool shown() const override { return true; }
  bool serveHost() override { return false; }
  void programEnded(const pc::Frame&, int) override {}

  std::vector<double> fills_ms;

 private:
  std::int64_t batch_;
  frontends::audio::AudioOutput* output_;
  std::int64_t base_ns_;
};

// The tune played in real time, for `seconds`: host CPU per second of sound.
double pacedCost(pc::FmEmulator emulator, PacedListener& listener, std::int64_t seconds) {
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
    const std::int64_t batches[] = {0, frontends::audio::AudioOutput::kDeviceBufferSamples, 2048, 8192};
    for (const std::int64_t batch : batches) {
      PacedListener listener(batch, nullptr);
      std::printf("%-32s %19.2f ms\n",
                  batch == 0 ? "at each register write" : ("in batches of " + std::to_string(batch)).c_str(),
                  1e3 * pacedCost(pc::FmEmulator::nuked, listener, kPacedSeconds));
    }
    return 0;
  }
  if (argc > 1 && std::strcmp(argv[1], "--ring") == 0) {
    // The sound ring's fill after each frame's samples, the tune played in
    // real time through the sound device (SDL_AUDIODRIVER=disk writes it to
    // a file where there is none), as the viewer plays it.
    constexpr std::int64_t kRingSeconds = 30;
    const auto output = frontends::audio::AudioOutput::open();
    if (!output->hasDevice()) {
      std::fprintf(stderr, "zuv-bench-fm: no sound device\n");
      return 1;
    }
    PacedListener listener(frontends::audio::AudioOutput::kDeviceBufferSamples, output.get());
    pacedCost(pc::FmEmulator::nuked, listener, kRingSeconds);
    std::vector<double> fills = listener.fills_ms;
    std::sort(fills.begin(), fills.end());
    const frontends::audio::SoundRing::Counts counts = output->counts();
    std::printf("ring after each frame: median %.1f ms, 95th %.1f ms, most %.1f ms\n", fills[fills.size() / 2],
                fills[fills.size() * 95 / 100], fills.back());
    std::printf("silence inserted %lld, dropped %lld, left out %lld, repeated %lld samples\n",
                static_cast<long long>(counts.silence_inserted), static_cast<long long>(counts.dropped),
                static_cast<long long>(counts.left_out), static_cast<long long>(counts.repeated));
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
