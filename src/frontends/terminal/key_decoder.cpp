#include "frontends/terminal/key_decoder.h"

#include <array>
#include <cstdint>
#include <optional>

#include "frontends/bios_key_forms.h"
#include "pc/cp437.h"
#include "pc/pc_keys.h"

namespace frontends::terminal {

namespace {

constexpr char kEsc = 0x1B;
constexpr std::size_t kLongestSequence = 32;

// The outcome of decoding the start of the input: `consumed` bytes make up
// one key (or nothing the keyboard has), or, with `consumed` 0, the bytes
// are the start of a sequence that has not fully arrived.
struct Decoded {
  std::size_t consumed = 0;
  std::optional<HostKey> key;
};

constexpr Decoded needMore() { return {}; }
Decoded key(std::size_t consumed, std::optional<pc::Keystroke> keystroke) {
  if (!keystroke) return {consumed, std::nullopt};
  return {consumed, HostKey{HostKey::Kind::keystroke, *keystroke}};
}

Decoded control(std::size_t consumed, HostKey::Kind kind) { return {consumed, HostKey{kind, {}}}; }

// The reader's controls among the keys the program's BIOS call gives no
// keystroke for: F12 in any form pauses, Ctrl+Up and Ctrl+Down set the
// volume, Ctrl+Delete mutes.
constexpr int kF12Code = 24;
constexpr int kDeleteCode = 3;
std::optional<HostKey::Kind> tildeControl(int code, pc::KeyModifier modifier) {
  if (code == kF12Code) return HostKey::Kind::pauseKey;
  if (code == kDeleteCode && modifier == pc::KeyModifier::ctrl) return HostKey::Kind::muteKey;
  return std::nullopt;
}
std::optional<HostKey::Kind> arrowControl(char final_byte, pc::KeyModifier modifier) {
  if (modifier != pc::KeyModifier::ctrl) return std::nullopt;
  if (final_byte == 'A') return HostKey::Kind::volumeUp;
  if (final_byte == 'B') return HostKey::Kind::volumeDown;
  return std::nullopt;
}

// xterm's modifier parameter: 1 + (Shift 1, Alt 2, Ctrl 4, Meta 8).
pc::KeyModifier xtermModifier(int parameter) {
  if (parameter < 2) return pc::KeyModifier::none;
  const int bits = parameter - 1;
  return strongestModifier((bits & 1) != 0, (bits & 4) != 0, (bits & 10) != 0);
}

std::optional<CursorKey> cursorKeyForFinal(char final_byte) {
  switch (final_byte) {
    case 'A': return CursorKey::up;
    case 'B': return CursorKey::down;
    case 'C': return CursorKey::right;
    case 'D': return CursorKey::left;
    case 'H': return CursorKey::home;
    case 'F': return CursorKey::end;
    default: return std::nullopt;
  }
}

// CSI n~ (VT220 editing keys and function keys, rxvt's Home and End).
std::optional<pc::Keystroke> tildeKey(int code, pc::KeyModifier modifier) {
  switch (code) {
    case 1:
    case 7: return cursorKeystroke(CursorKey::home, modifier);
    case 2: return cursorKeystroke(CursorKey::insert, modifier);
    case 3: return cursorKeystroke(CursorKey::del, modifier);
    case 4:
    case 8: return cursorKeystroke(CursorKey::end, modifier);
    case 5: return cursorKeystroke(CursorKey::pageUp, modifier);
    case 6: return cursorKeystroke(CursorKey::pageDown, modifier);
    case 11:
    case 12:
    case 13:
    case 14:
    case 15: return functionKeystroke(code - 10, modifier);
    case 17:
    case 18:
    case 19:
    case 20:
    case 21: return functionKeystroke(code - 11, modifier);
    default: return std::nullopt;
  }
}

struct Parameters {
  std::array<int, 2> values{-1, -1};  // -1: not given
  bool plain = true;                  // digits and ';' only
};

Parameters parseParameters(std::string_view text) {
  Parameters p;
  std::size_t slot = 0;
  for (const char c : text) {
    if (c == ';') {
      ++slot;
    } else if (c >= '0' && c <= '9') {
      if (slot < p.values.size()) {
        const int digit = c - '0';
        const int old = p.values[slot] < 0 ? 0 : p.values[slot];
        p.values[slot] = old > 9999 ? old : old * 10 + digit;
      }
    } else {
      p.plain = false;
    }
  }
  return p;
}

// After ESC [ : parameter bytes 30h-3Fh, intermediate bytes 20h-2Fh, one
// final byte 40h-7Eh; rxvt ends modified keys with '$' instead.
Decoded decodeCsi(std::string_view in, bool quiet) {
  if (in.size() < 3) return quiet ? key(1, pc::kKeyEscape) : needMore();
  if (in[2] == '[') {  // linux console F1-F5: CSI [ A..E
    if (in.size() < 4) return quiet ? Decoded{3, std::nullopt} : needMore();
    if (in[3] >= 'A' && in[3] <= 'E') return key(4, functionKeystroke(in[3] - 'A' + 1, pc::KeyModifier::none));
    return {4, std::nullopt};
  }
  std::size_t i = 2;
  while (i < in.size() && in[i] >= 0x30 && in[i] <= 0x3F) ++i;
  const std::string_view parameter_text = in.substr(2, i - 2);
  const Parameters parameters = parseParameters(parameter_text);
  if (i < in.size() && in[i] == '$' && parameters.plain) {  // rxvt Shift
    if (const auto kind = tildeControl(parameters.values[0], pc::KeyModifier::shift)) return control(i + 1, *kind);
    return key(i + 1, tildeKey(parameters.values[0], pc::KeyModifier::shift));
  }
  bool has_intermediate = false;
  while (i < in.size() && in[i] >= 0x20 && in[i] <= 0x2F) {
    has_intermediate = true;
    ++i;
  }
  if (i == in.size()) return quiet ? Decoded{i, std::nullopt} : needMore();
  const char final_byte = in[i];
  if (final_byte < 0x40 || final_byte > 0x7E) return {i, std::nullopt};  // broken off: drop what came
  const std::size_t consumed = i + 1;
  if (has_intermediate || !parameters.plain) return {consumed, std::nullopt};

  const int first = parameters.values[0];
  const pc::KeyModifier second = xtermModifier(parameters.values[1]);
  if (const auto kind = arrowControl(final_byte, second)) return control(consumed, *kind);
  if (const auto kind = final_byte == '~'                        ? tildeControl(first, second)
                        : final_byte == '^' || final_byte == '@' ? tildeControl(first, pc::KeyModifier::ctrl)
                                                                 : std::nullopt) {
    return control(consumed, *kind);
  }
  if (const std::optional<CursorKey> cursor = cursorKeyForFinal(final_byte)) {
    if (second == pc::KeyModifier::alt) {
      if (*cursor == CursorKey::left) return control(consumed, HostKey::Kind::back);
      if (*cursor == CursorKey::down) return control(consumed, HostKey::Kind::bookmarksKey);
    }
    return key(consumed, cursorKeystroke(*cursor, second));
  }
  switch (final_byte) {
    case 'a': return key(consumed, cursorKeystroke(CursorKey::up, pc::KeyModifier::shift));
    case 'b': return key(consumed, cursorKeystroke(CursorKey::down, pc::KeyModifier::shift));
    case 'c': return key(consumed, cursorKeystroke(CursorKey::right, pc::KeyModifier::shift));
    case 'd': return key(consumed, cursorKeystroke(CursorKey::left, pc::KeyModifier::shift));
    case 'P':
    case 'Q':
    case 'R':
    case 'S': return key(consumed, functionKeystroke(final_byte - 'P' + 1, second));
    case 'Z': return key(consumed, pc::kKeyShiftTab);
    case '~': return key(consumed, tildeKey(first, second));
    case '^': return key(consumed, tildeKey(first, pc::KeyModifier::ctrl));
    case '@': return key(consumed, tildeKey(first, pc::KeyModifier::ctrl));
    default: return {consumed, std::nullopt};
  }
}

// After ESC O : an optional modifier digit (older xterm) and one final byte.
Decoded decodeSs3(std::string_view in, bool quiet) {
  std::size_t i = 2;
  int modifier_parameter = 0;
  while (i < in.size() && in[i] >= '0' && in[i] <= '9') {
    modifier_parameter = modifier_parameter * 10 + (in[i] - '0');
    if (modifier_parameter > 99) modifier_parameter = 99;
    ++i;
  }
  if (i == in.size()) {
    if (!quiet) return needMore();
    return i == 2 ? key(1, pc::kKeyEscape) : Decoded{i, std::nullopt};
  }
  const char final_byte = in[i];
  const std::size_t consumed = i + 1;
  const pc::KeyModifier modifier = xtermModifier(modifier_parameter);
  if (const auto kind = arrowControl(final_byte, modifier)) return control(consumed, *kind);
  if (const std::optional<CursorKey> cursor = cursorKeyForFinal(final_byte)) {
    return key(consumed, cursorKeystroke(*cursor, modifier));
  }
  switch (final_byte) {
    case 'a': return control(consumed, HostKey::Kind::volumeUp);  // rxvt's Ctrl+Up
    case 'b': return control(consumed, HostKey::Kind::volumeDown);
    case 'c': return key(consumed, cursorKeystroke(CursorKey::right, pc::KeyModifier::ctrl));
    case 'd': return key(consumed, cursorKeystroke(CursorKey::left, pc::KeyModifier::ctrl));
    case 'P':
    case 'Q':
    case 'R':
    case 'S': return key(consumed, functionKeystroke(final_byte - 'P' + 1, modifier));
    case 'M': return key(consumed, pc::kKeyEnter);  // keypad Enter in application mode
    default:
      if (final_byte < 0x20 || final_byte > 0x7E) return {i, std::nullopt};
      return {consumed, std::nullopt};
  }
}

// Ctrl with the keys of ASCII 1Ch..1Fh: \ ] 6 -, with the scan codes of those keys.
constexpr std::string_view kCtrlPunctuationKeys = "\\]6-";

Decoded decodeControl(char c) {
  switch (c) {
    case 0x03: return {1, HostKey{HostKey::Kind::breakKey, {}}};
    case 0x1A: return {1, HostKey{HostKey::Kind::suspendKey, {}}};
    case '\r':
    case '\n': return key(1, pc::kKeyEnter);
    case 0x08:
    case 0x7F: return key(1, pc::kKeyBackspace);
    case '\t': return key(1, pc::kKeyTab);
    default: break;
  }
  if (c >= 0x01 && c <= 0x1A) return key(1, ctrlLetterKeystroke(static_cast<char>('a' + c - 1)));
  if (c >= 0x1C && c <= 0x1F) {
    const char plain = kCtrlPunctuationKeys[static_cast<std::size_t>(c - 0x1C)];
    return key(1, pc::Keystroke{static_cast<std::uint8_t>(c), pc::printableKeystroke(plain)->scan});
  }
  return {1, std::nullopt};  // NUL (Ctrl+Space): the keyboard has no such keystroke
}

// The length a UTF-8 sequence announces in its first byte, 0 if none.
std::size_t utf8Length(std::uint8_t lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

Decoded decodeUtf8Character(std::string_view in, bool quiet) {
  const std::size_t length = utf8Length(static_cast<std::uint8_t>(in[0]));
  if (length == 0) return {1, std::nullopt};
  if (in.size() < length) {
    for (std::size_t i = 1; i < in.size(); ++i) {
      if ((static_cast<std::uint8_t>(in[i]) & 0xC0) != 0x80) return {1, std::nullopt};
    }
    return quiet ? Decoded{in.size(), std::nullopt} : needMore();
  }
  const std::optional<pc::DecodedUtf8> decoded = pc::decodeUtf8(in);
  if (!decoded) return {1, std::nullopt};
  const std::optional<std::uint8_t> byte = pc::unicodeToCp437(decoded->character);
  // Bytes below 80h are ASCII or the pictures of the control codes, which no
  // keyboard layout types.
  if (!byte || *byte < 0x80) return {decoded->length, std::nullopt};
  return key(decoded->length, pc::Keystroke{*byte, 0});
}

Decoded decodeOne(std::string_view in, bool quiet) {
  const char c = in[0];
  if (c == kEsc) {
    if (in.size() < 2) return quiet ? key(1, pc::kKeyEscape) : needMore();
    if (in[1] == '[') return decodeCsi(in, quiet);
    if (in[1] == 'O') return decodeSs3(in, quiet);
    // The typing line's keys among Alt's (typing_line.h).
    if (in[1] == '/') return control(2, HostKey::Kind::findKey);
    if (in[1] == 'b' || in[1] == 'B') return control(2, HostKey::Kind::bookmarkKey);
    if (const std::optional<pc::Keystroke> alt = altKeystroke(in[1])) return key(2, alt);
    return key(1, pc::kKeyEscape);  // Esc, then the next byte on its own
  }
  if (c >= 0x20 && c <= 0x7E) return key(1, pc::printableKeystroke(c));
  if ((static_cast<std::uint8_t>(c) & 0x80) != 0) return decodeUtf8Character(in, quiet);
  return decodeControl(c);
}

}  // namespace

// Skips what belongs to the sequence being swallowed from `start` on;
// returns where the next key begins (or the end, with swallowing_ still
// set, when the sequence goes on past the bytes that have come).
std::size_t KeyDecoder::swallow(std::size_t start) {
  std::size_t i = start;
  auto in = [this, &i](char low, char high) {
    return i < pending_.size() && pending_[i] >= low && pending_[i] <= high;
  };
  if (swallowing_ == Swallowing::ss3Digits) {
    while (in('0', '9')) ++i;
    if (i == pending_.size()) return i;
    swallowing_ = Swallowing::nothing;
    return i + 1;
  }
  if (swallowing_ == Swallowing::csiParameters) {
    while (in(0x30, 0x3F)) ++i;
    if (i == pending_.size()) return i;
    if (pending_[i] == '$') {  // rxvt's end of a modified key
      swallowing_ = Swallowing::nothing;
      return i + 1;
    }
    swallowing_ = Swallowing::csiIntermediates;
  }
  while (in(0x20, 0x2F)) ++i;
  if (i == pending_.size()) return i;
  swallowing_ = Swallowing::nothing;
  return in(0x40, 0x7E) ? i + 1 : i;
}

void KeyDecoder::decode(bool quiet, std::vector<HostKey>& keys) {
  std::size_t start = 0;
  while (start < pending_.size()) {
    if (swallowing_ != Swallowing::nothing) {
      start = swallow(start);
      continue;
    }
    // No sequence the decoder knows is longer than kLongestSequence: one
    // still unfinished after that many bytes is noise. The decision looks at
    // those bytes alone, so it comes out the same however the input was
    // split into reads.
    const std::string_view rest = std::string_view(pending_).substr(start);
    const bool overlong = rest.size() >= kLongestSequence;
    const Decoded decoded = decodeOne(overlong ? rest.substr(0, kLongestSequence) : rest, quiet && !overlong);
    if (decoded.consumed == 0) {
      if (!overlong) break;
      const char last = rest[kLongestSequence - 1];
      swallowing_ = rest[1] == 'O'                 ? Swallowing::ss3Digits
                    : last >= 0x20 && last <= 0x2F ? Swallowing::csiIntermediates
                                                   : Swallowing::csiParameters;
      start += kLongestSequence;
      continue;
    }
    if (decoded.key) keys.push_back(*decoded.key);
    start += decoded.consumed;
  }
  pending_.erase(0, start);
  if (quiet) swallowing_ = Swallowing::nothing;  // a quiet spell ends any sequence
}

void KeyDecoder::feed(std::string_view bytes, std::vector<HostKey>& keys) {
  pending_.append(bytes);
  decode(false, keys);
}

void KeyDecoder::inputQuiet(std::vector<HostKey>& keys) { decode(true, keys); }

}  // namespace frontends::terminal
