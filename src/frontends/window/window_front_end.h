// The window front end: the machine's display in an SDL2 window.
//
// Each display frame (70 Hz) is drawn by the shared renderer, colour
// register changes line by line included, into a 720x400 texture, and shown
// with sharp pixels: nearest-neighbour scaling to the largest whole multiple
// that fits the window, centred on black. The window opens at the largest
// multiple that fits the desktop's usable area (or a given one), can be
// resized, and Alt+Enter toggles full screen. A frame that shows exactly
// what the last one showed (same_picture.h) is neither rendered, uploaded
// nor shown, so idle reading costs almost nothing; a changed frame uploads
// only the rows of pixels that changed. It draws with the GPU when there is
// one, else with SDL's software renderer (renderer_choice.h).
//
// Keys become BIOS keystrokes (sdl_keys.h). Closing the window, or losing
// its display (x11_display.h), asks the machine to end the program at its
// next operation. Sound goes to the audio device, when there is one;
// emulated time is held to real time. Standard output goes to the process's
// standard output as it comes.
//
// When the program has ended, the window keeps showing the screen it left,
// the cursor blinking, until the reader presses a key or closes the window;
// it closes at once when the program ended because the window was closed,
// and when nothing was ever drawn (a runtime error at the start, whose
// message is on standard output).
#pragma once

#include <SDL2/SDL.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "frontends/audio/audio_output.h"
#include "frontends/real_time_pacer.h"
#include "frontends/window/renderer_choice.h"
#include "frontends/window/window_layout.h"
#include "frontends/window/x11_display.h"
#include "pc/front_end.h"
#include "render/renderer.h"

namespace frontends::window {

struct WindowSettings {
  Aspect aspect = Aspect::squarePixels;
  int scale = 0;  // whole multiple for the first window size; 0: the largest that fits
  bool full_screen = false;
  RendererSetting renderer = RendererSetting::automatic;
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
  // taken at once, not at the end of the frame being slept through.
  void holdTime(pc::EmulatedTime now) override;
  void standardOutput(std::string_view bytes) override;
  // Only sound that reaches a device is worth synthesising.
  bool wantsAudio() const override { return audio_ != nullptr && audio_->hasDevice(); }
  // The FM chip runs over at least a device buffer's register writes at once.
  std::int64_t soundBatchSamples() const override { return AudioOutput::kDeviceBufferSamples; }
  void programEnded(const pc::Frame& final_state, int status) override;

  // What the window shows now, 0x00RRGGBB row by row, and its size in pixels.
  std::vector<std::uint32_t> shownPixels(PixelSize* size) const;
  PixelSize outputSize() const;
  // How many frames were drawn (rendered and shown), and how many rows of
  // pixels went to the texture, for the checks of work saved.
  std::int64_t framesDrawn() const { return frames_drawn_; }
  std::int64_t rowsUploaded() const { return rows_uploaded_; }
  // Whether SDL's software renderer draws the window.
  bool drawsInSoftware() const;

 private:
  WindowFrontEnd(const WindowSettings& settings, SDL_Window* window, SDL_Renderer* renderer, SDL_Texture* texture);
  void show();
  void drawChangedRows(const render::ChangedLines& changed, bool window_shows_last);
  void toggleFullScreen();
  // Handles the events that concern the window itself; true when the event
  // asks it to close.
  bool closedBy(const SDL_Event& event);
  void holdEndScreen(const pc::Frame& final_state);

  WindowSettings settings_;
  SDL_Window* window_;
  SDL_Renderer* renderer_;
  SDL_Texture* texture_;
  std::unique_ptr<DisplayLossWatch> display_watch_;
  std::unique_ptr<render::FrameImage> image_;  // the rendering of last_frame_, as the texture holds it
  pc::Frame last_frame_;
  bool have_frame_ = false;
  bool needs_show_ = false;
  bool software_ = false;  // SDL's software renderer draws the window
  bool close_requested_ = false;
  std::int64_t frames_drawn_ = 0;
  std::int64_t rows_uploaded_ = 0;
  std::uint8_t text_scan_ = 0;  // scan code of the key whose text input comes next
  bool text_suppressed_ = false;
  RealTimePacer pacer_;
  std::unique_ptr<AudioOutput> audio_;
};

}  // namespace frontends::window
