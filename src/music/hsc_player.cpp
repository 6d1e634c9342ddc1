#include "music/hsc_player.h"

#include <algorithm>

namespace music {

namespace {

// F-numbers of C to B; the block gives the octave.
constexpr std::array<std::uint16_t, 12> kNoteFrequency = {363, 385, 408, 432, 458, 485, 514, 544, 577, 611, 647, 686};

constexpr std::uint8_t kFirstDrumChannel = 6;
constexpr int kBlockUnit = 4;  // the block's lowest bit in B0h+c
// Notes 1..96 sound (eight octaves); 0 is no note, the others pause.
constexpr int kHighestNote = 96;

// Where each instrument byte but the fine tune and C0h+c's goes, relative to
// the channel's modulator operator, in the order in which an instrument is
// loaded after the note-off and C0h+c: the levels last.
struct InstrumentRegister {
  InstrumentByte byte;
  int base;
};
constexpr int kCarrier = pc::kOplCarrierAfterModulator;
constexpr std::array<InstrumentRegister, 10> kOperatorBytes = {{
    {InstrumentByte::carrierTremoloVibratoMultiple, pc::kOplTremoloVibratoMultiple + kCarrier},
    {InstrumentByte::modulatorTremoloVibratoMultiple, pc::kOplTremoloVibratoMultiple},
    {InstrumentByte::carrierAttackDecay, pc::kOplAttackDecay + kCarrier},
    {InstrumentByte::modulatorAttackDecay, pc::kOplAttackDecay},
    {InstrumentByte::carrierSustainRelease, pc::kOplSustainRelease + kCarrier},
    {InstrumentByte::modulatorSustainRelease, pc::kOplSustainRelease},
    {InstrumentByte::carrierWaveform, pc::kOplWaveform + kCarrier},
    {InstrumentByte::modulatorWaveform, pc::kOplWaveform},
    {InstrumentByte::carrierLevel, pc::kOplLevel + kCarrier},
    {InstrumentByte::modulatorLevel, pc::kOplLevel},
}};

bool isLevelRegister(int reg) { return pc::isOperatorOffset(reg - pc::kOplLevel); }

std::uint8_t fadedLevel(std::uint8_t value, int step) {
  const int level = std::min(static_cast<int>(pc::kOplTotalLevelBits), (value & pc::kOplTotalLevelBits) + step);
  return static_cast<std::uint8_t>((value & pc::kOplKeyScaleLevelBits) | level);
}

void writeChip(HscPlayerState& p, const ChipWriter& chip, int reg, std::uint8_t value) {
  p.chipRegisters[static_cast<std::size_t>(reg)] = value;
  chip.write(chip.context, static_cast<std::uint8_t>(reg), value);
}

// A write of the tune: seen by the chip as it stands, faded, or not at all.
void writeTune(HscPlayerState& p, const ChipWriter& chip, int reg, int value) {
  const auto byte = static_cast<std::uint8_t>(value);
  p.tuneRegisters[static_cast<std::size_t>(reg)] = byte;
  if (p.playState == PlayState::faded) return;
  const bool faded = p.playState == PlayState::fadingOut && isLevelRegister(reg);
  writeChip(p, chip, reg, faded ? fadedLevel(byte, p.fadeOutStep) : byte);
}

// The loaded bytes of a channel's instrument, named as their registers are.
std::uint8_t channelInstrumentByte(const HscPlayerState& p, int channel, InstrumentByte byte) {
  return instrumentByte(p.module, p.channels[static_cast<std::size_t>(channel)].instrument, byte);
}
std::uint8_t feedbackConnection(const HscPlayerState& p, int channel) {
  return channelInstrumentByte(p, channel, InstrumentByte::feedbackConnection);
}
std::uint8_t carrierLevel(const HscPlayerState& p, int channel) {
  return channelInstrumentByte(p, channel, InstrumentByte::carrierLevel);
}
std::uint8_t modulatorLevel(const HscPlayerState& p, int channel) {
  return channelInstrumentByte(p, channel, InstrumentByte::modulatorLevel);
}
std::uint8_t fineTune(const HscPlayerState& p, int channel) {
  return channelInstrumentByte(p, channel, InstrumentByte::fineTune);
}

bool isAdditive(const HscPlayerState& p, int channel) {
  return (feedbackConnection(p, channel) & pc::kOplAdditive) != 0;
}

int op(int channel) { return pc::kOplModulatorOffset[static_cast<std::size_t>(channel)]; }

void loadInstrument(HscPlayerState& p, const ChipWriter& chip, int channel, int number) {
  p.channels[static_cast<std::size_t>(channel)].instrument = static_cast<std::uint8_t>(number);
  writeTune(p, chip, pc::kOplKeyBlock + channel, 0);
  writeTune(p, chip, pc::kOplFeedbackConnection + channel, feedbackConnection(p, channel));
  for (const InstrumentRegister& r : kOperatorBytes) {
    writeTune(p, chip, r.base + op(channel), channelInstrumentByte(p, channel, r.byte));
  }
}

void setCarrierLevel(HscPlayerState& p, const ChipWriter& chip, int channel, int level) {
  writeTune(p, chip, pc::kOplLevel + kCarrier + op(channel),
            level | (carrierLevel(p, channel) & pc::kOplKeyScaleLevelBits));
}

void setModulatorLevel(HscPlayerState& p, const ChipWriter& chip, int channel, int level) {
  writeTune(p, chip, pc::kOplLevel + op(channel), level | (modulatorLevel(p, channel) & pc::kOplKeyScaleLevelBits));
}

// The fade-in's volume: the carrier, and the modulator when it is heard too;
// an FM modulator gets the instrument's own level back.
void setFadeInVolume(HscPlayerState& p, const ChipWriter& chip, int channel, int level) {
  setCarrierLevel(p, chip, channel, level);
  if (isAdditive(p, channel)) {
    setModulatorLevel(p, chip, channel, level);
  } else {
    writeTune(p, chip, pc::kOplLevel + op(channel), modulatorLevel(p, channel));
  }
}

// F-number bits 8 and up go into the shadow unmasked, as the tunes expect.
void setFrequency(HscPlayerState& p, const ChipWriter& chip, int channel, std::uint16_t frequency) {
  ChannelState& ch = p.channels[static_cast<std::size_t>(channel)];
  ch.keyBlock = static_cast<std::uint8_t>((ch.keyBlock & ~pc::kOplFrequencyHighBits) | (frequency >> 8));
  writeTune(p, chip, pc::kOplFrequencyLow + channel, frequency & 0xFF);
  writeTune(p, chip, pc::kOplKeyBlock + channel, ch.keyBlock);
}

// Six-voice mode: channels 6..8 strike the drums through BDh (bass drum;
// hi-hat with the two tom-toms' bits; cymbal with the snare's), each first
// released; every note in this mode then writes BDh.
void writeRhythm(HscPlayerState& p, const ChipWriter& chip, int channel) {
  struct Drum {
    std::uint8_t release, strike;
  };
  constexpr std::array<Drum, 3> kDrums = {{
      {pc::kOplBassDrum, pc::kOplRhythmMode | pc::kOplBassDrum},
      {pc::kOplHiHat, pc::kOplRhythmMode | pc::kOplHiHat},
      {pc::kOplTopCymbal, pc::kOplRhythmMode | pc::kOplTopCymbal},
  }};
  if (channel >= kFirstDrumChannel) {
    const Drum& drum = kDrums[static_cast<std::size_t>(channel - kFirstDrumChannel)];
    writeTune(p, chip, pc::kOplRhythm, p.rhythm & ~drum.release);
    p.rhythm = static_cast<std::uint8_t>(p.rhythm | drum.strike);
  }
  writeTune(p, chip, pc::kOplRhythm, p.rhythm);
}

void playNote(HscPlayerState& p, const ChipWriter& chip, int channel, int note) {
  ChannelState& ch = p.channels[static_cast<std::size_t>(channel)];
  const bool drum = p.sixVoice && channel >= kFirstDrumChannel;
  if (note > kHighestNote) {
    ch.keyBlock = static_cast<std::uint8_t>(ch.keyBlock & ~pc::kOplKeyOn);
    writeTune(p, chip, pc::kOplKeyBlock + channel, ch.keyBlock);
    return;
  }
  const int key = note - 1;
  const int block = key / 12;
  ch.frequency =
      static_cast<std::uint16_t>(kNoteFrequency[static_cast<std::size_t>(key % 12)] + fineTune(p, channel) + ch.slide);
  ch.keyBlock = static_cast<std::uint8_t>(block * kBlockUnit + (drum ? 0 : pc::kOplKeyOn));
  writeTune(p, chip, pc::kOplKeyBlock + channel, 0);
  setFrequency(p, chip, channel, ch.frequency);
  if (p.sixVoice) writeRhythm(p, chip, channel);
  p.triggers[static_cast<std::size_t>(channel)] = kChannelTriggered;
  p.lastNote[static_cast<std::size_t>(channel)] = static_cast<std::uint8_t>(note);
}

void slide(HscPlayerState& p, const ChipWriter& chip, int channel, int delta, bool with_note) {
  ChannelState& ch = p.channels[static_cast<std::size_t>(channel)];
  ch.frequency = static_cast<std::uint16_t>(ch.frequency + delta);
  ch.slide = static_cast<std::uint16_t>(ch.slide + delta);
  if (!with_note) setFrequency(p, chip, channel, ch.frequency);
}

void runEffect(HscPlayerState& p, const ChipWriter& chip, int channel, int note, int effect) {
  const int x = effect & 0x0F;
  switch (effect >> 4) {
    case 0x0:
      if (x == 1) p.patternBreak = true;
      if (x == 3) p.fadeIn = 31;
      if (x == 5) p.sixVoice = true;
      if (x == 6) p.sixVoice = false;
      break;
    case 0x1: slide(p, chip, channel, x, note != 0); break;
    case 0x2: slide(p, chip, channel, -x, note != 0); break;
    case 0x6:
      writeTune(p, chip, pc::kOplFeedbackConnection + channel,
                (feedbackConnection(p, channel) & pc::kOplAdditive) + 2 * x);
      break;
    case 0xA: setCarrierLevel(p, chip, channel, 4 * x); break;
    case 0xB: setModulatorLevel(p, chip, channel, 4 * x); break;
    case 0xC:
      setCarrierLevel(p, chip, channel, 4 * x);
      if (isAdditive(p, channel)) setModulatorLevel(p, chip, channel, 4 * x);
      break;
    case 0xD:
      p.patternBreak = true;
      p.orderPosition = static_cast<std::uint8_t>(x);
      break;
    case 0xF:
      p.speed = static_cast<std::uint8_t>(x + 1);
      p.ticksToRow = p.speed;
      break;
    default: break;
  }
}

void playCell(HscPlayerState& p, const ChipWriter& chip, int channel, int note, int effect) {
  if (note & 0x80) {
    // An instrument change; numbers past the table name no instrument.
    if (effect < kInstrumentCount) loadInstrument(p, chip, channel, effect);
    return;
  }
  if (note != 0) p.channels[static_cast<std::size_t>(channel)].slide = 0;
  runEffect(p, chip, channel, note, effect);
  if (p.fadeIn != 0) setFadeInVolume(p, chip, channel, 2 * p.fadeIn);
  if (note != 0) playNote(p, chip, channel, note);
}

bool isPattern(std::uint8_t entry) { return entry < kOrderJump; }
bool isJump(std::uint8_t entry) { return entry >= kOrderJump && entry != kOrderEnd; }

// Follows end markers and jumps from the current order position to the
// pattern to play, on the same tick. Where AdPlug's player would read outside
// its pattern table, this one goes on as the list means: an end marker onto
// a jump follows the jump, a jump that lands on anything but a pattern is
// the end of the list, and a list that leads nowhere (one that starts with an
// end marker, jumps in a circle) plays nothing (false).
bool findPattern(HscPlayerState& p) {
  bool restarted = false;
  std::uint8_t entry = p.orders[p.orderPosition];
  if (entry == kOrderEnd) {
    p.orderPosition = 0;
    restarted = true;
    entry = p.orders[0];
  }
  // Every pass but the last lands on a new position, or the list has a cycle.
  for (int hop = 0; hop <= kOrderListSize && isJump(entry); ++hop) {
    p.orderPosition = static_cast<std::uint8_t>(entry & 0x7F);
    p.row = 0;
    entry = p.orders[p.orderPosition];
    if (!isPattern(entry)) {
      p.orderPosition = 0;
      restarted = true;
      entry = p.orders[0];
    }
  }
  if (restarted) ++p.loopsPlayed;
  return isPattern(entry);
}

void nextOrderPosition(HscPlayerState& p) {
  if (p.orderPosition >= kLastOrderPosition) {
    p.orderPosition = 0;
    ++p.loopsPlayed;
  } else {
    ++p.orderPosition;
  }
  p.row = 0;
}

void playRow(HscPlayerState& p, const ChipWriter& chip) {
  if (p.fadeIn != 0) --p.fadeIn;
  if (!findPattern(p)) return;
  const std::uint8_t pattern = p.orders[p.orderPosition];
  p.playedPosition = p.orderPosition;
  p.playedPattern = pattern;
  p.playedRow = p.row;
  ++p.rowsPlayed;
  const std::size_t row_offset = kPatternsOffset + pattern * kPatternSize + p.row * 2u * kChannelCount;
  for (int c = 0; c < kChannelCount; ++c) {
    const std::size_t cell = row_offset + 2u * static_cast<std::size_t>(c);
    playCell(p, chip, c, p.module[cell], p.module[cell + 1]);
  }
  if (p.patternBreak) {
    p.patternBreak = false;
    nextOrderPosition(p);
  } else if (++p.row == kRowsPerPattern) {
    nextOrderPosition(p);
  }
}

void silence(HscPlayerState& p, const ChipWriter& chip) {
  for (int c = 0; c < kChannelCount; ++c) {
    const int key_block = pc::kOplKeyBlock + c;
    writeChip(p, chip, key_block, p.chipRegisters[static_cast<std::size_t>(key_block)] & ~pc::kOplKeyOn);
  }
  writeChip(p, chip, pc::kOplRhythm, 0);
  for (int c = 0; c < kChannelCount; ++c) {
    for (int carrier = 0; carrier <= kCarrier; carrier += kCarrier) {
      const int o = op(c) + carrier;
      const auto level = static_cast<std::size_t>(pc::kOplLevel + o);
      const auto release = static_cast<std::size_t>(pc::kOplSustainRelease + o);
      writeChip(p, chip, static_cast<int>(level), p.chipRegisters[level] | pc::kOplTotalLevelBits);
      writeChip(p, chip, static_cast<int>(release), p.chipRegisters[release] | pc::kOplReleaseRateBits);
    }
  }
}

// Brings the chip's level registers to the tune's levels faded by the
// current step, writing only those that change.
void fadeLevels(HscPlayerState& p, const ChipWriter& chip) {
  for (int reg = pc::kOplLevel; reg < pc::kOplLevel + pc::kOplOperatorOffsets; ++reg) {
    if (!isLevelRegister(reg)) continue;
    const std::uint8_t level = fadedLevel(p.tuneRegisters[static_cast<std::size_t>(reg)], p.fadeOutStep);
    if (level != p.chipRegisters[static_cast<std::size_t>(reg)]) writeChip(p, chip, reg, level);
  }
}

}  // namespace

std::string_view moduleProblem(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < kMinModuleSize)
    return "too short: a module has at least 2739 bytes (instruments, order list, a pattern)";
  if (bytes.size() > kMaxModuleSize) return "too long: a module has at most 59188 bytes (fifty patterns)";
  return {};
}

int patternCountOf(std::size_t module_size) {
  if (module_size < kPatternsOffset) return 0;
  return static_cast<int>(std::min<std::size_t>(kMaxPatterns, (module_size - kPatternsOffset) / kPatternSize));
}

std::uint8_t instrumentByte(std::span<const std::uint8_t> module, int number, InstrumentByte byte) {
  const std::uint8_t stored = module[static_cast<std::size_t>(number * kInstrumentSize + static_cast<int>(byte))];
  if (byte == InstrumentByte::carrierLevel || byte == InstrumentByte::modulatorLevel) {
    return (stored & 0x40) ? static_cast<std::uint8_t>(stored ^ 0x80) : stored;
  }
  if (byte == InstrumentByte::fineTune) return static_cast<std::uint8_t>(stored >> 4);
  return stored;
}

bool startHsc(HscPlayerState& p, std::span<const std::uint8_t> module, const ChipWriter& chip) {
  if (!moduleProblem(module).empty()) return false;
  p = HscPlayerState{};
  p.module = module;
  p.patternCount = patternCountOf(module.size());
  for (int i = 0; i < kOrderListSize; ++i) {
    const std::uint8_t entry = module[kOrderListOffset + static_cast<std::size_t>(i)];
    const int target = entry & 0x7F;
    p.orders[static_cast<std::size_t>(i)] =
        (target > kHighestOrderTarget || target >= p.patternCount) ? kOrderEnd : entry;
  }
  p.playState = PlayState::playing;
  chip.reset(chip.context);
  writeTune(p, chip, pc::kOplTest, pc::kOplWaveformSelectEnable);
  // CSM mode on: part of the HSC player's start-up, kept so that the writes
  // match those of AdPlug's player, the oracle they are checked against. It
  // changes no sound: CSM keys the channels only when timer 1 overflows, and
  // no timer is ever started.
  writeTune(p, chip, pc::kOplCsmKeyboardSplit, pc::kOplCsmMode);
  writeTune(p, chip, pc::kOplRhythm, 0);
  for (int c = 0; c < kChannelCount; ++c) loadInstrument(p, chip, c, c);
  return true;
}

void tickHsc(HscPlayerState& p, const ChipWriter& chip) {
  p.triggers.fill(0);
  if (p.playState == PlayState::stopped) return;
  ++p.ticksPlayed;
  if (p.playState == PlayState::fadingOut) ++p.fadeOutStep;
  if (--p.ticksToRow == 0) {
    p.ticksToRow = p.speed;
    playRow(p, chip);
  }
  if (p.playState != PlayState::fadingOut) return;
  fadeLevels(p, chip);
  if (p.fadeOutStep >= kFadeOutTicks) {
    silence(p, chip);
    p.playState = PlayState::faded;
  }
}

void fadeOutHsc(HscPlayerState& p) {
  if (p.playState != PlayState::playing) return;
  p.playState = PlayState::fadingOut;
  p.fadeOutStep = 0;
}

void stopHsc(HscPlayerState& p, const ChipWriter& chip) {
  if (p.playState == PlayState::stopped) return;
  silence(p, chip);
  p.playState = PlayState::stopped;
  p.triggers.fill(0);
}

bool sameCourse(const HscPlayerState& a, const HscPlayerState& b) {
  const auto same_channel = [](const ChannelState& x, const ChannelState& y) {
    return x.instrument == y.instrument && x.slide == y.slide && x.frequency == y.frequency && x.keyBlock == y.keyBlock;
  };
  return a.playState == b.playState && a.orderPosition == b.orderPosition && a.row == b.row && a.speed == b.speed &&
         a.ticksToRow == b.ticksToRow && a.patternBreak == b.patternBreak && a.sixVoice == b.sixVoice &&
         a.rhythm == b.rhythm && a.fadeIn == b.fadeIn &&
         std::equal(a.channels.begin(), a.channels.end(), b.channels.begin(), same_channel);
}

}  // namespace music
