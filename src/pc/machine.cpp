#include "pc/machine.h"

#include <algorithm>

namespace pc {

DacRegisters Frame::dacAtEnd() const {
  DacRegisters registers = dac_at_start;
  for (const DacWrite& write : dac_writes) registers[write.index] = write.colour;
  return registers;
}

// The machine as the front end sees it at a sync point.
class Machine::Input final : public HostInput {
 public:
  explicit Input(Machine& machine) : machine_(machine) {}
  void pressKey(Keystroke key) override { machine_.pressKey(key); }
  void pressBreak() override { machine_.pressBreak(); }
  void requestClose() override { machine_.requestClose(); }

 private:
  Machine& machine_;
};

namespace {

std::unique_ptr<Opl2Emulator> soundFor(const MachineConfig& config) {
  return config.sound ? makeOpl2Emulator(config.fm_emulator) : nullptr;
}

}  // namespace

Machine::Machine(const MachineConfig& config, FrontEnd& front_end)
    : speed_(config.speed),
      front_end_(front_end),
      input_(std::make_unique<Input>(*this)),
      dos_(config.current_directory),
      opl2_(soundFor(config)),
      speaker_(config.sound),
      needs_(front_end.needs()),
      heard_(front_end.shown()) {
  clearToBlanks(text_);
  opl2_.setBatched(needs_.sound_batch_samples > 0);
  if (!heard_) opl2_.silence();
  frame_.dac_at_start = dac_.registers();
  frame_.dac_writes.reserve(4096);
  audio_.reserve(4096);
}

Machine::~Machine() = default;

void Machine::checkClose() {
  if (close_requested_ && !close_delivered_) {
    close_delivered_ = true;
    throw ProgramExit{255};
  }
}

void Machine::charge(std::int64_t cost_ns) {
  checkClose();
  advanceTo(now_ + cost_ns);
  if (tick_pending_) runTick();
}

void Machine::advanceTo(EmulatedTime target) {
  // The next frame start and tick are kept rather than worked out from the
  // clock at every charge: a keyboard poll every 10 us would otherwise pay
  // three 128-bit divisions to learn that nothing falls due. Each is moved on
  // before its event is served, as serving it runs machine operations that
  // come back here.
  while (next_event_ <= target) {
    now_ = next_event_;
    const bool tick_due = now_ == next_tick_time_;
    if (now_ == next_frame_time_) {
      const std::int64_t frame_number = next_frame_;
      next_frame_time_ = frameStartTime(++next_frame_);
      next_event_ = std::min(next_frame_time_, next_tick_time_);
      syncFrame(frame_number);
      checkClose();
    }
    if (tick_due) {
      next_tick_time_ = tickTime(++next_tick_);
      next_event_ = std::min(next_frame_time_, next_tick_time_);
      tick_pending_ = true;
      runTick();
    }
  }
  now_ = std::max(now_, target);
}

void Machine::handOverSound() {
  // Unheard, the FM chip was not run and the speaker's steps were not made:
  // the card's register image and the speaker's drive went on as the
  // program set them. The emulator starts afresh from that image here; the
  // speaker goes on from its drive, its steps from here on laid as before.
  heard_ = true;
  if (!opl2_.hasSound()) return;
  samples_taken_ = countAtTime(now_.ns, kAudioSampleRate, kNsPerSecond);
  opl2_.resumeAt(now_);
  speaker_.passOverTo(samples_taken_);
}

void Machine::runTick() {
  if (!tick_pending_ || !interrupts_enabled_ || in_tick_) return;
  tick_pending_ = false;
  if (!tick_hook_) return;
  // The hook runs as an interrupt handler: interrupts stay off while it
  // runs, so a tick that falls due meanwhile waits for its end.
  struct InTick {
    Machine& m;
    explicit InTick(Machine& machine) : m(machine) { m.in_tick_ = true; }
    ~InTick() { m.in_tick_ = false; }
  } guard(*this);
  tick_hook_();
}

// A function of its own, so that the value it makes is gone before the
// hold: alive across it, its destructor would have the page's build call
// the hold through an exception-handling wrapper, through which the page's
// program cannot sleep.
void Machine::tellFileProgress() {
  std::optional<FileProgress> progress = fileProgress();
  if (progress == progress_told_) return;
  front_end_.fileProgress(progress);
  progress_told_ = std::move(progress);
}

void Machine::syncFrame(std::int64_t frame_number) {
  frame_.text = text_;
  frame_.cursor = cursor_;
  tellFileProgress();
  front_end_.presentFrame(frame_);
  if (heard_ && opl2_.hasSound() &&
      countAtTime(now_.ns, kAudioSampleRate, kNsPerSecond) - samples_taken_ >= needs_.sound_batch_samples) {
    audio_.clear();
    opl2_.takeSamples(now_, audio_);
    speaker_.mixInto(samples_taken_, audio_);
    samples_taken_ += static_cast<std::int64_t>(audio_.size());
    if (needs_.audio) front_end_.playAudio(audio_);
  }
  // Input is taken after the hold, so a key that arrives while the front end
  // sleeps acts in the frame that follows rather than one frame later.
  front_end_.holdTime(now_);
  front_end_.pollInput(now_, *input_);
  if (!heard_ && front_end_.shown()) handOverSound();
  frame_.number = frame_number;
  frame_.start = now_;
  frame_.dac_at_start = dac_.registers();
  frame_.dac_writes.clear();
}

std::uint8_t Machine::in(std::uint16_t port) {
  charge(speed_.port_access_ns);
  switch (port) {
    case kPortDacData: return dac_.readData();
    case kPortInputStatus: return inputStatusAt(now_);
    case kPortAdlibIndex: return opl2_.readStatus();
    case kPortSystemControlB: return speaker_.readPortB(now_);
    default: return 0xFF;
  }
}

void Machine::out(std::uint16_t port, std::uint8_t value) {
  charge(speed_.port_access_ns);
  switch (port) {
    case kPortDacReadIndex: dac_.writeReadIndex(value); break;
    case kPortDacWriteIndex: dac_.writeWriteIndex(value); break;
    case kPortDacData:
      if (dac_.writeData(value)) {
        const BeamPosition beam = beamAt(now_);
        const std::uint8_t index = dac_.lastWrittenIndex();
        frame_.dac_writes.push_back({beam.line, beam.column, index, dac_.registers()[index]});
      }
      break;
    case kPortAdlibIndex: opl2_.writeIndex(value); break;
    case kPortAdlibData: opl2_.writeData(now_, value); break;
    case kPortPitControl: speaker_.writePitControl(now_, value); break;
    case kPortPitChannel2: speaker_.writeChannel2(now_, value); break;
    case kPortSystemControlB: speaker_.writePortB(now_, value); break;
    default: break;
  }
}

void Machine::waitInputStatus(std::uint8_t mask, std::uint8_t expected) {
  // Each read of 3DAh costs one port access; the loop sees the register at
  // the end of each read. Rather than run every read, find the first read
  // whose time falls where the bits match.
  const std::int64_t step = speed_.port_access_ns;
  charge(step);
  for (;;) {
    const EmulatedTime match = nextInputStatusMatch(now_, mask, expected);
    if (match == now_) return;
    std::int64_t reads = 1;
    if (step > 0) reads = std::max<std::int64_t>(1, (match - now_ + step - 1) / step);
    charge(step > 0 ? reads * step : match - now_);
  }
}

void Machine::readVideo(int offset, std::span<std::uint8_t> out) {
  charge(speed_.video_read_byte_ns * static_cast<std::int64_t>(out.size()));
  const std::size_t start = static_cast<std::size_t>(std::clamp(offset, 0, kTextMemoryBytes));
  const std::size_t n = std::min(out.size(), text_.size() - start);
  std::copy_n(text_.begin() + static_cast<std::ptrdiff_t>(start), n, out.begin());
}

void Machine::writeVideo(int offset, std::span<const std::uint8_t> bytes) {
  charge(speed_.video_write_byte_ns * static_cast<std::int64_t>(bytes.size()));
  const std::size_t start = static_cast<std::size_t>(std::clamp(offset, 0, kTextMemoryBytes));
  const std::size_t n = std::min(bytes.size(), text_.size() - start);
  std::copy_n(bytes.begin(), n, text_.begin() + static_cast<std::ptrdiff_t>(start));
}

void Machine::setVideoMode3() {
  charge(speed_.bios_call_ns);
  clearToBlanks(text_);
  dac_.loadDefaultPalette();
  // The whole palette changes at once; front ends see it as one write per
  // register at the beam position of the mode set.
  const BeamPosition beam = beamAt(now_);
  for (int i = 0; i < 256; ++i) {
    frame_.dac_writes.push_back(
        {beam.line, beam.column, static_cast<std::uint8_t>(i), dac_.registers()[static_cast<std::size_t>(i)]});
  }
  cursor_ = CursorState{};
}

void Machine::setCursorShape(std::uint8_t start_line, std::uint8_t end_line) {
  charge(speed_.bios_call_ns);
  const CursorShape shape = emulateCgaCursorShape(start_line, end_line);
  cursor_.start_line = shape.start_line;
  cursor_.end_line = shape.end_line;
}

void Machine::setCursorPosition(int row, int column) {
  charge(speed_.bios_call_ns);
  cursor_.row = std::clamp(row, 0, kTextRows - 1);
  cursor_.column = std::clamp(column, 0, kTextColumns - 1);
}

bool Machine::keyAvailable() {
  charge(speed_.keyboard_call_ns);
  return !keyboard_.empty();
}

bool Machine::keyAvailableAfterIdlePolls() {
  // Keys, ticks and close requests arrive only at events (a frame's sync
  // point, a tick), so every poll that ends before the next event finds the
  // keyboard as it is now. Those polls are charged at once rather than run
  // one by one: an idle reader's loop would otherwise run 100,000 of them
  // a second.
  const std::int64_t cost = speed_.keyboard_call_ns;
  if (cost > 0 && keyboard_.empty() && !tick_pending_ && !close_requested_) {
    const std::int64_t quiet_polls = (next_event_ - now_ - 1) / cost;
    now_ = now_ + quiet_polls * cost;
  }
  return keyAvailable();
}

Keystroke Machine::readKeystroke() {
  charge(speed_.keyboard_call_ns);
  // Keys arrive only at sync points: wait frame by frame until one has.
  while (keyboard_.empty()) advanceTo(next_frame_time_);
  return *keyboard_.pop();
}

void Machine::disableInterrupts() {
  checkClose();
  interrupts_enabled_ = false;
}

void Machine::enableInterrupts() {
  checkClose();
  interrupts_enabled_ = true;
  runTick();
}

void Machine::wait(std::int64_t duration_ns) { charge(std::max<std::int64_t>(0, duration_ns)); }

DosResult Machine::dosOpen(std::string_view name) {
  charge(speed_.dos_call_ns);
  return dos_.open(name);
}

DosResult Machine::dosReadByte(int handle, std::uint8_t* byte) {
  charge(speed_.dos_call_ns);
  return dos_.readByte(handle, byte);
}

DosResult Machine::dosSeek(int handle, std::uint32_t offset) {
  charge(speed_.dos_call_ns);
  return dos_.seek(handle, offset);
}

DosResult Machine::dosClose(int handle) {
  charge(speed_.dos_call_ns);
  return dos_.close(handle);
}

std::optional<FileProgress> Machine::fileProgress() const {
  const std::optional<SequentialRead>& read = dos_.sequentialRead();
  if (!read) return std::nullopt;
  return FileProgress{read->name, read->size, read->position, read->calls * speed_.dos_call_ns};
}

void Machine::writeStandardOutput(std::string_view bytes) { front_end_.standardOutput(bytes); }

void Machine::terminate(int status) { throw ProgramExit{status}; }

void Machine::programEnded(int status) {
  if (ended_) return;
  ended_ = true;
  Frame final_state;
  final_state.number = beamAt(now_).frame;
  final_state.start = now_;
  final_state.text = text_;
  final_state.dac_at_start = dac_.registers();
  final_state.cursor = cursor_;
  front_end_.programEnded(final_state, status);
}

}  // namespace pc
