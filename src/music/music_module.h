// The issue's own tune: an HSC-Tracker module held in the program, generated
// at build time from the readable source in assets/music.
//
// Layout: 128 instruments of 12 bytes, a 51-byte order list, 15 patterns of
// 1152 bytes, then 10 zero bytes that belong to no pattern: 18877 bytes.
#pragma once

#include <array>
#include <cstdint>

namespace music {

inline constexpr int kMusicModuleSize = 18877;
extern const std::array<std::uint8_t, kMusicModuleSize> kMusicModule;

}  // namespace music
