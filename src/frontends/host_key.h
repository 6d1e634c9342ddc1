// What one host key press means to a front end: a keystroke for the PC's
// keyboard buffer, the break key, or an action of the front end itself. The
// window, terminal and page translators each turn their host's key events
// into these.
#pragma once

#include "pc/bios_keyboard.h"

namespace frontends {

struct HostKey {
  enum class Kind {
    nothing,           // a key the PC keyboard lacks, or one whose character comes as text
    keystroke,         // `keystroke` goes to the keyboard buffer
    breakKey,          // Ctrl+Break: the program's stop
    toggleFullScreen,  // the window's Alt+Enter
    suspendKey,        // the terminal's Ctrl+Z: the shell's job control
    back,              // Alt+Left: the reader's Back (bios_key_forms.h: no keystroke of the program's)
    // The reader's typing line (typing_line.h), for the reading's owner.
    findKey,       // Alt+/: opens "Find: " (no keystroke of the program's, as Back)
    bookmarkKey,   // Alt+B: adds the place as a bookmark, taken from the program
    bookmarksKey,  // Alt+Down: the bookmarks' list (no keystroke of the program's)
    // The reader's controls beside the program (reader_controls.h): keys
    // for which the program's BIOS call stores no keystroke, or the PC's
    // Pause, which never reaches a program.
    pauseKey,
    muteKey,
    volumeUp,
    volumeDown,
    screenshotKey,  // the window's Ctrl+F5
  };
  Kind kind = Kind::nothing;
  pc::Keystroke keystroke;
  friend bool operator==(const HostKey&, const HostKey&) = default;
};

}  // namespace frontends
