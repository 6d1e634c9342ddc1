// The emulated PC the viewer runs on: clock, VGA text memory and DAC, input
// status register, BIOS keyboard, timer tick, DOS files and the AdLib card.
//
// Every operation that took time on the real machine charges its cost from
// the speed model and advances the clock; on the way, timer ticks fall due
// (the user tick hook runs while interrupts are enabled) and display frames
// end (sync points: the front end gets the frame, the audio and a chance to
// hand in input and hold time back).
//
// Ports modelled: 3C7h, 3C8h, 3C9h (DAC), 3DAh (input status), 388h, 389h
// (AdLib), 42h, 43h, 61h (the PC speaker, with its PIT channel). Other ports
// read FFh and ignore writes, as an empty ISA bus does. With sound on, the
// audio is the FM sound and the speaker's, mixed.
#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "pc/bios_keyboard.h"
#include "pc/dos_file.h"
#include "pc/emulated_time.h"
#include "pc/file_progress.h"
#include "pc/front_end.h"
#include "pc/opl2_emulator.h"
#include "pc/opl2_ports.h"
#include "pc/pc_speaker.h"
#include "pc/pit.h"
#include "pc/program_exit.h"
#include "pc/speed_model.h"
#include "pc/vga_dac.h"
#include "pc/vga_text.h"
#include "pc/vga_timing.h"

namespace pc {

struct MachineConfig {
  SpeedModel speed = kPc486Speed;
  std::filesystem::path current_directory = ".";
  bool sound = false;  // render the FM emulator and the speaker, and hand samples to the front end
  FmEmulator fm_emulator = FmEmulator::nuked;
};

// A front end that watches nothing: for tests that drive the machine alone,
// and the base of a test's or a benchmark's front end that watches only
// what it overrides.
class NullFrontEnd : public FrontEnd {
 public:
  void presentFrame(const Frame&) override {}
  void playAudio(std::span<const std::int16_t>) override {}
  void pollInput(EmulatedTime, HostInput&) override {}
  void holdTime(EmulatedTime) override {}
  void standardOutput(std::string_view) override {}
  void fileProgress(const std::optional<FileProgress>&) override {}
  FrontEndNeeds needs() const override { return {}; }
  bool shown() const override { return true; }
  bool serveHost() override { return false; }
  void programEnded(const Frame&, int) override {}
};

// A front end that only listens: it keeps every sample the machine hands on,
// for tests and benchmarks of the sound, taken in batches of `batch_samples`
// or more (FrontEndNeeds::sound_batch_samples).
class ListeningFrontEnd final : public NullFrontEnd {
 public:
  explicit ListeningFrontEnd(std::int64_t batch_samples = 0) : batch_samples_(batch_samples) {}
  std::vector<std::int16_t> samples;
  void playAudio(std::span<const std::int16_t> s) override { samples.insert(samples.end(), s.begin(), s.end()); }
  FrontEndNeeds needs() const override { return {true, batch_samples_}; }

 private:
  std::int64_t batch_samples_;
};

class Machine {
 public:
  Machine(const MachineConfig& config, FrontEnd& front_end);
  ~Machine();
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  EmulatedTime now() const { return now_; }
  const SpeedModel& speed() const { return speed_; }

  // Ports.
  std::uint8_t in(std::uint16_t port);
  void out(std::uint16_t port, std::uint8_t value);
  // A loop that reads 3DAh until (value & mask) == expected: returns at the
  // first read that sees it, with the clock where that read left it.
  void waitInputStatus(std::uint8_t mask, std::uint8_t expected);

  // Text memory at B800h, each byte charged as an ISA video access.
  void readVideo(int offset, std::span<std::uint8_t> out);
  void writeVideo(int offset, std::span<const std::uint8_t> bytes);
  const TextMemory& textMemory() const { return text_; }

  // Video BIOS (INT 10h).
  void setVideoMode3();  // 80x25 colour text: blanks in 07h, default palette, cursor home
  void setCursorShape(std::uint8_t start_line, std::uint8_t end_line);
  void setCursorPosition(int row, int column);  // 0-based
  const CursorState& cursor() const { return cursor_; }

  // BIOS keyboard (INT 16h).
  bool keyAvailable();  // AH=01h
  // keyAvailable for a loop that does nothing else until a key or a timer
  // tick: the same emulated time and answer as calling keyAvailable again
  // and again until it finds a key or a frame or tick has been served.
  bool keyAvailableAfterIdlePolls();
  Keystroke readKeystroke();  // AH=00h: waits for a keystroke
  BiosKeyboard& keyboard() { return keyboard_; }

  // Timer tick (INT 1Ch) and the interrupt flag.
  using TickHook = std::function<void()>;
  void setUserTickHook(TickHook hook) { tick_hook_ = std::move(hook); }
  const TickHook& userTickHook() const { return tick_hook_; }
  bool hasUserTickHook() const { return static_cast<bool>(tick_hook_); }
  void disableInterrupts();  // CLI
  void enableInterrupts();   // STI: a tick held back is served now
  bool interruptsEnabled() const { return interrupts_enabled_; }
  std::int64_t ticksElapsed() const { return next_tick_ - 1; }

  // Busy-waiting: the clock moves on by `duration_ns`.
  void wait(std::int64_t duration_ns);

  // DOS (INT 21h).
  DosResult dosOpen(std::string_view name);
  DosResult dosReadByte(int handle, std::uint8_t* byte);
  DosResult dosSeek(int handle, std::uint32_t offset);
  DosResult dosClose(int handle);
  DosFiles& dosFiles() { return dos_; }
  // The file being read from its start, and the emulated time its reads
  // have taken (each read call charged as the speed model says).
  std::optional<FileProgress> fileProgress() const;
  void writeStandardOutput(std::string_view bytes);
  [[noreturn]] void terminate(int status);
  // Called by the program's entry after it has ended: hands the front end
  // the final screen, the first time only (the door's programEnded is told
  // once however often a caller says so).
  void programEnded(int status);

  // The AdLib card and the DAC, for front ends' tests and tools.
  Opl2Ports& opl2() { return opl2_; }
  const VgaDac& dac() const { return dac_; }
  // The frame being scanned out now (its writes so far).
  const Frame& currentFrame() const { return frame_; }

  // Host input, also usable directly by tests between operations.
  void pressKey(Keystroke key) { keyboard_.push(key); }
  void pressBreak() { keyboard_.pressBreak(); }
  void requestClose() { close_requested_ = true; }

 private:
  class Input;

  void charge(std::int64_t cost_ns);
  void advanceTo(EmulatedTime target);
  // Tells the front end how far the file being read from its start has got,
  // where that has changed.
  void tellFileProgress();
  void syncFrame(std::int64_t frame_number);
  // Around every change of text memory: the frame's end state is kept
  // before the first change made in vertical blanking, and a change made
  // while lines are displayed is noted with the beam's line.
  void beforeTextChange();
  void afterTextChange(std::size_t first_byte, std::size_t count);
  void runTick();
  void checkClose();
  // The sound from `now` on is made and heard again (FrontEnd::shown).
  void handOverSound();

  SpeedModel speed_;
  FrontEnd& front_end_;
  std::unique_ptr<Input> input_;
  EmulatedTime now_{};

  TextMemory text_{};
  CursorState cursor_;
  VgaDac dac_;
  BiosKeyboard keyboard_;
  DosFiles dos_;
  std::optional<FileProgress> progress_told_;  // what the front end was last told
  Opl2Ports opl2_;
  PcSpeaker speaker_;
  FrontEndNeeds needs_;
  std::int64_t samples_taken_ = 0;  // audio samples handed on (or passed over unheard) so far
  bool heard_;                      // the front end was shown at the last sync point

  TickHook tick_hook_;
  std::int64_t next_tick_ = 1;  // the tick that falls due next, at next_tick_time_
  EmulatedTime next_tick_time_ = tickTime(1);
  std::int64_t next_frame_ = 1;  // the frame that starts next, at next_frame_time_
  EmulatedTime next_frame_time_ = frameStartTime(1);
  EmulatedTime next_event_ = std::min(tickTime(1), frameStartTime(1));
  bool interrupts_enabled_ = true;
  bool tick_pending_ = false;
  bool in_tick_ = false;

  Frame frame_;
  bool frame_text_taken_ = false;  // frame_.text holds the text as line 400 began
  std::vector<std::int16_t> audio_;

  bool close_requested_ = false;
  bool close_delivered_ = false;
  bool ended_ = false;
};

}  // namespace pc
