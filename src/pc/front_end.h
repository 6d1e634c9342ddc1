// The door between the machine and whoever watches it: an SDL2 window, a
// terminal, or a headless test. The machine calls a front end only at sync
// points, when emulated time crosses the start of a display frame, and only
// through this interface; front ends know nothing else of the machine.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "pc/bios_keyboard.h"
#include "pc/emulated_time.h"
#include "pc/file_progress.h"
#include "pc/vga_dac.h"
#include "pc/vga_text.h"
#include "pc/vga_timing.h"

namespace pc {

// Mono 16-bit samples at this rate reach the front ends.
inline constexpr std::int64_t kAudioSampleRate = 44'100;

// A colour register write that completed during a frame, with the beam
// position at which it happened (where it shows: firstShownAt).
struct DacWrite {
  int line;
  int column;
  std::uint8_t index;
  DacColour colour;
};

// Where on the screen a write first shows: its own line and character clock
// while the line is being displayed; from the start of the next line when it
// came in horizontal blanking (character clocks 80-99), so that a change made
// there colours whole lines from the next one on. Writes from line 400 on
// fall in vertical blanking and show on no line of their frame.
struct ScreenPoint {
  int line;
  int column;
};
constexpr ScreenPoint firstShownAt(const DacWrite& write) {
  if (write.column >= kDisplayedCharacterClocks) return {write.line + 1, 0};
  return {write.line, write.column};
}

// One displayed frame as the adapter scanned it out: the colour registers as
// they stood when line 0 began, the writes made while the frame was scanned,
// and the text memory and cursor at the frame's end.
struct Frame {
  std::int64_t number = 0;  // frame index since power-on
  EmulatedTime start;
  TextMemory text{};
  DacRegisters dac_at_start{};
  std::vector<DacWrite> dac_writes;
  CursorState cursor;
  // Blink: attribute bit 7 and the cursor show for 16 frames and hide for 16.
  bool blinkVisible() const { return (number / 16) % 2 == 0; }
  // Colour registers as they stood after all of the frame's writes.
  DacRegisters dacAtEnd() const;
};

// What a front end may do to the machine at a sync point.
class HostInput {
 public:
  virtual ~HostInput() = default;
  virtual void pressKey(Keystroke key) = 0;
  virtual void pressBreak() = 0;
  // End the program at the next machine operation, with exit status 255.
  virtual void requestClose() = 0;
};

// What a front end asks of the machine, read once when the machine is made.
// One value rather than a call each, so that a front end standing before
// another (places::PlaceFrontEnd) passes all of it on with one call, and a
// part added here reaches the machine through it unchanged.
struct FrontEndNeeds {
  // Whether the front end wants samples at all.
  bool audio = false;
  // The fewest samples the front end takes at once: 0, every sync point's
  // samples, the FM chip brought up to each register write as it is made;
  // more, the samples held back until that many are due, and the chip run
  // over the writes of the whole batch at once: the same samples, the
  // emulator run in one stretch rather than between the program's other
  // work (zuv-bench-fm --paced measures what that saves).
  std::int64_t sound_batch_samples = 0;
  friend bool operator==(const FrontEndNeeds&, const FrontEndNeeds&) = default;
};

// Every part of the door is pure: a front end, and one that stands before
// another, says what it does with each, so the compiler names a part it
// leaves out.
class FrontEnd {
 public:
  virtual ~FrontEnd() = default;

  virtual FrontEndNeeds needs() const = 0;
  // The frame that has just been scanned out.
  virtual void presentFrame(const Frame& frame) = 0;
  // Mono samples at kAudioSampleRate, rendered up to the sync point.
  virtual void playAudio(std::span<const std::int16_t> samples) = 0;
  // Host input that has arrived since the last sync point.
  virtual void pollInput(EmulatedTime now, HostInput& input) = 0;
  // Hold emulated time back to real time (an interactive front end sleeps
  // until the host clock has caught up with `now`); headless returns at once.
  virtual void holdTime(EmulatedTime now) = 0;
  // Bytes the program wrote to DOS standard output.
  virtual void standardOutput(std::string_view bytes) = 0;
  // How far the program has read the file it reads from its start (a long
  // article keeps the reader waiting while it is read), at each sync point
  // where that has changed, before the frame; nullopt once that read is
  // over: the file's end, a seek, a failed read or its close.
  virtual void fileProgress(const std::optional<FileProgress>& progress) = 0;
  // Whether what the machine makes reaches anyone now: false while an
  // earlier reading is run again unseen up to its place (frontends/places).
  // Asked at each sync point, after pollInput. While it is false the
  // machine makes no samples; it keeps the FM chip's registers and the
  // speaker's drive, and brings the sound to them at the sync point where
  // the front end is shown again (Opl2Ports::resumeAt and
  // PcSpeaker::passOverTo say how exactly).
  virtual bool shown() const = 0;
  // Keeps the host served while the machine runs unseen, called at each of
  // its sync points by the front end that stands before this one (in place
  // of presentFrame, pollInput and holdTime): the host's events are read,
  // so that a closed window or an ending signal ends the run, and a browser
  // gets its turn. The front end does this at most as often as its host
  // needs it, by host time, so that most calls cost a clock read. Keys the
  // reader presses meanwhile are dropped. Whether the reader asked to end.
  virtual bool serveHost() = 0;
  // The program has ended with `status`; `final_state` is the screen, the
  // colour registers and the cursor it left (dac_writes empty). Called once.
  virtual void programEnded(const Frame& final_state, int status) = 0;
};

}  // namespace pc
