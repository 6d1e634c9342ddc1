/*
 * Maps a printable ASCII character to the keystroke that types it, by searching rows of
 * consecutive scan codes.
 */
#include "pc/pc_keys.h"

#include <string_view>

namespace pc {

namespace {

// Scan codes of the US layout's keys, unshifted and shifted characters.
struct KeyRow {
  std::string_view plain;
  std::string_view shifted;
  std::uint8_t first_scan;
};

// Both strings of a row must have equal length, since one index serves both.
constexpr KeyRow kRows[] = {
    {"1234567890-=", "!@#$%^&*()_+", 0x02},
    {"qwertyuiop[]", "QWERTYUIOP{}", 0x10},
    {"asdfghjkl;'`", "ASDFGHJKL:\"~", 0x1E},
    {"\\zxcvbnm,./", "|ZXCVBNM<>?", 0x2B},
};

}  // namespace

std::optional<Keystroke> printableKeystroke(char c) {
  if (c == ' ') return kKeySpace;
  if (c < 0x21 || c > 0x7E) return std::nullopt;
  for (const KeyRow& row : kRows) {
    for (std::size_t i = 0; i < row.plain.size(); ++i) {
      if (row.plain[i] == c || row.shifted[i] == c) {
        // 'G' is at index 4 of the row from 1Eh, giving 22h.
        return Keystroke{static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(row.first_scan + i)};
      }
    }
  }
  return Keystroke{static_cast<std::uint8_t>(c), 0};
}

}  // namespace pc
