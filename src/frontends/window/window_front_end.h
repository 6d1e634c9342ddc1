// The window front end: the machine's display in an SDL2 window.
//
// Each display frame (70 Hz) is drawn by the shared renderer, colour
// register changes line by line included, into a 720x400 texture, and shown
// with sharp pixels: nearest-neighbour scaling to the largest whole multiple
// that fits the window, centred on black. The window opens at the largest
// multiple that fits the desktop's usable area (or a given one), can be
// resized, and Alt+Enter toggles full screen. A frame that shows exactly
// what the last one showed is not drawn again, so idle reading costs almost
// nothing.
//
// Keys become BIOS keystrokes (sdl_keys.h). Closing the window asks the
// machine to end the program at its next operation. Sound goes to the audio
// device; emulated time is held to real time. Standard output goes to the
// process's standard output as it comes.
#pragma once

#include <SDL2/SDL.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "frontends/audio/audio_output.h"
#include "frontends/real_time_pacer.h"
#include "frontends/window/window_layout.h"
#include "pc/front_end.h"
#include "render/renderer.h"

namespace frontends::window {

struct WindowSettings {
  Aspect aspect = Aspect::squarePixels;
  int scale = 0;  // whole multiple for the first window size; 0: the largest that fits
  bool full_screen = false;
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
  void holdTime(pc::EmulatedTime now) override { pacer_.hold(now); }
  void standardOutput(std::string_view bytes) override;
  bool wantsAudio() const override { return true; }
  void programEnded(const pc::Frame& final_state, int status) override;

  // What the window shows now, 0x00RRGGBB row by row, and its size in pixels.
  std::vector<std::uint32_t> shownPixels(PixelSize* size) const;
  PixelSize outputSize() const;
  // How many frames were drawn (rendered and shown), for the idle checks.
  std::int64_t framesDrawn() const { return frames_drawn_; }

 private:
  WindowFrontEnd(const WindowSettings& settings, SDL_Window* window, SDL_Renderer* renderer, SDL_Texture* texture);
  void show();
  void toggleFullScreen();

  WindowSettings settings_;
  SDL_Window* window_;
  SDL_Renderer* renderer_;
  SDL_Texture* texture_;
  std::unique_ptr<render::FrameImage> image_;
  pc::Frame last_frame_;
  bool have_frame_ = false;
  bool needs_show_ = false;
  std::int64_t frames_drawn_ = 0;
  std::uint8_t text_scan_ = 0;  // scan code of the key whose text input comes next
  bool text_suppressed_ = false;
  RealTimePacer pacer_;
  std::unique_ptr<AudioOutput> audio_;
};

}  // namespace frontends::window
