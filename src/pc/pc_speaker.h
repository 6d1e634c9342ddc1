// The PC speaker and what drives it: channel 2 of the 8254 timer (PIT) and
// the speaker bits of system control port B.
//
//   43h  write  PIT control word:
//               bits 7-6  channel: 10 selects channel 2; words for channels
//                         0 and 1 are ignored (channel 0 keeps its power-on
//                         divisor in this machine, channel 1 refreshes memory)
//               bits 5-4  access: 01 low byte, 10 high byte, 11 low then
//                         high byte; 00 (latch the count for reading) is
//                         ignored, as the count is not read back
//               bits 3-1  mode: 011 (or 111) square wave; in the other modes
//                         the output is held high (no tone)
//               bit 0     BCD counting, treated as binary
//   42h  write  channel 2's count, in the access the control word chose;
//               a count of 0 stands for 65536.  read: FFh (not modelled)
//   61h  write  bit 0  channel 2's gate
//               bit 1  speaker data: the speaker is driven by channel 2's
//                      output AND this bit
//        read   bits 0-3 as written, bit 5 channel 2's output, others 0
//
// In mode 3 a control word sets the output high and stops the count; once
// the count N is complete, and from every rise of the gate, the channel
// counts from the next input clock (1,193,182 Hz) and its output is a square
// wave of 1,193,182 / N Hz: high for ceil(N / 2) clocks, low for floor(N / 2).
// The gate low holds the output high. A new count starts the wave afresh.
//
// The BIOS beep programs a count of 1331 (896 Hz) and sets bits 0 and 1 for
// 31/64 of a second.
//
// The sound: while bit 1 is set the cone is pushed out while the output is
// high and pulled in while it is low, kSpeakerAmplitude either way; with
// bit 1 clear it rests at 0. That position is a run of steps at exact
// moments of emulated time; each step is laid into the samples as a
// band-limited step (the integral of a windowed-sinc low-pass filter that
// passes up to about 18 kHz and stops everything from half the sample rate
// on), so a tone keeps its exact pitch and duty at any sample rate and none
// of the square wave's harmonics above half the sample rate folds back into
// the band as a partial between its harmonics. A wave whose fundamental lies
// above half the sample rate has nothing in the band but its mean, and is
// heard as that. The filter is symmetric, so the speaker's sound comes
// kSpeakerDelaySamples (0.73 ms) after the moment of its step: a sample
// depends only on the steps before its end.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "pc/emulated_time.h"

namespace pc {

inline constexpr std::uint16_t kPortPitChannel2 = 0x42;
inline constexpr std::uint16_t kPortPitControl = 0x43;
inline constexpr std::uint16_t kPortSystemControlB = 0x61;

inline constexpr std::uint8_t kPortBTimer2Gate = 0x01;
inline constexpr std::uint8_t kPortBSpeakerData = 0x02;
inline constexpr std::uint8_t kPortBTimer2Output = 0x20;

inline constexpr std::int64_t kPitClockHz = 1'193'182;
inline constexpr std::uint16_t kBeepCount = 1331;  // 1,193,182 / 1331 = 896.5 Hz
inline constexpr std::int64_t kBeepDurationNs = 31 * kNsPerSecond / 64;
// The control word for a tone on channel 2: channel 2, low then high byte,
// mode 3, binary.
inline constexpr std::uint8_t kPitChannel2SquareWave = 0xB6;

// About a quarter of the full scale, comparable to the loudest of the FM
// music, so that a beep is heard plainly over it without clipping.
inline constexpr std::int16_t kSpeakerAmplitude = 4096;
// Half the band-limited step's length, by which the speaker's sound lags.
inline constexpr int kSpeakerDelaySamples = 32;

class PcSpeaker {
 public:
  // sound: keep what mixInto needs; without it the ports work alone.
  explicit PcSpeaker(bool sound);

  void writePitControl(EmulatedTime now, std::uint8_t value);
  void writeChannel2(EmulatedTime now, std::uint8_t value);
  void writePortB(EmulatedTime now, std::uint8_t value);
  std::uint8_t readPortB(EmulatedTime now) const;

  // Adds the speaker's sound to `samples`, the mono samples at
  // kAudioSampleRate numbered from `first_sample` on (rounded, saturating).
  // Calls follow each other: each starts where the last one ended.
  void mixInto(std::int64_t first_sample, std::span<std::int16_t> samples);
  // The sound before sample `first_sample` is not made (unheard): the cone
  // is taken to stand there as the drive the ports have set puts it, and the
  // next mixInto starts at `first_sample`. A step made before it is not
  // laid into the samples after it, so these equal an unbroken run's from
  // the 2 * kSpeakerDelaySamples - 1st on (sample first_sample + 63).
  void passOverTo(std::int64_t first_sample);

 private:
  // What drives the cone from a moment on, in time units of 1/44100 of an
  // input clock (so that sample boundaries and clock edges are both whole).
  struct Drive {
    bool data = false;      // port B bit 1
    bool gate = false;      // port B bit 0
    bool square = false;    // the channel is in mode 3
    bool counting = false;  // a count is complete and the gate is high
    std::int64_t count = 65'536;
    std::int64_t start = 0;  // the unit at which the wave's first high half began
    // The units in [from, to) in which the channel's output is high.
    std::int64_t highUnits(std::int64_t from, std::int64_t to) const;
    bool outputHigh(std::int64_t unit) const;
    bool waving() const { return data && counting && square; }
    // A square wave whose fundamental lies above half the sample rate.
    bool aboveTheBand() const;
    // The cone's position stays as it is until the next change.
    bool steady() const { return !waving() || aboveTheBand(); }
    // The cone's position at `unit` in sample values (kSpeakerAmplitude out,
    // minus it in, 0 at rest); for a wave above the band, its mean.
    double level(std::int64_t unit) const;
  };
  struct Change {
    std::int64_t unit;
    Drive drive;
  };
  // A step of the cone's position at `unit` (from unit - 1 to unit).
  struct Step {
    std::int64_t unit;
    double height;
  };

  // Records that `drive_` holds from `now` on.
  void changed(EmulatedTime now);
  // Starts the wave at the input clock that follows `now`.
  void startCounting(EmulatedTime now);
  // Appends the steps of the cone after unit stepped_to_ up to `to` (included):
  // the wave's own edges, and those of the changes recorded up to then.
  void stepUpTo(std::int64_t to);
  // Appends the edges of `drive`'s wave in (from, to].
  void appendEdges(const Drive& drive, std::int64_t from, std::int64_t to);

  bool sound_;
  Drive drive_;                  // as the ports have set it
  Drive stepped_drive_;          // as it stood at stepped_to_
  std::vector<Change> changes_;  // after stepped_to_, in order
  std::int64_t stepped_to_ = 0;  // the unit up to which steps_ holds the cone's steps
  std::vector<Step> steps_;      // the steps still being laid into samples, in order
  double settled_level_ = 0;     // the cone's position before the first of steps_
  std::uint8_t port_b_ = 0;
  bool low_byte_next_ = true;  // access 11: which byte the next write is
  std::uint8_t access_ = 3;
  std::uint16_t count_latch_ = 0;
  bool has_count_ = false;  // a count is complete since the last control word
};

}  // namespace pc
