/*
 * A ring kept as head and count, so full and empty differ without a spare slot.
 */
#include "pc/bios_keyboard.h"

namespace pc {

bool BiosKeyboard::push(Keystroke key) {
  if (count_ == kCapacity) return false;
  // Head 13 with 4 held: 17 % 15 is slot 2.
  ring_[static_cast<std::size_t>((head_ + count_) % kCapacity)] = key;
  ++count_;
  return true;
}

void BiosKeyboard::pressBreak() {
  clear();
  break_flag_ = true;
  // Never dropped, as the ring was just cleared.
  push(Keystroke{0, 0});
}

std::optional<Keystroke> BiosKeyboard::pop() {
  if (count_ == 0) return std::nullopt;
  const Keystroke key = ring_[static_cast<std::size_t>(head_)];
  head_ = (head_ + 1) % kCapacity;
  --count_;
  return key;
}

}  // namespace pc
