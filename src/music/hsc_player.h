// The playing core of the HSC-Tracker module player: what one timer tick
// does to the AdLib's registers, with no machine attached.
//
// A module is read in place and never written: the loaded view of its
// instruments (key-scale bits swapped back, fine tune reduced to a nibble) is
// worked out byte by byte as it is read, and only the sanitised order list is
// copied into the state. Every read of the module is inside its tables: the
// order list names only patterns the file holds, rows and channels are in
// range by construction, and instrument numbers above 127 are ignored.
//
// The core reaches the chip through a ChipWriter: two plain function
// pointers and a context, so the machine binding, zuv-music and the tests can
// each put their own chip behind it without any allocation.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "pc/opl2_ports.h"

namespace music {

// Module layout.
inline constexpr int kInstrumentCount = 128;
inline constexpr int kInstrumentSize = 12;
inline constexpr std::size_t kOrderListOffset = 1536;
inline constexpr int kOrderListSize = 51;
inline constexpr std::size_t kPatternsOffset = 1587;
inline constexpr std::size_t kPatternSize = 1152;
inline constexpr int kMaxPatterns = 50;
inline constexpr int kRowsPerPattern = 64;
inline constexpr int kChannelCount = pc::kOplChannels;
// The sizes other HSC players accept: one pattern up to fifty and a byte.
inline constexpr std::size_t kMinModuleSize = kPatternsOffset + kPatternSize;
inline constexpr std::size_t kMaxModuleSize = kPatternsOffset + kMaxPatterns * kPatternSize + 1;

// Order positions run 0..49; position 50 of the list is never played.
inline constexpr int kLastOrderPosition = 49;
// The highest target an order entry may name: pattern 31h, or a jump to
// position 31h. Loading turns entries past it into end markers.
inline constexpr int kHighestOrderTarget = 0x31;
static_assert(kHighestOrderTarget == kMaxPatterns - 1 && kHighestOrderTarget == kLastOrderPosition);
// An order entry after loading: 00h..31h a pattern, 80h..B1h a jump to
// position (entry AND 7Fh), FFh the end of the list.
inline constexpr std::uint8_t kOrderEnd = 0xFF;
inline constexpr std::uint8_t kOrderJump = 0x80;

// The fade-out lasts this many ticks and ends in silence.
inline constexpr int kFadeOutTicks = 63;

// Why a file is not a module, or empty when it is one.
std::string_view moduleProblem(std::span<const std::uint8_t> bytes);
// Whole patterns in a module of this size, at most 50.
int patternCountOf(std::size_t module_size);

// The twelve bytes of an instrument in the order they are stored, each named
// after the OPL2 register it is loaded into, of the channel's carrier or
// modulator operator; the last is the fine tune added to the F-number.
enum class InstrumentByte {
  carrierTremoloVibratoMultiple,    // 20h+op
  modulatorTremoloVibratoMultiple,  // 20h+op
  carrierLevel,                     // 40h+op
  modulatorLevel,                   // 40h+op
  carrierAttackDecay,               // 60h+op
  modulatorAttackDecay,             // 60h+op
  carrierSustainRelease,            // 80h+op
  modulatorSustainRelease,          // 80h+op
  feedbackConnection,               // C0h+c
  carrierWaveform,                  // E0h+op
  modulatorWaveform,                // E0h+op
  fineTune,
};
static_assert(static_cast<int>(InstrumentByte::fineTune) + 1 == kInstrumentSize);

// The loaded view of one byte of instrument `number` (0..127): the two
// levels with bit 7 flipped where bit 6 is set (the format stores the
// key-scale bits swapped), the fine tune reduced to its high nibble, the
// others as stored.
std::uint8_t instrumentByte(std::span<const std::uint8_t> module, int number, InstrumentByte byte);

struct ChipWriter {
  void* context = nullptr;
  void (*reset)(void* context) = nullptr;  // every register to 0
  void (*write)(void* context, std::uint8_t reg, std::uint8_t value) = nullptr;
};

struct ChannelState {
  std::uint8_t instrument = 0;
  std::uint16_t slide = 0;      // the slides since the channel's last note
  std::uint16_t frequency = 0;  // F-number, wrapping at 16 bits
  std::uint8_t keyBlock = 0;    // shadow of B0h+c (pc::kOplKeyBlock): key bit, block, F-number bits 8..
};

// A channel's trigger on a tick it started a note; 0 otherwise.
inline constexpr std::uint8_t kChannelTriggered = 255;

enum class PlayState : std::uint8_t { stopped = 0, playing = 1, fadingOut = 2, faded = 3 };

struct HscPlayerState {
  std::span<const std::uint8_t> module;
  int patternCount = 0;
  std::array<std::uint8_t, kOrderListSize> orders{};  // sanitised

  PlayState playState = PlayState::stopped;
  std::uint8_t orderPosition = 0;  // where the next row comes from
  std::uint8_t row = 0;
  std::uint8_t speed = 2;       // ticks per row
  std::uint8_t ticksToRow = 1;  // ticks until the next row, counting this one
  bool patternBreak = false;
  bool sixVoice = false;
  std::uint8_t rhythm = 0;  // shadow of BDh
  std::uint8_t fadeIn = 0;  // fade-in counter, 31 down to 0
  std::array<ChannelState, kChannelCount> channels{};

  // The row played on the latest tick, for the status record.
  std::uint8_t playedPosition = 0;
  std::uint8_t playedPattern = 0;
  std::uint8_t playedRow = 0;
  std::array<std::uint8_t, kChannelCount> triggers{};  // kChannelTriggered: started a note
  std::array<std::uint8_t, kChannelCount> lastNote{};  // note byte last started

  std::uint8_t fadeOutStep = 0;  // 0..63 while fading out
  std::uint16_t ticksPlayed = 0;
  std::uint16_t rowsPlayed = 0;
  std::uint16_t loopsPlayed = 0;  // returns to position 0 through the end of the list or its wrap

  // What the tune has written, and what the chip holds: they differ in the
  // level registers while fading out, and in everything once faded.
  std::array<std::uint8_t, 256> tuneRegisters{};
  std::array<std::uint8_t, 256> chipRegisters{};
};

// Loads the module and starts it: chip reset, waveform select on, the nine
// channels' instruments, speed 2, the first row due on the next tick.
// Returns false, leaving the player stopped and the chip untouched, when the
// bytes are not a module.
bool startHsc(HscPlayerState& player, std::span<const std::uint8_t> module, const ChipWriter& chip);

// One timer tick: clears the triggers and, when a row is due, plays it.
void tickHsc(HscPlayerState& player, const ChipWriter& chip);

// Starts the fade to silence: every operator's attenuation rises by one step
// a tick while the tune plays on; after kFadeOutTicks ticks the chip is
// silenced and hears nothing more of the tune.
void fadeOutHsc(HscPlayerState& player);

// Keys every channel off, turns the rhythm section off, takes every level
// down and makes every release fastest, and marks the player stopped.
void stopHsc(HscPlayerState& player, const ChipWriter& chip);

// True when two players of the same module, both playing (not fading out),
// make the same writes on every tick from here on: they agree in every field
// those writes depend on (where the next row comes from, the speed and the
// count to the next row, six-voice mode and BDh's shadow, the fade-in, each
// channel's instrument, slide, frequency and B0h shadow). The counters, the
// status record's fields and the register images are not compared: only a
// fade-out or a stop reads the images.
bool sameCourse(const HscPlayerState& a, const HscPlayerState& b);

}  // namespace music
