#include "frontends/terminal/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace frontends::terminal {
namespace {

HostKey k(int ascii, int scan) {
  return {HostKey::Kind::keystroke, {static_cast<std::uint8_t>(ascii), static_cast<std::uint8_t>(scan)}};
}
const HostKey kBreak{HostKey::Kind::breakKey, {}};
const HostKey kSuspend{HostKey::Kind::suspendKey, {}};
const HostKey kPause{HostKey::Kind::pauseKey, {}}, kMute{HostKey::Kind::muteKey, {}};
const HostKey kLouder{HostKey::Kind::volumeUp, {}}, kQuieter{HostKey::Kind::volumeDown, {}};
const HostKey kUp = k(0, 0x48), kDown = k(0, 0x50), kLeft = k(0, 0x4B), kRight = k(0, 0x4D);
const HostKey kHome = k(0, 0x47), kEnd = k(0, 0x4F), kPgUp = k(0, 0x49), kPgDn = k(0, 0x51);
const HostKey kIns = k(0, 0x52), kDel = k(0, 0x53), kEsc = k(0x1B, 0x01);
HostKey f(int n) { return k(0, 0x3B + n - 1); }
HostKey shiftF(int n) { return k(0, 0x54 + n - 1); }
HostKey ctrlF(int n) { return k(0, 0x5E + n - 1); }
HostKey altF(int n) { return k(0, 0x68 + n - 1); }

struct Case {
  std::string bytes;
  std::vector<HostKey> keys;
};

// What common terminals send, and the keystroke a PC keyboard stores.
const std::vector<Case>& cases() {
  static const std::vector<Case> table = {
      // Cursor keys: normal and application mode (xterm, VTE, tmux, screen).
      {"\x1b[A", {kUp}},
      {"\x1b[B", {kDown}},
      {"\x1b[C", {kRight}},
      {"\x1b[D", {kLeft}},
      {"\x1bOA", {kUp}},
      {"\x1bOB", {kDown}},
      {"\x1bOC", {kRight}},
      {"\x1bOD", {kLeft}},
      // Home and End: xterm, VT220 / tmux / screen / linux console, rxvt.
      {"\x1b[H", {kHome}},
      {"\x1b[F", {kEnd}},
      {"\x1bOH", {kHome}},
      {"\x1bOF", {kEnd}},
      {"\x1b[1~", {kHome}},
      {"\x1b[4~", {kEnd}},
      {"\x1b[7~", {kHome}},
      {"\x1b[8~", {kEnd}},
      {"\x1b[5~", {kPgUp}},
      {"\x1b[6~", {kPgDn}},
      {"\x1b[2~", {kIns}},
      {"\x1b[3~", {kDel}},
      // Function keys: xterm SS3, VT220 / rxvt CSI n~, linux console CSI [A..E.
      {"\x1bOP", {f(1)}},
      {"\x1bOQ", {f(2)}},
      {"\x1bOR", {f(3)}},
      {"\x1bOS", {f(4)}},
      {"\x1b[11~", {f(1)}},
      {"\x1b[12~", {f(2)}},
      {"\x1b[13~", {f(3)}},
      {"\x1b[14~", {f(4)}},
      {"\x1b[15~", {f(5)}},
      {"\x1b[17~", {f(6)}},
      {"\x1b[18~", {f(7)}},
      {"\x1b[19~", {f(8)}},
      {"\x1b[20~", {f(9)}},
      {"\x1b[21~", {f(10)}},
      {"\x1b[[A", {f(1)}},
      {"\x1b[[B", {f(2)}},
      {"\x1b[[C", {f(3)}},
      {"\x1b[[D", {f(4)}},
      {"\x1b[[E", {f(5)}},
      // Modified function keys: xterm's second parameter, older xterm's SS3
      // digit, rxvt's final byte.
      {"\x1b[1;2P", {shiftF(1)}},
      {"\x1b[1;5P", {ctrlF(1)}},
      {"\x1b[1;3P", {altF(1)}},
      {"\x1b[1;2S", {shiftF(4)}},
      {"\x1b[15;2~", {shiftF(5)}},
      {"\x1b[21;5~", {ctrlF(10)}},
      {"\x1b[21;3~", {altF(10)}},
      {"\x1b[17;7~", {altF(6)}},
      {"\x1b[19;6~", {ctrlF(8)}},
      {"\x1bO2P", {shiftF(1)}},
      {"\x1bO5S", {ctrlF(4)}},
      {"\x1b[11^", {ctrlF(1)}},
      {"\x1b[21^", {ctrlF(10)}},
      {"\x1b[13$", {shiftF(3)}},
      // Modified cursor keys: Ctrl forms of the 84-key keyboard; Shift is the
      // plain key; the enhanced keyboard's Ctrl+Up and Alt forms give nothing.
      {"\x1b[1;5D", {k(0, 0x73)}},
      {"\x1b[1;5C", {k(0, 0x74)}},
      {"\x1b[1;5H", {k(0, 0x77)}},
      {"\x1b[1;5F", {k(0, 0x75)}},
      {"\x1b[5;5~", {k(0, 0x84)}},
      {"\x1b[6;5~", {k(0, 0x76)}},
      {"\x1b[1;2A", {kUp}},
      {"\x1b[1;3C", {}},
      // Alt+Left, which the program is never given, is the reader's Back;
      // Alt+Down, as little the program's, the typing line's bookmarks.
      {"\x1b[1;3D", {HostKey{HostKey::Kind::back, {}}}},
      {"\x1b[1;3B", {HostKey{HostKey::Kind::bookmarksKey, {}}}},
      {"\x1b[1;4D", {HostKey{HostKey::Kind::back, {}}}},
      {"\x1b[5$", {kPgUp}},
      {"\x1b[7^", {k(0, 0x77)}},
      {"\x1b[a", {kUp}},
      {"\x1bOd", {k(0, 0x73)}},
      {"\x1b[Z", {k(0, 0x0F)}},
      // The reader's controls, among the enhanced keyboard's keys: F12 in
      // any form pauses (xterm, rxvt, the linux console all send CSI 24~),
      // Ctrl+Up and Ctrl+Down (xterm, older xterm, rxvt) set the volume,
      // Ctrl+Delete (xterm, rxvt) mutes; Ctrl+Shift counts as Ctrl, as the
      // BIOS takes it, and Alt+Up stays nothing.
      {"\x1b[24~", {kPause}},
      {"\x1b[24;2~", {kPause}},
      {"\x1b[24^", {kPause}},
      {"\x1b[1;5A", {kLouder}},
      {"\x1b[1;6A", {kLouder}},
      {"\x1b[1;5B", {kQuieter}},
      {"\x1bO5A", {kLouder}},
      {"\x1bOa", {kLouder}},
      {"\x1bOb", {kQuieter}},
      {"\x1b[3;5~", {kMute}},
      {"\x1b[3^", {kMute}},
      {"\x1b[1;3A", {}},
      {"\x1b[3;3~", {}},
      // Keys and reports the PC keyboard has no keystroke for are swallowed.
      {"\x1b[23~", {}},
      {"\x1b[200~", {}},
      {"\x1b[?1;2c", {}},
      {"\x1b[<0;1;1M", {}},
      {"\x1b[E", {}},
      // Single bytes.
      {"\r", {k(0x0D, 0x1C)}},
      {"\n", {k(0x0D, 0x1C)}},
      {"\x7f", {k(0x08, 0x0E)}},
      {"\x08", {k(0x08, 0x0E)}},
      {"\t", {k(0x09, 0x0F)}},
      {"\x03", {kBreak}},
      {"a", {k('a', 0x1E)}},
      {"A", {k('A', 0x1E)}},
      {" ", {k(' ', 0x39)}},
      {"1", {k('1', 0x02)}},
      {"~", {k('~', 0x29)}},
      {"q", {k('q', 0x10)}},
      {"\x01", {k(0x01, 0x1E)}},
      {"\x1a", {kSuspend}},
      {"\x1c", {k(0x1C, 0x2B)}},
      {std::string(1, '\0'), {}},
      // Alt as ESC before a key; an ESC before another ESC is the Esc key.
      {"\x1bx", {k(0, 0x2D)}},
      {"\x1b"
       "1",
       {k(0, 0x78)}},
      {"\x1b\x1b[A", {kEsc, kUp}},
      // The typing line's Alt+/ (which the program is never given) and
      // Alt+B, either case (taken from the program).
      {"\x1b/", {HostKey{HostKey::Kind::findKey, {}}}},
      {"\x1b/AdLib\r",
       {HostKey{HostKey::Kind::findKey, {}}, k('A', 0x1E), k('d', 0x20), k('L', 0x26), k('i', 0x17), k('b', 0x30),
        k(0x0D, 0x1C)}},
      {"\x1b"
       "b",
       {HostKey{HostKey::Kind::bookmarkKey, {}}}},
      {"\x1b"
       "B",
       {HostKey{HostKey::Kind::bookmarkKey, {}}}},
      {"\x1b\r", {kEsc, k(0x0D, 0x1C)}},
      // UTF-8: code page 437's characters as their bytes.
      {"\xc3\xa4", {k(0x84, 0)}},
      {"\xc3\xa9", {k(0x82, 0)}},
      {"\xc2\xa3", {k(0x9C, 0)}},
      {"\xe2\x82\xac", {}},
      {"\xe2\x98\xba", {}},
      {"\xff", {}},
      {"\xc3(", {k('(', 0x0A)}},
      // Several keys at once.
      {"ab\x1b[Bc", {k('a', 0x1E), k('b', 0x30), kDown, k('c', 0x2E)}},
      {"\x1b[A\x1b[A\x1b[6~", {kUp, kUp, kPgDn}},
  };
  return table;
}

std::vector<HostKey> decodeAll(const std::string& bytes, bool byte_by_byte) {
  KeyDecoder decoder;
  std::vector<HostKey> keys;
  if (byte_by_byte) {
    for (const char c : bytes) decoder.feed(std::string_view(&c, 1), keys);
  } else {
    decoder.feed(bytes, keys);
  }
  decoder.inputQuiet(keys);
  EXPECT_FALSE(decoder.waiting());
  return keys;
}

std::string printable(const std::string& bytes) {
  std::string out;
  for (const unsigned char c : bytes) {
    if (c < 0x20 || c >= 0x7F) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      out += hex;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

TEST(KeyDecoder, DecodesTheSequencesOfCommonTerminals) {
  for (const Case& c : cases()) {
    EXPECT_EQ(decodeAll(c.bytes, false), c.keys) << printable(c.bytes);
  }
}

TEST(KeyDecoder, SequencesSplitAcrossReadsDecodeTheSame) {
  for (const Case& c : cases()) {
    EXPECT_EQ(decodeAll(c.bytes, true), c.keys) << printable(c.bytes);
  }
}

TEST(KeyDecoder, EscAloneWaitsForInputToGoQuiet) {
  KeyDecoder decoder;
  std::vector<HostKey> keys;
  decoder.feed("\x1b", keys);
  EXPECT_TRUE(keys.empty());
  EXPECT_TRUE(decoder.waiting());
  decoder.feed("[", keys);
  EXPECT_TRUE(keys.empty()) << "still possibly a sequence";
  decoder.feed("B", keys);
  EXPECT_EQ(keys, std::vector<HostKey>{kDown});

  keys.clear();
  decoder.feed("\x1b", keys);
  decoder.inputQuiet(keys);
  EXPECT_EQ(keys, std::vector<HostKey>{kEsc});
  EXPECT_FALSE(decoder.waiting());
}

TEST(KeyDecoder, CutOffSequenceIsDroppedWhenInputGoesQuiet) {
  KeyDecoder decoder;
  std::vector<HostKey> keys;
  decoder.feed("\x1b[1;", keys);
  decoder.inputQuiet(keys);
  EXPECT_TRUE(keys.empty());
  decoder.feed("A", keys);
  EXPECT_EQ(keys, std::vector<HostKey>{k('A', 0x1E)});

  keys.clear();
  decoder.feed("\x1b[", keys);
  decoder.inputQuiet(keys);
  EXPECT_EQ(keys, (std::vector<HostKey>{kEsc, k('[', 0x1A)})) << "Esc, then [";
}

TEST(KeyDecoder, OverlongSequenceIsNoiseHoweverItArrives) {
  // No key sequence is this long: it is swallowed to its final byte, and
  // the key after it decodes, whether it came in one read or in several.
  const std::string bytes = "\x1b[12" + std::string(40, '*') + "x$";
  std::vector<HostKey> whole_keys;
  KeyDecoder whole;
  whole.feed(bytes, whole_keys);
  EXPECT_EQ(whole_keys, std::vector<HostKey>{k('$', 0x05)});
  for (std::size_t split = 1; split < bytes.size(); ++split) {
    KeyDecoder decoder;
    std::vector<HostKey> keys;
    decoder.feed(bytes.substr(0, split), keys);
    decoder.feed(bytes.substr(split), keys);
    EXPECT_EQ(keys, whole_keys) << split;
  }
  KeyDecoder decoder;
  std::vector<HostKey> keys;
  decoder.feed("\x1b[" + std::string(100, '1'), keys);
  decoder.inputQuiet(keys);  // an endless sequence ends with a quiet spell
  EXPECT_TRUE(keys.empty());
  decoder.feed("x", keys);
  EXPECT_EQ(keys, std::vector<HostKey>{k('x', 0x2D)});
}

}  // namespace
}  // namespace frontends::terminal
