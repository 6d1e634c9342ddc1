// The speed model: what each costly operation of the PC takes in emulated
// time. The original's effects are paced by the speed of its machine (the
// intro by its file reads, the slides by video memory copies), so these costs
// are what make them last as long as they did on a 486-class PC with an ISA
// VGA card. One table, one place to calibrate.
#pragma once

#include <cstdint>
#include <string_view>

namespace pc {

struct SpeedModel {
  std::int64_t dos_call_ns;          // one DOS file call: open, read of one byte, seek, close
  std::int64_t video_read_byte_ns;   // one byte read from text memory over the ISA bus
  std::int64_t video_write_byte_ns;  // one byte written to text memory
  std::int64_t port_access_ns;       // one IN or OUT
  std::int64_t keyboard_call_ns;     // one BIOS keyboard check or key read
  std::int64_t console_char_ns;      // one character written through the console
  std::int64_t bios_call_ns;         // one video BIOS call (cursor, mode set)
  friend bool operator==(const SpeedModel&, const SpeedModel&) = default;
};

// Calibrated so that with the bundled issue a section slide takes about a
// quarter of a second and an End run through the longest section a few
// seconds (figures in the README).
inline constexpr SpeedModel kPc486Speed{
    .dos_call_ns = 40'000,
    .video_read_byte_ns = 1'000,
    .video_write_byte_ns = 500,
    .port_access_ns = 1'000,
    .keyboard_call_ns = 10'000,
    .console_char_ns = 4'000,
    .bios_call_ns = 20'000,
};

// Host speed: work costs nothing. A keyboard check still takes its time so
// that a program polling for keys lets emulated time move on to the next key.
inline constexpr SpeedModel kHostSpeed{
    .dos_call_ns = 0,
    .video_read_byte_ns = 0,
    .video_write_byte_ns = 0,
    .port_access_ns = 0,
    .keyboard_call_ns = 10'000,
    .console_char_ns = 0,
    .bios_call_ns = 0,
};

}  // namespace pc
