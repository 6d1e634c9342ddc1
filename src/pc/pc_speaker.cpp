#include "pc/pc_speaker.h"

#include <algorithm>

#include "pc/opl2_emulator.h"

namespace pc {

namespace {

// A time unit is 1/44100 of an input clock: a sample spans kPitClockHz
// units and an input clock kAudioSampleRate units.
constexpr std::int64_t kUnitsPerClock = kAudioSampleRate;
constexpr std::int64_t kUnitsPerSample = kPitClockHz;

std::int64_t unitAt(EmulatedTime t) { return countAtTime(t.ns, kPitClockHz * kAudioSampleRate, kNsPerSecond); }

constexpr std::uint8_t kChannel2Select = 2;
constexpr std::uint8_t kAccessLatch = 0;
constexpr std::uint8_t kAccessLowByte = 1;
constexpr std::uint8_t kAccessHighByte = 2;

}  // namespace

std::int64_t PcSpeaker::Drive::highUnits(std::int64_t from, std::int64_t to) const {
  if (!counting || !square) return to - from;
  const std::int64_t period = count * kUnitsPerClock;
  const std::int64_t high = (count + 1) / 2 * kUnitsPerClock;
  // High units from the wave's start up to `unit`; before the start the
  // output is high too.
  const auto highUpTo = [&](std::int64_t unit) {
    const std::int64_t since = unit - start;
    if (since < 0) return since;
    return since / period * high + std::min(since % period, high);
  };
  return highUpTo(to) - highUpTo(from);
}

bool PcSpeaker::Drive::outputHigh(std::int64_t unit) const { return highUnits(unit, unit + 1) == 1; }

PcSpeaker::PcSpeaker(bool sound) : sound_(sound) { changes_.reserve(64); }

void PcSpeaker::changed(EmulatedTime now) {
  if (sound_) changes_.push_back({unitAt(now), drive_});
}

void PcSpeaker::startCounting(EmulatedTime now) {
  drive_.counting = true;
  drive_.start = (unitAt(now) / kUnitsPerClock + 1) * kUnitsPerClock;
}

void PcSpeaker::writePitControl(EmulatedTime now, std::uint8_t value) {
  const std::uint8_t access = (value >> 4) & 3;
  if ((value >> 6) != kChannel2Select || access == kAccessLatch) return;
  access_ = access;
  low_byte_next_ = true;
  has_count_ = false;
  drive_.square = ((value >> 1) & 3) == 3;
  drive_.counting = false;
  changed(now);
}

void PcSpeaker::writeChannel2(EmulatedTime now, std::uint8_t value) {
  switch (access_) {
    case kAccessLowByte: count_latch_ = value; break;
    case kAccessHighByte: count_latch_ = static_cast<std::uint16_t>(value << 8); break;
    default:
      if (low_byte_next_) {
        count_latch_ = static_cast<std::uint16_t>((count_latch_ & 0xFF00) | value);
        low_byte_next_ = false;
        return;
      }
      count_latch_ = static_cast<std::uint16_t>((count_latch_ & 0x00FF) | (value << 8));
      low_byte_next_ = true;
      break;
  }
  has_count_ = true;
  drive_.count = count_latch_ == 0 ? 65'536 : count_latch_;
  if (drive_.gate) startCounting(now);
  changed(now);
}

void PcSpeaker::writePortB(EmulatedTime now, std::uint8_t value) {
  const bool gate = (value & kPortBTimer2Gate) != 0;
  if (gate && !drive_.gate && has_count_) startCounting(now);
  if (!gate) drive_.counting = false;
  drive_.gate = gate;
  drive_.data = (value & kPortBSpeakerData) != 0;
  port_b_ = value & 0x0F;
  changed(now);
}

std::uint8_t PcSpeaker::readPortB(EmulatedTime now) const {
  return static_cast<std::uint8_t>(port_b_ | (drive_.outputHigh(unitAt(now)) ? kPortBTimer2Output : 0));
}

void PcSpeaker::mixInto(std::int64_t first_sample, std::span<std::int16_t> samples) {
  if (changes_.empty() && !mixed_drive_.data) return;  // the cone rests throughout
  // The cone's position summed over [from, to), in units times the amplitude.
  const auto area = [](const Drive& drive, std::int64_t from, std::int64_t to) -> std::int64_t {
    if (!drive.data || to <= from) return 0;
    return kSpeakerAmplitude * (2 * drive.highUnits(from, to) - (to - from));
  };
  Drive drive = mixed_drive_;
  std::size_t next_change = 0;
  for (std::size_t i = 0; i < samples.size(); ++i) {
    std::int64_t from = (first_sample + static_cast<std::int64_t>(i)) * kUnitsPerSample;
    const std::int64_t to = from + kUnitsPerSample;
    std::int64_t sum = 0;
    while (next_change < changes_.size() && changes_[next_change].unit < to) {
      sum += area(drive, from, changes_[next_change].unit);
      from = std::max(from, changes_[next_change].unit);
      drive = changes_[next_change].drive;
      ++next_change;
    }
    sum += area(drive, from, to);
    const std::int64_t mixed = samples[i] + sum / kUnitsPerSample;
    samples[i] = static_cast<std::int16_t>(std::clamp<std::int64_t>(mixed, -32768, 32767));
  }
  mixed_drive_ = drive;
  changes_.erase(changes_.begin(), changes_.begin() + static_cast<std::ptrdiff_t>(next_change));
}

}  // namespace pc
