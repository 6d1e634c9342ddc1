// The BIOS keyboard buffer (40:1Eh), 16 words of which 15 hold keystrokes:
// each keystroke is an ASCII code and a scan code. Extended keys (cursor
// block, function keys, Alt combinations) carry ASCII 0 and their code in the
// scan byte. A keystroke that arrives while the buffer is full is dropped
// (the BIOS beeps).
//
// Ctrl+Break (INT 1Bh through the BIOS's INT 09h): the buffer is emptied, the
// break flag (40:71h bit 7) is set and one empty keystroke (ASCII 0, scan 0)
// is stored, so that the next key check sees a key.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace pc {

struct Keystroke {
  std::uint8_t ascii = 0;
  std::uint8_t scan = 0;
  friend bool operator==(const Keystroke&, const Keystroke&) = default;
};

class BiosKeyboard {
 public:
  static constexpr int kCapacity = 15;

  // Returns false when the buffer was full and the keystroke was dropped.
  bool push(Keystroke key);
  void pressBreak();

  bool empty() const { return count_ == 0; }
  int size() const { return count_; }
  std::optional<Keystroke> pop();
  void clear() { head_ = count_ = 0; }

  bool breakFlag() const { return break_flag_; }
  void clearBreakFlag() { break_flag_ = false; }

 private:
  std::array<Keystroke, kCapacity> ring_{};
  int head_ = 0;
  int count_ = 0;
  bool break_flag_ = false;
};

}  // namespace pc
