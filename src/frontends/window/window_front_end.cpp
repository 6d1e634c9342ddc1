#include "frontends/window/window_front_end.h"

#include <unistd.h>

#include "frontends/same_picture.h"
#include "frontends/window/sdl_keys.h"

namespace frontends::window {

namespace {

std::string sdlError(const char* what) { return std::string(what) + ": " + SDL_GetError(); }

PixelSize usableDesktop() {
  SDL_Rect bounds{};
  if (SDL_GetDisplayUsableBounds(0, &bounds) != 0 && SDL_GetDisplayBounds(0, &bounds) != 0) {
    return {render::kFrameWidth, render::kFrameHeight};
  }
  return {bounds.w, bounds.h};
}

}  // namespace

std::unique_ptr<WindowFrontEnd> WindowFrontEnd::open(const WindowSettings& settings, std::string* error) {
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    *error = sdlError("SDL cannot start its video");
    return nullptr;
  }
  const int scale = settings.scale > 0 ? settings.scale : largestScaleWithin(usableDesktop(), settings.aspect);
  const PixelSize size = frameSizeAt(scale, settings.aspect);
  Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  if (settings.full_screen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  SDL_Window* window =
      SDL_CreateWindow("zuv", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, size.width, size.height, flags);
  if (window == nullptr) {
    *error = sdlError("SDL cannot open a window");
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return nullptr;
  }
  SDL_SetWindowMinimumSize(window, render::kFrameWidth / 4, render::kFrameHeight / 4);
  // No vsync: the machine's 70 Hz is paced against the host clock, and a
  // 60 Hz display must not hold it back.
  SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED);
  if (renderer == nullptr) renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
  if (renderer == nullptr) {
    *error = sdlError("SDL cannot draw in its window");
    SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return nullptr;
  }
  SDL_Texture* texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                                           render::kFrameWidth, render::kFrameHeight);
  if (texture == nullptr) {
    *error = sdlError("SDL cannot make the frame's texture");
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return nullptr;
  }
  SDL_SetTextureScaleMode(texture, SDL_ScaleModeNearest);
  SDL_StartTextInput();
  return std::unique_ptr<WindowFrontEnd>(new WindowFrontEnd(settings, window, renderer, texture));
}

WindowFrontEnd::WindowFrontEnd(const WindowSettings& settings, SDL_Window* window, SDL_Renderer* renderer,
                               SDL_Texture* texture)
    : settings_(settings),
      window_(window),
      renderer_(renderer),
      texture_(texture),
      image_(std::make_unique<render::FrameImage>()),
      audio_(AudioOutput::open()) {
  image_->pixels.fill(0);
  SDL_UpdateTexture(texture_, nullptr, image_->pixels.data(), render::kFrameWidth * 4);
  last_frame_.dac_writes.reserve(4096);
}

WindowFrontEnd::~WindowFrontEnd() {
  audio_.reset();
  SDL_StopTextInput();
  SDL_DestroyTexture(texture_);
  SDL_DestroyRenderer(renderer_);
  SDL_DestroyWindow(window_);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void WindowFrontEnd::presentFrame(const pc::Frame& frame) {
  if (have_frame_ && showsSamePicture(frame, last_frame_)) {
    if (needs_show_) show();
    return;
  }
  render::renderFrame(frame, *image_);
  SDL_UpdateTexture(texture_, nullptr, image_->pixels.data(), render::kFrameWidth * 4);
  last_frame_ = frame;
  have_frame_ = true;
  ++frames_drawn_;
  show();
}

PixelSize WindowFrontEnd::outputSize() const {
  int width = 0, height = 0;
  SDL_GetRendererOutputSize(renderer_, &width, &height);
  return {width, height};
}

void WindowFrontEnd::show() {
  const PixelRect place = frameRectIn(outputSize(), settings_.aspect);
  const SDL_Rect destination{place.x, place.y, place.width, place.height};
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  SDL_RenderCopy(renderer_, texture_, nullptr, &destination);
  SDL_RenderPresent(renderer_);
  needs_show_ = false;
}

std::vector<std::uint32_t> WindowFrontEnd::shownPixels(PixelSize* size) const {
  *size = outputSize();
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(size->width) * static_cast<std::size_t>(size->height));
  SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_RGB888, pixels.data(), size->width * 4);
  for (std::uint32_t& pixel : pixels) pixel &= 0x00FFFFFF;
  return pixels;
}

void WindowFrontEnd::toggleFullScreen() {
  const bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) == SDL_WINDOW_FULLSCREEN_DESKTOP;
  SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
  needs_show_ = true;
}

void WindowFrontEnd::pollInput(pc::EmulatedTime, pc::HostInput& input) {
  SDL_Event event;
  while (SDL_PollEvent(&event) != 0) {
    switch (event.type) {
      case SDL_QUIT: input.requestClose(); break;
      case SDL_WINDOWEVENT:
        switch (event.window.event) {
          case SDL_WINDOWEVENT_CLOSE: input.requestClose(); break;
          case SDL_WINDOWEVENT_SIZE_CHANGED:
          case SDL_WINDOWEVENT_EXPOSED:
          case SDL_WINDOWEVENT_RESTORED: needs_show_ = true; break;
          default: break;
        }
        break;
      case SDL_KEYDOWN: {
        const KeyPress press = keyPressFor(event.key.keysym);
        text_scan_ = pcScanCode(event.key.keysym.scancode);
        text_suppressed_ = suppressesText(event.key.keysym);
        switch (press.kind) {
          case KeyPress::Kind::keystroke: input.pressKey(press.keystroke); break;
          case KeyPress::Kind::breakKey: input.pressBreak(); break;
          case KeyPress::Kind::toggleFullScreen: toggleFullScreen(); break;
          case KeyPress::Kind::nothing: break;
        }
        break;
      }
      case SDL_TEXTINPUT:
        if (text_suppressed_) break;
        for (const pc::Keystroke& key : textKeystrokes(event.text.text, text_scan_)) input.pressKey(key);
        text_scan_ = 0;
        break;
      default: break;
    }
  }
  if (needs_show_) show();
}

void WindowFrontEnd::playAudio(std::span<const std::int16_t> samples) { audio_->push(samples); }

void WindowFrontEnd::standardOutput(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
    if (written <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

void WindowFrontEnd::programEnded(const pc::Frame& final_state, int) {
  // The final screen stays in view until the window closes.
  presentFrame(final_state);
}

}  // namespace frontends::window
