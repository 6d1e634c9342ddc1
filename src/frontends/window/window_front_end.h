// The window front end: the machine's display in an SDL2 window.
//
// Each display frame (70 Hz) is drawn by the shared renderer, colour
// register changes line by line included, into a 720x400 image, and shown
// with sharp pixels: by default in the 4:3 shape of a VGA monitor, the 400
// lines spread over 540 rows per multiple with every line the same height
// (monitor_rows.h), or with square pixels; whole multiples of that picture
// that fit the window, centred on black. The window opens at the largest
// multiple that fits the desktop's usable area (or a given one), can be
// resized, and Alt+Enter toggles full screen. A frame that shows exactly
// what the last one showed (same_picture.h) is neither rendered, uploaded
// nor shown, and needs no hold of its own (real_time_pacer.h), so idle
// reading costs almost nothing; a changed frame uploads
// only the rows of the picture that changed. It draws with the GPU when
// there is one, else with SDL's software renderer (renderer_choice.h).
//
// Keys become BIOS keystrokes (sdl_keys.h), except the window's own:
// Alt+Enter, and Ctrl+Insert, which puts the screen's text (25 lines of 80
// characters, code page 437 as Unicode) on the desktop's clipboard; the
// BIOS call the program reads keys with gives no keystroke for Ctrl+Insert,
// which only the enhanced keyboard has, so the program sees the keys it
// always saw. Closing the window, or losing its display (x11_display.h),
// asks the machine to end the program at its next operation. Sound goes to
// the audio device, when there is one; the title names the issue, and says
// from the start when there is no sound device; a note for the reader
// (showNote) stands before it for a few seconds. Emulated time is held to
// real time. Standard output goes to the process's standard output as it
// comes.
//
// The reader's controls (reader_controls.h), which the program never sees
// either: Pause (or F12) pauses, and the next key goes on, the title saying
// so meanwhile; Ctrl+Delete mutes, Ctrl+Up and Ctrl+Down set the volume;
// Ctrl+F5 saves a picture of the screen (screen_picture.h). The title says
// for a few seconds what the last of these did. The typing line
// (typing_line.h: Alt+/ finds, Alt+B adds a bookmark, Alt+Down lists them)
// is drawn over the picture's bottom row, in the PC's own font through the
// shared renderer, so a reader sees it full screen too; while it is open
// the program gets no key.
//
// When the program has ended, the window keeps showing the screen it left,
// the cursor blinking, its title saying that a key closes it, until the
// reader presses a key (Ctrl+Insert still copies, Ctrl+F5 still saves a
// picture, the sound's keys do nothing) or closes the window; it
// closes at once when the program ended because the window was closed, and
// when nothing was ever drawn (a runtime error at the start, whose message
// is on standard output).
#pragma once

#include <SDL2/SDL.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "frontends/audio/audio_output.h"
#include "frontends/monitor_rows.h"
#include "frontends/reader_controls.h"
#include "frontends/real_time_pacer.h"
#include "frontends/typing_line.h"
#include "frontends/window/renderer_choice.h"
#include "frontends/window/window_layout.h"
#include "frontends/window/x11_display.h"
#include "pc/file_progress.h"
#include "pc/front_end.h"
#include "render/renderer.h"

namespace frontends::window {

struct WindowSettings {
  Aspect aspect = Aspect::vgaMonitor;
  int scale = 0;  // whole multiple for the first window size; 0: the largest that fits, with its frame
  bool full_screen = false;
  RendererSetting renderer = RendererSetting::automatic;
  std::string title = "ZUV issue #5 (August 1995)";  // the name, as the page's title gives it
  std::string picture_name = "zuv-05";               // how a picture of the screen's name starts
  SoundControls sound{};                             // the volume and mute it starts with
};

class WindowFrontEnd final : public pc::FrontEnd {
 public:
  // Opens the window; null with `error` set when SDL has no video or the
  // window cannot be made.
  static std::unique_ptr<WindowFrontEnd> open(const WindowSettings& settings, std::string* error);
  ~WindowFrontEnd() override;
  WindowFrontEnd(const WindowFrontEnd&) = delete;
  WindowFrontEnd& operator=(const WindowFrontEnd&) = delete;

  void presentFrame(const pc::Frame& frame) override;
  void playAudio(std::span<const std::int16_t> samples) override;
  void pollInput(pc::EmulatedTime now, pc::HostInput& input) override;
  // Sleeps until real time catches up, or until an event arrives: a key is
  // taken at once, not at the end of the frame being slept through. One
  // wait a held frame; after a frame that left the window as it was, no
  // hold where the pacer lets the machine go on.
  void holdTime(pc::EmulatedTime now) override;
  void standardOutput(std::string_view bytes) override;
  // Only sound that reaches a device is worth synthesising; the FM chip
  // runs over a frame's register writes at once (kBatchSamples).
  pc::FrontEndNeeds needs() const override {
    return {audio_ != nullptr && audio_->hasDevice(), audio::AudioOutput::kBatchSamples};
  }
  bool shown() const override { return true; }
  // Reads the window's events every kHostTurnNs: closing the window (or
  // losing the display) ends the run.
  bool serveHost() override;
  void programEnded(const pc::Frame& final_state, int status) override;
  // While the program reads a long file from its start, how far it has got
  // (file_progress_line.h), in the title after the name.
  void fileProgress(const std::optional<pc::FileProgress>& progress) override;

  // What the window shows now, 0x00RRGGBB row by row, its size in pixels,
  // and its title.
  std::vector<std::uint32_t> shownPixels(PixelSize* size) const;
  PixelSize outputSize() const;
  std::string title() const { return SDL_GetWindowTitle(window_); }
  // Puts `note` before the title for ReaderNote::kShownNs; a later note
  // takes its place.
  void showNote(std::string note);
  // Whether the reader has pressed Back (Alt+Left) since the last take,
  // while reading or on the end screen; taking it forgets it.
  bool backAsked() const { return back_asked_; }
  bool takeBack() { return std::exchange(back_asked_, false); }
  // The reader's typing line (typing_line.h), drawn over the bottom row of
  // the picture in the PC's own font while it is open; the reading's owner
  // takes what the reader asked of it and answers there.
  TypingLine& typingLine() { return line_; }
  // How many frames were drawn (rendered and shown), and how many rows of
  // pixels went to the texture, for the checks of work saved.
  std::int64_t framesDrawn() const { return frames_drawn_; }
  std::int64_t rowsUploaded() const { return rows_uploaded_; }
  // Whether SDL's software renderer draws the window.
  bool drawsInSoftware() const;

 private:
  WindowFrontEnd(const WindowSettings& settings, SDL_Window* window, SDL_Renderer* renderer);
  void show();
  // Renders and shows `frame` as the machine's picture.
  void presentPicture(const pc::Frame& frame);
  // Makes the texture hold the picture's rows for `place`, drawn whole;
  // false when it held them already (or SDL cannot make a new one, when the
  // old one is scaled to the place).
  bool fitTexture(PixelRect place);
  bool rowChanged(const render::ChangedLines& changed, int row) const;
  // Brings the texture's rows [first, end) up to the frame's image.
  void uploadRows(int first, int end);
  void drawChangedRows(const render::ChangedLines& changed, bool window_shows_last);
  void copyScreenText() const;
  void toggleFullScreen();
  // Sets the title the window should have now, the note before it while the
  // note is shown, a long read's progress after it.
  void showTitle();
  void setPaused(bool paused);
  void holdPaused();
  void takeSoundKey(HostKey::Kind kind);
  void savePicture();
  void takeKeyPress(const SDL_Keysym& keysym, pc::HostInput* input);
  void takeEvent(const SDL_Event& event, pc::HostInput* input);
  // Handles the events that concern the window itself; true when the event
  // asks it to close.
  bool closedBy(const SDL_Event& event);
  void holdEndScreen(const pc::Frame& final_state);

  WindowSettings settings_;
  std::string base_title_;  // the name, and that there is no sound device
  ReaderNote note_;
  std::string title_shown_;
  SDL_Window* window_;
  SDL_Renderer* renderer_;
  SDL_Texture* texture_ = nullptr;
  int texture_rows_ = 0;                  // the picture's rows, as pictureRows gives them
  int max_texture_rows_ = 0;              // the renderer's largest texture height; 0: no limit
  std::vector<MonitorRow> monitor_rows_;  // with the monitor's aspect: what each texture row shows
  std::unique_ptr<DisplayLossWatch> display_watch_;
  DisplayWait display_wait_;
  std::unique_ptr<render::FrameImage> image_;  // the rendering of last_frame_, as the texture holds it
  pc::Frame last_frame_;
  bool have_frame_ = false;
  bool needs_show_ = false;
  bool software_ = false;  // SDL's software renderer draws the window
  bool close_requested_ = false;
  bool back_asked_ = false;
  TypingLine line_;
  bool frame_unchanged_ = false;  // the last frame presented left the window as it was
  bool pump_before_poll_ = true;  // the next poll asks SDL to pump its events first
  std::int64_t pumped_ns_ = 0;    // when SDL last pumped them, for the poll
  static constexpr std::int64_t kMostUnpumpedNs = pc::kNsPerSecond;
  std::string progress_line_;
  bool paused_ = false;
  bool ended_ = false;  // the program has ended: the window holds its end screen
  KeysForTheProgram program_keys_;
  HostTurns host_turns_{kHostTurnNs};
  std::int64_t frames_drawn_ = 0;
  std::int64_t rows_uploaded_ = 0;
  std::uint8_t text_scan_ = 0;  // scan code of the key whose text input comes next
  bool text_suppressed_ = false;
  RealTimePacer pacer_;
  std::unique_ptr<audio::AudioOutput> audio_;
};

}  // namespace frontends::window
