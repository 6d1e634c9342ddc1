// The cost of the pieces that run every display frame or every sample.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "pc/front_end.h"
#include "pc/opl2_emulator.h"
#include "render/renderer.h"

namespace {

// A full screen of text with the raster bar's register-0 writes, one in each
// horizontal blanking of 260 scanlines.
pc::Frame busyFrame() {
  pc::Frame frame;
  for (std::size_t i = 0; i < frame.text.size(); i += 2) {
    // Cycles through the 95 codes 0x20 to 0x7E by cell; as a row has 80 cells, successive rows
    // start at different characters.
    frame.text[i] = static_cast<std::uint8_t>(0x20 + (i / 2) % 95);
    // i / 160 is the row, at 80 cells of two bytes, so the attribute runs from 0x07 to 0x0E and
    // repeats every eight rows.
    frame.text[i + 1] = static_cast<std::uint8_t>(0x07 + (i / 160) % 8);
  }
  frame.dac_at_start = pc::defaultVgaPalette();
  for (int line = 100; line < 360; ++line) {
    const auto v = static_cast<std::uint8_t>(line % 64);
    frame.dac_writes.push_back({line, 82, 0, {pc::Dac6(v), pc::Dac6(0), pc::Dac6(0)}});
  }
  return frame;
}

void BM_RenderFrame(benchmark::State& state) {
  const pc::Frame frame = busyFrame();
  // Frame and image are made once, outside the timed loop, so the figure covers rendering alone.
  auto image = std::make_unique<render::FrameImage>();
  for (auto _ : state) {
    render::renderFrame(frame, *image);
    benchmark::DoNotOptimize(image->pixels.data());
  }
  state.SetLabel("720x400, full text, 260 colour writes");
}
BENCHMARK(BM_RenderFrame)->Unit(benchmark::kMicrosecond);

// One second of FM sound: nine channels keyed on.
void BM_FmSynthesisOneSecond(benchmark::State& state) {
  auto chip = pc::makeOpl2Emulator();
  chip->write(0x01, 0x20);
  // Offset of each channel's first operator; the second lies three higher, hence the paired writes
  // below. Channel 3 has offset 8 and uses 0x28 and 0x2B.
  static constexpr std::uint8_t kOperator[9] = {0, 1, 2, 8, 9, 10, 16, 17, 18};
  for (std::uint8_t c = 0; c < 9; ++c) {
    const std::uint8_t op = kOperator[c];
    chip->write(static_cast<std::uint8_t>(0x20 + op), 0x01);
    chip->write(static_cast<std::uint8_t>(0x23 + op), 0x01);
    chip->write(static_cast<std::uint8_t>(0x40 + op), 0x10);
    chip->write(static_cast<std::uint8_t>(0x43 + op), 0x00);
    chip->write(static_cast<std::uint8_t>(0x60 + op), 0xF4);
    chip->write(static_cast<std::uint8_t>(0x63 + op), 0xF4);
    chip->write(static_cast<std::uint8_t>(0xA0 + c), static_cast<std::uint8_t>(0x40 + 16 * c));
    // Keys the channel on, so it follows the operator and frequency writes.
    chip->write(static_cast<std::uint8_t>(0xB0 + c), 0x31);
  }
  std::vector<std::int16_t> samples(static_cast<std::size_t>(pc::kAudioSampleRate));
  for (auto _ : state) {
    // The chip keeps its state between iterations: each renders the next second of the same held
    // notes, with no new key-on.
    chip->render(samples);
    benchmark::DoNotOptimize(samples.data());
  }
  state.SetLabel("44100 mono samples");
}
BENCHMARK(BM_FmSynthesisOneSecond)->Unit(benchmark::kMillisecond);

}  // namespace
