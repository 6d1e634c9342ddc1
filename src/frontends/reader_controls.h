// The reader's controls beside the program, shared by the window and the
// terminal: pause, mute and volume. None of them sends the program a key.
//
// Pause holds emulated time at the sync point where it was asked for: the
// front end goes on serving its window or terminal (redraws, resizes, its
// own keys) but the machine emulates nothing, so the music, driven by the
// timer the machine emulates, stops with the picture and goes on from the
// same sample. The PC BIOS's own Pause held the CPU in its keyboard
// interrupt handler until the next key while the other interrupts were
// still served: the timer's too, so a tune played from the timer tick went
// on under a frozen screen. Here the whole machine stops, as a reader
// pausing a reading expects.
//
// The next key ends the pause, and like the BIOS's it goes no further: the
// program never sees it. The break key is the one exception, since a reader
// who breaks wants the program stopped: it ends the pause and reaches the
// program. Modifier keys alone, and the front end's own keys (full screen,
// copy, mute, volume, a picture), act as they always do and leave it
// paused.
#pragma once

#include <algorithm>
#include <string>

#include "frontends/host_key.h"
#include "pc/front_end.h"

namespace frontends {

// What a key does while the reading is paused.
enum class KeyWhilePaused {
  staysPaused,      // the front end's own keys: they act, the pause goes on
  goesOn,           // ends the pause; the key itself goes nowhere
  goesOnAndPasses,  // ends the pause and acts: the break key reaches the
                    // program, Back takes the reading back, the typing
                    // line's keys open it
};
constexpr KeyWhilePaused whilePaused(HostKey::Kind kind) {
  switch (kind) {
    case HostKey::Kind::breakKey:
    case HostKey::Kind::back:
    case HostKey::Kind::findKey:
    case HostKey::Kind::bookmarkKey:
    case HostKey::Kind::bookmarksKey: return KeyWhilePaused::goesOnAndPasses;
    case HostKey::Kind::keystroke:
    case HostKey::Kind::nothing:
    case HostKey::Kind::pauseKey: return KeyWhilePaused::goesOn;
    case HostKey::Kind::toggleFullScreen:
    case HostKey::Kind::suspendKey:
    case HostKey::Kind::muteKey:
    case HostKey::Kind::volumeUp:
    case HostKey::Kind::volumeDown:
    case HostKey::Kind::screenshotKey: return KeyWhilePaused::staysPaused;
  }
  return KeyWhilePaused::goesOn;
}

// A key for the program, on its way to the machine: at a sync point it goes
// in at once; while a pause holds time (no input to hand it to) only the
// break key can come, and it is owed to the next sync point.
class KeysForTheProgram {
 public:
  // `input` null: time is held.
  void pass(const HostKey& key, pc::HostInput* input) {
    if (key.kind == HostKey::Kind::keystroke && input != nullptr) input->pressKey(key.keystroke);
    if (key.kind != HostKey::Kind::breakKey) return;
    if (input != nullptr) {
      input->pressBreak();
    } else {
      break_owed_ = true;
    }
  }
  // At a sync point: what is owed goes in first.
  void payOwed(pc::HostInput& input) {
    if (break_owed_) input.pressBreak();
    break_owed_ = false;
  }

 private:
  bool break_owed_ = false;
};

// What the reader hears: a volume in percent and whether it is muted.
struct SoundControls {
  static constexpr int kFullVolume = 100;
  static constexpr int kVolumeStep = 10;
  int volume = kFullVolume;
  bool muted = false;

  // Takes a mute or volume key; false for any other kind. A volume key
  // also ends a mute: the reader wants to hear the new level.
  constexpr bool take(HostKey::Kind kind) {
    switch (kind) {
      case HostKey::Kind::muteKey: muted = !muted; return true;
      case HostKey::Kind::volumeUp: step(kVolumeStep); return true;
      case HostKey::Kind::volumeDown: step(-kVolumeStep); return true;
      default: return false;
    }
  }
  constexpr void step(int by) {
    volume = std::clamp(volume + by, 0, kFullVolume);
    muted = false;
  }
};

// What the front end says of the sound after a mute or volume key: "muted",
// or "volume 70%".
inline std::string soundStatus(const SoundControls& sound) {
  return sound.muted ? "muted" : "volume " + std::to_string(sound.volume) + "%";
}

// The mark a paused front end shows beside the screen.
inline constexpr const char* kPausedMark = "paused \u2014 a key goes on";

}  // namespace frontends
