// The AdLib card's two ports, in front of an OPL2 (YM3812):
//
//   388h  write  register index;  read: status (timer flags; 0 here, as no
//                timer of the chip is ever started)
//   389h  write  data for the selected register
//
// The card holds the chip's 256 register bytes. Every data write is logged
// with its emulated time, and, when sound is on, the FM emulator is brought
// up to that time before the write so the change lands on its sample: at
// once, or, synthesising in batches, when the samples are taken, the writes
// kept until then with their times and played into the emulator in order.
// The samples are the same either way; a batch runs the emulator in one
// stretch, while its code and state are in the host's caches.
//
// The chip's registers, as the YM3812 application manual lays them out (the
// ones this card's users write; timers 02h-04h are never started here):
//
//   System-wide registers:
//     01 --x----- waveform select enable: E0h-F5h take effect
//     08 x------- CSM speech mode: timer 1 overflows key every channel
//        -x------ keyboard split (NTS)
//     BD x------- tremolo depth
//        -x------ vibrato depth
//        --x----- rhythm mode: channels 6-8 become the five drums
//        ---x---- bass drum      (channel 6)
//        ----x--- snare drum     (channel 7, carrier)
//        -----x-- tom-tom        (channel 8, modulator)
//        ------x- top cymbal     (channel 8, carrier)
//        -------x hi-hat         (channel 7, modulator)
//
//   Per operator, at base + operator offset (00h-05h, 08h-0Dh, 10h-15h):
//     20 x------- tremolo
//        -x------ vibrato
//        --x----- sustained envelope
//        ---x---- key scale rate
//        ----xxxx frequency multiple
//     40 xx------ key scale level
//        --xxxxxx total level: attenuation in 0.75 dB steps, 3Fh the quietest
//     60 xxxx---- attack rate
//        ----xxxx decay rate
//     80 xxxx---- sustain level
//        ----xxxx release rate (0Fh the fastest)
//     E0 ------xx waveform
//
//   Per channel, at base + channel (0..8):
//     A0 xxxxxxxx F-number, low 8 bits
//     B0 --x----- key on
//        ---xxx-- block (octave)
//        ------xx F-number, high 2 bits
//     C0 ----xxx- feedback of the modulator into itself
//        -------x connection: 1 both operators heard (additive), 0 FM
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "pc/emulated_time.h"
#include "pc/opl2_emulator.h"

namespace pc {

inline constexpr std::uint16_t kPortAdlibIndex = 0x388;
inline constexpr std::uint16_t kPortAdlibData = 0x389;

inline constexpr std::uint8_t kOplTest = 0x01;
inline constexpr std::uint8_t kOplCsmKeyboardSplit = 0x08;
inline constexpr std::uint8_t kOplRhythm = 0xBD;
inline constexpr std::uint8_t kOplTremoloVibratoMultiple = 0x20;
inline constexpr std::uint8_t kOplLevel = 0x40;
inline constexpr std::uint8_t kOplAttackDecay = 0x60;
inline constexpr std::uint8_t kOplSustainRelease = 0x80;
inline constexpr std::uint8_t kOplWaveform = 0xE0;
inline constexpr std::uint8_t kOplFrequencyLow = 0xA0;
inline constexpr std::uint8_t kOplKeyBlock = 0xB0;
inline constexpr std::uint8_t kOplFeedbackConnection = 0xC0;

// Bits of 01h, 08h and BDh.
inline constexpr std::uint8_t kOplWaveformSelectEnable = 0x20;
inline constexpr std::uint8_t kOplCsmMode = 0x80;
inline constexpr std::uint8_t kOplRhythmMode = 0x20;
inline constexpr std::uint8_t kOplBassDrum = 0x10;
inline constexpr std::uint8_t kOplTopCymbal = 0x02;
inline constexpr std::uint8_t kOplHiHat = 0x01;
inline constexpr std::uint8_t kOplDrumBits = 0x1F;
// Bits of the per-operator 40h and 80h and the per-channel B0h and C0h.
inline constexpr std::uint8_t kOplKeyScaleLevelBits = 0xC0;
inline constexpr std::uint8_t kOplTotalLevelBits = 0x3F;
inline constexpr std::uint8_t kOplReleaseRateBits = 0x0F;
inline constexpr std::uint8_t kOplKeyOn = 0x20;
inline constexpr std::uint8_t kOplFrequencyHighBits = 0x03;
inline constexpr std::uint8_t kOplAdditive = 0x01;

inline constexpr int kOplChannels = 9;
// The operator offset of channel c's modulator; its carrier's is 3 above.
inline constexpr std::array<std::uint8_t, kOplChannels> kOplModulatorOffset = {0, 1, 2, 8, 9, 10, 16, 17, 18};
inline constexpr int kOplCarrierAfterModulator = 3;
// Offsets 00h..15h, of which 06h, 07h, 0Eh and 0Fh name no operator.
inline constexpr int kOplOperatorOffsets = 0x16;
constexpr bool isOperatorOffset(int offset) { return offset >= 0 && offset < kOplOperatorOffsets && (offset & 7) < 6; }

struct Opl2Write {
  EmulatedTime time;
  std::uint8_t reg;
  std::uint8_t value;
  friend bool operator==(const Opl2Write&, const Opl2Write&) = default;
};

class Opl2Ports {
 public:
  // emulator may be null: registers and the log still work, no samples.
  explicit Opl2Ports(std::unique_ptr<Opl2Emulator> emulator);
  // Whether the emulator is brought up to the writes only when the samples
  // are taken (off: at each write).
  void setBatched(bool batched) { batched_ = batched; }

  void writeIndex(std::uint8_t index) { index_ = index; }
  void writeData(EmulatedTime now, std::uint8_t value);
  std::uint8_t readStatus() const { return 0; }

  const std::array<std::uint8_t, 256>& registers() const { return registers_; }
  const std::vector<Opl2Write>& log() const { return log_; }
  void setLogging(bool on) { logging_ = on; }

  // Renders the sound up to time `until` and appends every sample rendered
  // since the last call to `out`.
  void takeSamples(EmulatedTime until, std::vector<std::int16_t>& out);
  bool hasSound() const { return emulator_ != nullptr; }

  // Unheard: writes reach only the register image, the emulator is not run
  // and no samples are made (takeSamples is not called meanwhile).
  void silence();
  // Heard again from `now` on: the emulator is reset and given the register
  // image, key-on bits last, as though the program had written it all at
  // `now`, after the emulator has rendered silence for as many samples as
  // bring its free-running counters to where a run since the start has
  // them (Opl2Emulator::cycleSamples). What the image cannot hold starts
  // afresh there: each operator keyed on at `now` begins its attack from
  // silence, its phase at 0, where an unbroken run's is part-way through
  // its note; the samples equal such a run's once every channel has begun
  // a new note and its envelope has come to the same point (the attack's
  // end, or the release's), and not before.
  void resumeAt(EmulatedTime now);

 private:
  std::unique_ptr<Opl2Emulator> emulator_;
  std::array<std::uint8_t, 256> registers_{};
  std::uint8_t index_ = 0;
  std::vector<Opl2Write> log_;
  bool logging_ = false;
  // Renders from the last rendered sample up to time `until` into rendered_.
  void catchUp(EmulatedTime until);

  bool batched_ = false;
  bool silent_ = false;
  std::vector<Opl2Write> pending_;  // batched: written, not yet played into the emulator
  std::int64_t samples_rendered_ = 0;
  std::vector<std::int16_t> rendered_;  // rendered, not yet taken
};

}  // namespace pc
