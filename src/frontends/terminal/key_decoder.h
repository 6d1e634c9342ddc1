// Terminal input as BIOS keystrokes: a pure decoder from the bytes a terminal
// sends to the keys the PC keyboard would have stored.
//
// Terminals send the cursor block and function keys as escape sequences, in
// several dialects:
//   xterm, VTE, kitty   CSI A..D, CSI H/F, SS3 A..D (application cursor
//                       mode), SS3 P..S for F1-F4, CSI 15~..21~ for F5-F10,
//                       modifiers as a second parameter: CSI 1;5A, CSI 15;2~
//   VT220, tmux, screen CSI 1~..6~ for Home, Ins, Del, End, PgUp, PgDn
//   rxvt                CSI 7~ / 8~ for Home / End, CSI 11~..14~ for F1-F4,
//                       modifiers in the final byte: ~ plain, $ Shift,
//                       ^ Ctrl, @ Ctrl+Shift; CSI a..d Shift and SS3 a..d
//                       Ctrl with the arrows
//   linux console       CSI [A..[E for F1-F5
// Alt with a key arrives as ESC before the key: ESC / is the typing line's
// find and ESC b its bookmark (typing_line.h), CSI 1;3B (Alt+Down) its
// bookmarks, CSI 1;3D (Alt+Left) Back. An ESC alone is the Esc key,
// but only once input has gone quiet after it: until then it may be the
// start of a sequence still on its way. The decoder keeps no clock; its
// caller says when input went quiet.
//
// Other bytes: CR or LF is Enter, DEL or BS is Backspace, HT is Tab, ETX
// (Ctrl+C) is the break key, SUB (Ctrl+Z) is the shell's suspend key (raw
// mode reads both as bytes), other control bytes are Ctrl with a letter,
// printable ASCII is itself with its US-layout scan code, and UTF-8
// characters that code page 437 holds are their code page 437 byte.
// Sequences the keyboard has no key for are swallowed whole, but for the
// reader's controls (reader_controls.h), among the keys the program's BIOS
// call gives no keystroke for: F12 pauses, Ctrl+Up and Ctrl+Down set the
// volume, Ctrl+Delete mutes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "frontends/host_key.h"

namespace frontends::terminal {

class KeyDecoder {
 public:
  // Decodes the bytes, appending each completed key to `keys`; a sequence cut
  // off at the end waits for the next bytes.
  void feed(std::string_view bytes, std::vector<HostKey>& keys);
  // No byte has come for a while: what waits is complete as it stands (an
  // ESC alone is the Esc key; a cut-off sequence is dropped).
  void inputQuiet(std::vector<HostKey>& keys);
  bool waiting() const { return !pending_.empty(); }

 private:
  void decode(bool quiet, std::vector<HostKey>& keys);
  std::size_t swallow(std::size_t start);

  // The rest of a sequence too long to be a key is swallowed as it arrives,
  // by the grammar of its kind, so that its tail never comes out as typed
  // keys: a control sequence's parameter bytes, then its intermediate bytes
  // and final byte; an SS3 sequence's digits, then its final byte.
  enum class Swallowing { nothing, csiParameters, csiIntermediates, ss3Digits };

  std::string pending_;
  Swallowing swallowing_ = Swallowing::nothing;
};

}  // namespace frontends::terminal
