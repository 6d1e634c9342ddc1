// The tune as a listener takes it away: played through its loops and faded
// out, as sound (WAV), or as the chip's register writes (VGM), made alike by
// zuv-music and by the page.
//
// The sound is the player's: the core ticking at the PIT's rate with the FM
// emulator behind it, each tick's writes on its sample (tune_length.h), the
// samples before it rendered first. It plays to the end of the N-th loop
// from the start (the end, for a tune that never loops), and goes on
// playing while it fades. The fade scales the samples, the gain falling as
// the square of the time left, so the level sinks evenly to the ear and
// reaches silence at the fade's end. The player's own fade-out (the one the
// program ends its music with) is not used: it lasts 63 ticks whatever the
// listener asks, and it changes the chip's writes, while this fade leaves
// them the tune's, so the sound before the fade is the plain sound sample
// for sample and the VGM holds the same writes.
//
// The VGM holds the start and the ticks up to the end of the loop from
// which the tune repeats exactly (repeatingLoopStart), its loop point on
// that loop's first tick; a VGM player plays the loop again and fades by
// itself. The start's chip reset is not written: a VGM player's chip starts
// with every register 0, as a reset leaves it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "music/hsc_player.h"
#include "output/output_file.h"
#include "output/wav_file.h"
#include "pc/opl2_emulator.h"

namespace tools::zuv_music {

// The title of the program's own tune, the name.
inline constexpr std::string_view kProgramTuneTitle = "ZUV issue #5 (August 1995)";

// The AdLib card's YM3812 runs at the NTSC colour burst's 3,579,545 Hz
// (the PC's 14.318 MHz crystal over four).
inline constexpr std::uint32_t kAdlibClockHz = 3'579'545;

struct Listening {
  std::int64_t loops = 2;
  std::int64_t fadeSeconds = 8;             // 0: no fade, the sound ends with the loop
  std::optional<std::int64_t> mostSeconds;  // the sound is cut there when it is longer
};

// The tune's sound through a listening, a tick's samples at a time.
class TuneSound {
 public:
  TuneSound(std::span<const std::uint8_t> module, pc::FmEmulator emulator, const Listening& listening);

  std::int64_t totalSamples() const { return end_; }
  std::int64_t fadeStart() const { return fade_start_; }  // the first faded sample
  // The samples up to the next tick's writes, or to the end, faded; empty
  // once the end is reached.
  std::span<const std::int16_t> next();
  // The player, for a progress line, and the ticks it has played.
  const music::HscPlayerState& player() const { return player_; }
  std::int64_t ticks() const { return tick_; }

 private:
  static void reset(void* self);
  static void write(void* self, std::uint8_t reg, std::uint8_t value);
  music::ChipWriter writer() { return {this, reset, write}; }

  std::unique_ptr<pc::Opl2Emulator> chip_;
  music::HscPlayerState player_;
  std::int64_t tick_ = 0;
  std::int64_t sample_ = 0;  // the next sample to render
  std::int64_t fade_start_ = 0;
  std::int64_t fade_samples_ = 0;
  std::int64_t end_ = 0;
  std::vector<std::int16_t> samples_;
};

// The sound of a listening as a WAV file, 44,100 Hz mono 16-bit, written as
// it is made, some ticks at a time, so that the page can make it between
// its frames. Throws output::OutputError.
class TuneWav {
 public:
  TuneWav(std::span<const std::uint8_t> module, pc::FmEmulator emulator, const Listening& listening,
          output::OutputFile out);

  // Writes the sound of up to `ticks` more ticks; once the sound has ended,
  // completes and commits the file and returns true.
  bool writeTicks(std::int64_t ticks);
  // How far it has come, of how far it goes, in samples.
  std::int64_t samplesWritten() const { return written_; }
  std::int64_t totalSamples() const { return sound_.totalSamples(); }

 private:
  TuneSound sound_;
  output::WavWriter wav_;
  std::int64_t written_ = 0;
};

// The whole WAV at once.
void writeTuneWav(std::span<const std::uint8_t> module, pc::FmEmulator emulator, const Listening& listening,
                  output::OutputFile out);

// The tune's VGM, its track named `title`; throws output::OutputError.
void writeTuneVgm(std::span<const std::uint8_t> module, std::string_view title, output::OutputFile out);

}  // namespace tools::zuv_music
