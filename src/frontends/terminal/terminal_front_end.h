// The terminal front end: the machine's text screen in a terminal emulator.
//
// The terminal is taken over for the run (terminal_session.h): raw mode, the
// alternate screen, no cursor. Each display frame the screen painter writes
// the cells that changed, in one write; keys are read each sync point and
// decoded into BIOS keystrokes (key_decoder.h); Ctrl+C is the break key.
// Sound goes to the audio device, and emulated time is held to real time.
//
// A terminal smaller than 80x25 gets a message instead of the screen, and
// the program waits (emulated time stands still) until the terminal grows;
// if it has not grown after the wait allowed, the program is ended (status
// 255) and the message is printed again after the terminal is restored. On
// a larger terminal the screen is shown centred.
//
// Ctrl+Z (read as a key in raw mode) and SIGTSTP suspend: the terminal is
// restored and the whole process group stops (a wrapper that runs the
// viewer too); once continued it takes the terminal over again, repaints the
// whole screen and goes on from where it stopped, the time spent stopped
// not run through. What the front end shows and when it paints follow one
// state machine (screen_state.h).
//
// The reader's controls (reader_controls.h), keys the program's BIOS call
// gives no keystroke for: F12 pauses, and the next key goes on, the row
// below the screen saying so meanwhile (the terminal's title when it has no
// row below); Ctrl+Delete mutes, Ctrl+Up and Ctrl+Down set the volume.
//
// The typing line (typing_line.h: Alt+/ finds, sent as ESC /; Alt+B adds
// a bookmark; Alt+Down lists them) shows on the row below the screen where
// the terminal is taller than 25 rows, else over the screen's bottom row
// while it is open (the row painted again once it closes); while it is
// open the program gets no key.
//
// A note for the reader (showNote) shows on the row below the screen, on a
// terminal taller than 25 rows, for a few seconds. Without a sound device,
// once the program starts its music that row says that it is silent (a
// passing note over it); on a terminal of 25 rows that line follows the end.
//
// At the end the terminal is restored. After the program's own ends (status
// 0, and Ctrl+Break) the final screen is printed on the normal screen, with
// the cursor where the program left it, so the shell's prompt follows on the
// end screen as the DOS prompt did. What the program wrote to standard output
// (a runtime error report) is printed after the terminal has been restored.
// After an end asked for by a signal, the process ends with that signal's
// status (terminal_session.h) when the front end is destroyed.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "frontends/audio/audio_output.h"
#include "frontends/reader_controls.h"
#include "frontends/real_time_pacer.h"
#include "frontends/terminal/screen_painter.h"
#include "frontends/terminal/screen_state.h"
#include "frontends/terminal/terminal_input.h"
#include "frontends/terminal/terminal_session.h"
#include "frontends/typing_line.h"
#include "pc/file_progress.h"
#include "pc/front_end.h"

namespace frontends::terminal {

struct TerminalSettings {
  std::optional<ColourMode> colour_mode;  // forced; otherwise as COLORTERM says
  std::int64_t grow_wait_ms = 60'000;     // how long a too small terminal may take to grow
  std::string program_name = "zuv";       // the name its words to the reader begin with
  SoundControls sound{};                  // the volume and mute it starts with
};

// 24-bit colour when COLORTERM is "truecolor" or "24bit", else 256 colours.
ColourMode colourModeFor(const char* colorterm);

// "zuv needs a terminal of at least 80x25 characters; this one is WxH.
// Enlarge it to go on." broken between words into lines that fit `size`'s
// width, joined by CR LF.
std::string tooSmallMessage(TerminalSize size);
// The message placed on a cleared terminal of `size`: each line centred, a
// word wider than the terminal cut, as many lines as fit.
std::string tooSmallScreen(TerminalSize size);

// What puts the pause's mark in the terminal's title (`shown`), keeping the
// title it had on the terminal's title stack (XTWINOPS 22), or gives that
// title back (23): for a terminal with no row below the screen.
std::string pauseTitleBytes(bool shown);

// Whether a terminal of type TERM can move its cursor: not "dumb".
bool addressesCursor(const char* term);
// Whether it has scroll margins and line insert and delete: all but the
// VT52 and the VT100 (which lacks line insert and delete) and their kin.
bool hasScrollRegions(const char* term);

// The final screen for the normal screen: the rows down to the cursor's row
// or the last row that is not blank, whichever is lower, each trimmed of
// trailing blank cells on black and ending with the colours reset, rows
// ended by CR LF but the last; then the cursor moved back to where the
// program left it.
std::string endScreenText(const pc::Frame& final_state, ColourMode mode);

// A note as the terminal may be given it: control bytes as '?', cut to
// `columns` characters of UTF-8.
std::string noteText(std::string_view note, int columns);

// Standard output made safe for the terminal: CR, LF, tab and printable
// ASCII as they are, every other byte as its code page 437 glyph.
std::string standardOutputText(std::string_view bytes);

class TerminalFrontEnd final : public pc::FrontEnd {
 public:
  // Takes over the terminal on the two descriptors; fails (null, `error`
  // set) when they are not a terminal.
  static std::unique_ptr<TerminalFrontEnd> open(int in_fd, int out_fd, const TerminalSettings& settings,
                                                std::string* error);
  ~TerminalFrontEnd() override;

  void presentFrame(const pc::Frame& frame) override;
  void playAudio(std::span<const std::int16_t> samples) override;
  void pollInput(pc::EmulatedTime now, pc::HostInput& input) override;
  // Sleeps until real time catches up, or until a key arrives: a key is
  // taken at once, not at the end of the frame being slept through, unless
  // that would take the machine more than two frames ahead of real time.
  void holdTime(pc::EmulatedTime now) override;
  void standardOutput(std::string_view bytes) override { standard_output_.append(bytes); }
  // The FM chip runs over a frame's register writes at once (kBatchSamples).
  pc::FrontEndNeeds needs() const override { return {audio_->hasDevice(), audio::AudioOutput::kBatchSamples}; }
  bool shown() const override { return true; }
  // Reads the terminal every kHostTurnNs (the suspend key and SIGTSTP
  // suspend as ever, other keys are dropped); an ending signal ends the run
  // at the next sync point.
  bool serveHost() override;
  void programEnded(const pc::Frame& final_state, int status) override;
  // While the program reads a long file from its start, how far it has got
  // (file_progress_line.h), on the row below the screen where the terminal
  // has one and no note shows there, else in its title (the title it had
  // put back after).
  void fileProgress(const std::optional<pc::FileProgress>& progress) override;

  // Whether the reader has pressed Back (Alt+Left) since the last take;
  // taking it forgets it. (The terminal keeps no end screen to go back from:
  // once the program has ended the terminal is the shell's again.)
  bool backAsked() const { return input_.backAsked(); }
  bool takeBack() { return input_.takeBack(); }
  // The reader's typing line (typing_line.h), on the row below the screen
  // where the terminal has one, else over the screen's bottom row while it
  // is open; the reading's owner takes what the reader asked of it and
  // answers there.
  TypingLine& typingLine() { return line_; }
  // The process's exit status once the program has ended with
  // `program_status`: an end asked for by a host signal answers as a shell
  // expects (128 + the signal's number).
  int exitStatus(int program_status) const;
  // Shows `note` on the row below the screen for ReaderNote::kShownNs, where
  // the terminal has that row; a later note takes its place.
  void showNote(std::string note);

 private:
  TerminalFrontEnd(std::unique_ptr<TerminalSession> session, const TerminalSettings& settings,
                   const ScreenPainter& painter);
  // Looks at the terminal's size where it may have changed: at the start,
  // after a stop, after a resize, or when `ask_again`. A change clears the
  // screen and shows the message or, once it fits, lets the next frame paint
  // every cell.
  void lookAtSize(bool ask_again = false);
  void waitToGrow();
  // Suspends on the suspend key or SIGTSTP, and after a continue takes the
  // terminal over again and repaints it.
  void suspendIfAsked();
  void paint(const pc::Frame& frame);
  // Paints `frame` unless it shows what the last one painted did.
  void showFrame(const pc::Frame& frame);
  bool rowBelowTheScreen() const;
  void setPaused(bool paused);
  void showPauseMark();
  void holdPaused();
  void takeSoundKey(HostKey::Kind kind);
  void takeKeys(pc::HostInput* input);
  // Brings the row below the screen up to the pause's mark, the note or a
  // long read's progress: written, or cleared once its time is up; under
  // them, once the program has started its music with no sound device to
  // play it, that the music is silent.
  void drawNote();
  std::string silentMusicNote() const;
  void finish(const pc::Frame* final_state, int status);

  std::unique_ptr<TerminalSession> session_;
  TerminalSettings settings_;
  ScreenPainter painter_;
  TerminalInput input_;
  HostTurns host_turns_{kHostTurnNs};
  Shown shown_ = Shown::unknown;
  std::optional<TerminalSize> size_;  // as last looked at
  bool paused_ = false;
  bool title_holds_mark_ = false;  // the terminal's title says the reading is paused
  KeysForTheProgram program_keys_;
  TypingLine line_;
  ReaderNote note_;
  std::string note_drawn_;           // what the row below the screen shows
  bool silent_music_due_ = false;    // the program started its music, and no device plays it
  bool silent_music_shown_ = false;  // said on the row below the screen
  std::string standard_output_;
  std::string frame_bytes_;
  std::optional<pc::Frame> last_frame_;  // the last frame painted
  std::string progress_line_;            // a long read's progress to show; empty: none
  bool progress_in_title_ = false;       // the terminal's title holds it
  RealTimePacer pacer_;
  std::unique_ptr<audio::AudioOutput> audio_;
};

}  // namespace frontends::terminal
