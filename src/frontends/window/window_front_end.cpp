#include "frontends/window/window_front_end.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>

#include "frontends/file_progress_line.h"
#include "frontends/same_picture.h"
#include "frontends/screen_text.h"
#include "frontends/typing_line.h"
#include "frontends/window/screen_picture.h"
#include "frontends/window/sdl_keys.h"
#include "output/write_all.h"
#include "pc/vga_timing.h"

namespace frontends::window {

namespace {

std::string sdlError(const char* what) { return std::string(what) + ": " + SDL_GetError(); }

// The desktop's usable area: the display less the panels and docks.
SDL_Rect usableDesktop() {
  SDL_Rect bounds{};
  if (SDL_GetDisplayUsableBounds(0, &bounds) != 0 && SDL_GetDisplayBounds(0, &bounds) != 0) {
    return {0, 0, render::kFrameWidth, render::kFrameHeight};
  }
  return bounds;
}

struct Borders {
  int top = 0;
  int left = 0;
  int bottom = 0;
  int right = 0;
};

// A window manager frames a new window a few milliseconds after it is
// mapped (on X11 it then sets _NET_FRAME_EXTENTS, which SDL reads as the
// events come in); with no window manager, or one that draws no frame, none
// ever comes, and this is how long the start waits for one.
constexpr std::int64_t kFrameWaitNs = 250 * pc::kNsPerMs;

// The frame the window manager has put around `window`: zero where there is
// none, or where the video driver cannot say (Wayland's windows are framed
// by their clients).
Borders frameAround(SDL_Window* window) {
  const std::int64_t deadline_ns = hostMonotonicNs() + kFrameWaitNs;
  Borders borders;
  for (;;) {
    SDL_PumpEvents();
    if (SDL_GetWindowBordersSize(window, &borders.top, &borders.left, &borders.bottom, &borders.right) != 0) return {};
    if (borders.top + borders.left + borders.bottom + borders.right > 0 || hostMonotonicNs() > deadline_ns) {
      return borders;
    }
    SDL_Delay(5);
  }
}

// The default size is the largest whole multiple that fits the usable area
// with the window's frame around it: a window whose frame would reach past
// the screen is made one multiple smaller, and each is centred, frame and
// all, in the usable area.
void fitWithItsFrame(SDL_Window* window, Aspect aspect) {
  const Borders frame = frameAround(window);
  if (frame.top + frame.left + frame.bottom + frame.right == 0) return;
  const SDL_Rect usable = usableDesktop();
  const PixelSize room{usable.w - frame.left - frame.right, usable.h - frame.top - frame.bottom};
  const PixelSize size = frameSizeAt(largestScaleWithin(room, aspect), aspect);
  SDL_SetWindowSize(window, size.width, size.height);
  SDL_SetWindowPosition(window, usable.x + frame.left + std::max(room.width - size.width, 0) / 2,
                        usable.y + frame.top + std::max(room.height - size.height, 0) / 2);
}

// What SDL reports of the renderer it made; the OpenGL renderer string is
// asked of the renderer's context, current once the renderer is made.
AcceleratedReport reportOf(SDL_Renderer* renderer) {
  AcceleratedReport report;
  SDL_RendererInfo info{};
  if (SDL_GetRendererInfo(renderer, &info) == 0) {
    report.name = info.name;
    report.flags = info.flags;
  }
  if (SDL_GL_GetCurrentContext() != nullptr) {
    using GetString = const unsigned char* (*)(unsigned int);
    constexpr unsigned int kGlRenderer = 0x1F01;
    if (const auto get_string = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"))) {
      if (const unsigned char* text = get_string(kGlRenderer)) report.gl_renderer = reinterpret_cast<const char*>(text);
    }
  }
  return report;
}

// No vsync: the machine's 70 Hz is paced against the host clock, and a
// 60 Hz display must not hold it back.
SDL_Renderer* makeRenderer(SDL_Window* window, RendererSetting setting) {
  if (triesAcceleratedRenderer(setting, offersDirectRendering(window))) {
    if (SDL_Renderer* accelerated = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED)) {
      if (keepsAcceleratedRenderer(setting, reportOf(accelerated))) return accelerated;
      SDL_DestroyRenderer(accelerated);
    }
  }
  // Without framebuffer acceleration SDL would draw the window's surface
  // through an OpenGL renderer of its own.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  return SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
}

// Attribute bit 7 and the cursor turn every 16 frames.
constexpr std::int64_t kBlinkFrames = 16;

constexpr int kRowBytes = render::kFrameWidth * 4;

// The window's own copy key. The PC's BIOS stores no keystroke for it for a
// program that reads keys as this one does (bios_key_forms.h), so taking it
// takes nothing from the program.
bool isCopyKey(const SDL_Keysym& key) {
  return key.sym == SDLK_INSERT && (key.mod & KMOD_CTRL) != 0 && (key.mod & (KMOD_SHIFT | KMOD_ALT)) == 0;
}

// How often a paused window looks at its display while no event comes.
constexpr int kPausedWaitMs = 250;

}  // namespace

std::unique_ptr<WindowFrontEnd> WindowFrontEnd::open(const WindowSettings& settings, std::string* error) {
  quietXlib();
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    *error = sdlError("SDL cannot start its video");
    return nullptr;
  }
  const SDL_Rect usable = usableDesktop();
  const int scale = settings.scale > 0 ? settings.scale : largestScaleWithin({usable.w, usable.h}, settings.aspect);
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
  if (settings.scale == 0 && !settings.full_screen) fitWithItsFrame(window, settings.aspect);
  SDL_Renderer* renderer = makeRenderer(window, settings.renderer);
  if (renderer == nullptr) {
    *error = sdlError("SDL cannot draw in its window");
    SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return nullptr;
  }
  SDL_StartTextInput();
  std::unique_ptr<WindowFrontEnd> front_end(new WindowFrontEnd(settings, window, renderer));
  front_end->fitTexture(frameRectIn(front_end->outputSize(), settings.aspect));
  if (front_end->texture_ == nullptr) {
    *error = sdlError("SDL cannot make the frame's texture");
    return nullptr;
  }
  return front_end;
}

WindowFrontEnd::WindowFrontEnd(const WindowSettings& settings, SDL_Window* window, SDL_Renderer* renderer)
    : settings_(settings),
      window_(window),
      renderer_(renderer),
      display_watch_(std::make_unique<DisplayLossWatch>(window)),
      display_wait_(window),
      image_(std::make_unique<render::FrameImage>()),
      audio_(audio::AudioOutput::open()) {
  software_ = drawsInSoftware();
  SDL_RendererInfo info{};
  if (SDL_GetRendererInfo(renderer_, &info) == 0) max_texture_rows_ = info.max_texture_height;
  // Black, as the blank frame `last_frame_` starts as renders.
  image_->pixels.fill(0);
  last_frame_.dac_writes.reserve(4096);
  if (audio_) {
    audio_->setVolume(settings_.sound.volume);
    audio_->setMuted(settings_.sound.muted);
  }
  base_title_ = settings_.title + (needs().audio ? "" : " \u2014 no sound device");
  showTitle();
}

void WindowFrontEnd::showNote(std::string note) {
  note_.show(std::move(note), hostMonotonicNs());
  showTitle();
}

// The note before the title, as the reader's controls and the watching
// viewer give it; the title itself says whether the reading is paused, or
// once the program has ended that a key closes the window.
void WindowFrontEnd::showTitle() {
  const std::string base = ended_    ? settings_.title + " \u2014 ended: a key closes the window"
                           : paused_ ? base_title_ + " \u2014 " + kPausedMark
                                     : base_title_;
  const std::string_view note = note_.at(hostMonotonicNs());
  std::string title = note.empty() ? base : std::string(note) + " \u2014 " + base;
  if (!progress_line_.empty()) title += " \u2014 " + progress_line_;
  if (title == title_shown_) return;
  SDL_SetWindowTitle(window_, title.c_str());
  title_shown_ = std::move(title);
}

void WindowFrontEnd::fileProgress(const std::optional<pc::FileProgress>& progress) {
  progress_line_ = fileProgressLine(progress);
  showTitle();
}

void WindowFrontEnd::setPaused(bool paused) {
  paused_ = paused;
  if (audio_) audio_->setPaused(paused);
  showTitle();
}

void WindowFrontEnd::takeSoundKey(HostKey::Kind kind) {
  if (!settings_.sound.take(kind)) return;
  if (audio_) {
    audio_->setVolume(settings_.sound.volume);
    audio_->setMuted(settings_.sound.muted);
  }
  showNote(soundStatus(settings_.sound));
}

void WindowFrontEnd::savePicture() {
  try {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    const std::vector<std::string> saved =
        saveScreenPicture(last_frame_, settings_.aspect, picturesFolder(std::getenv("XDG_PICTURES_DIR")),
                          pictureNameStem(settings_.picture_name, local));
    std::string note = "saved " + saved.front() + " (720x400)";
    if (saved.size() > 1) note += " and " + std::filesystem::path(saved[1]).filename().string() + " (4:3)";
    showNote(note);
  } catch (const std::exception& error) {
    showNote(std::string("no picture saved: ") + error.what());
  }
}

WindowFrontEnd::~WindowFrontEnd() {
  audio_.reset();
  SDL_StopTextInput();
  SDL_DestroyTexture(texture_);
  SDL_DestroyRenderer(renderer_);
  // Over a broken connection SDL would wait for ever for the server to
  // confirm that the window is unmapped; the server has let go of it anyway.
  const bool connection_broken = display_watch_->connectionBroken();
  if (connection_broken) return;
  SDL_DestroyWindow(window_);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void WindowFrontEnd::presentFrame(const pc::Frame& frame) {
  if (!line_.isShown()) {
    presentPicture(frame);
    return;
  }
  pc::Frame with_line = frame;
  putOnBottomRow(line_.shown(), with_line);
  presentPicture(with_line);
}

void WindowFrontEnd::presentPicture(const pc::Frame& frame) {
  frame_unchanged_ = false;
  if (display_watch_->lost()) return;
  if (have_frame_ && showsSamePicture(frame, last_frame_)) {
    frame_unchanged_ = !needs_show_;
    if (needs_show_) show();
    return;
  }
  render::ChangedLines changed;
  render::renderChanges(frame, last_frame_, *image_, changed);
  drawChangedRows(changed, have_frame_ && !needs_show_);
  last_frame_ = frame;
  have_frame_ = true;
  ++frames_drawn_;
}

// A GPU's texture can be no taller than its limit: past it, the 1x picture
// is scaled by the whole multiple.
bool WindowFrontEnd::fitTexture(PixelRect place) {
  int rows = pictureRows(place, settings_.aspect);
  if (max_texture_rows_ > 0 && rows > max_texture_rows_) rows = frameSizeAt(1, settings_.aspect).height;
  if (rows == texture_rows_) return false;
  SDL_Texture* texture =
      SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, render::kFrameWidth, rows);
  if (texture == nullptr) return false;
  SDL_SetTextureScaleMode(texture, SDL_ScaleModeNearest);
  SDL_DestroyTexture(texture_);
  texture_ = texture;
  texture_rows_ = rows;
  if (settings_.aspect == Aspect::vgaMonitor) {
    monitor_rows_.resize(static_cast<std::size_t>(rows));
    for (int row = 0; row < rows; ++row) monitor_rows_[static_cast<std::size_t>(row)] = monitorRow(row, rows);
  }
  uploadRows(0, rows);
  return true;
}

bool WindowFrontEnd::rowChanged(const render::ChangedLines& changed, int row) const {
  if (settings_.aspect == Aspect::squarePixels) return changed[static_cast<std::size_t>(row)];
  const MonitorRow shows = monitor_rows_[static_cast<std::size_t>(row)];
  return changed[static_cast<std::size_t>(shows.line)] ||
         (shows.next_parts > 0 && changed[static_cast<std::size_t>(shows.line + 1)]);
}

// The 4:3 picture's rows are drawn straight into the texture: SDL's software
// renderer hands out the texture's own pixels, so the picture is held once.
void WindowFrontEnd::uploadRows(int first, int end) {
  const SDL_Rect rows{0, first, render::kFrameWidth, end - first};
  if (settings_.aspect == Aspect::squarePixels) {
    SDL_UpdateTexture(texture_, &rows, image_->pixels.data() + static_cast<std::size_t>(first) * render::kFrameWidth,
                      kRowBytes);
    return;
  }
  void* locked = nullptr;
  int pitch = 0;
  if (SDL_LockTexture(texture_, &rows, &locked, &pitch) != 0) return;
  for (int row = first; row < end; ++row) {
    auto* const pixels = static_cast<std::uint32_t*>(locked) + static_cast<std::ptrdiff_t>(row - first) * (pitch / 4);
    drawMonitorRow(*image_, monitor_rows_[static_cast<std::size_t>(row)],
                   std::span<std::uint32_t>(pixels, render::kFrameWidth));
  }
  SDL_UnlockTexture(texture_);
}

// Each run of the picture's rows that changed goes up to the texture as one
// rectangle; the rows that did not change stay there as they are. SDL's
// software renderer draws straight into the window's surface, which keeps
// what was drawn: while the window shows the last frame, at a whole
// multiple, only those runs are copied into it again. Other renderers' back
// buffers hold nothing defined after a present: those get the whole picture
// each time.
void WindowFrontEnd::drawChangedRows(const render::ChangedLines& changed, bool window_shows_last) {
  const PixelRect place = frameRectIn(outputSize(), settings_.aspect);
  if (fitTexture(place)) {
    show();
    return;
  }
  const int scale = place.height / texture_rows_;
  const bool rows_alone =
      window_shows_last && software_ && place.width % render::kFrameWidth == 0 && place.height % texture_rows_ == 0;
  bool drawn = false;
  for (int row = 0; row < texture_rows_;) {
    if (!rowChanged(changed, row)) {
      ++row;
      continue;
    }
    const int first = row;
    while (row < texture_rows_ && rowChanged(changed, row)) ++row;
    uploadRows(first, row);
    rows_uploaded_ += row - first;
    if (rows_alone) {
      const SDL_Rect rows{0, first, render::kFrameWidth, row - first};
      const SDL_Rect destination{place.x, place.y + first * scale, place.width, (row - first) * scale};
      SDL_RenderCopy(renderer_, texture_, &rows, &destination);
      drawn = true;
    }
  }
  if (!rows_alone) {
    show();
  } else if (drawn) {
    SDL_RenderPresent(renderer_);
  }
}

void WindowFrontEnd::copyScreenText() const { SDL_SetClipboardText(screenAsText(last_frame_.text).c_str()); }

bool WindowFrontEnd::drawsInSoftware() const {
  SDL_RendererInfo info{};
  return SDL_GetRendererInfo(renderer_, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE) != 0;
}

PixelSize WindowFrontEnd::outputSize() const {
  int width = 0, height = 0;
  SDL_GetRendererOutputSize(renderer_, &width, &height);
  return {width, height};
}

void WindowFrontEnd::show() {
  const PixelRect place = frameRectIn(outputSize(), settings_.aspect);
  fitTexture(place);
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

bool WindowFrontEnd::closedBy(const SDL_Event& event) {
  if (event.type == SDL_QUIT) return true;
  if (event.type != SDL_WINDOWEVENT) return false;
  switch (event.window.event) {
    case SDL_WINDOWEVENT_CLOSE: return true;
    case SDL_WINDOWEVENT_SIZE_CHANGED:
    case SDL_WINDOWEVENT_EXPOSED:
    case SDL_WINDOWEVENT_RESTORED: needs_show_ = true; return false;
    default: return false;
  }
}

// A key press, as it concerns the window, the reader's controls or the
// program; `input` is null while the window holds a pause, when the one key
// that reaches the program (the break key) waits for the next sync point.
void WindowFrontEnd::takeKeyPress(const SDL_Keysym& keysym, pc::HostInput* input) {
  text_scan_ = pcScanCode(keysym.scancode);
  text_suppressed_ = suppressesText(keysym);
  if (isCopyKey(keysym)) {
    copyScreenText();
    return;
  }
  const HostKey press = keyPressFor(keysym);
  if (paused_ && !isModifierKey(keysym.sym)) {
    const KeyWhilePaused effect = whilePaused(press.kind);
    if (effect != KeyWhilePaused::staysPaused) setPaused(false);
    if (effect == KeyWhilePaused::goesOn) {
      // Its text, if it types any, goes nowhere either.
      text_suppressed_ = true;
      return;
    }
  }
  // The typing line's keys, and while it is open every key but the break
  // key and the window's own; the text a key types comes to it as text.
  if (!isModifierKey(keysym.sym) && line_.take(press)) return;
  switch (press.kind) {
    case HostKey::Kind::keystroke:
    case HostKey::Kind::breakKey: program_keys_.pass(press, input); break;
    case HostKey::Kind::toggleFullScreen: toggleFullScreen(); break;
    case HostKey::Kind::pauseKey: setPaused(true); break;
    case HostKey::Kind::muteKey:
    case HostKey::Kind::volumeUp:
    case HostKey::Kind::volumeDown: takeSoundKey(press.kind); break;
    case HostKey::Kind::screenshotKey: savePicture(); break;
    case HostKey::Kind::back: back_asked_ = true; break;
    case HostKey::Kind::findKey:
    case HostKey::Kind::bookmarkKey:
    case HostKey::Kind::bookmarksKey:  // the typing line's, taken above
    case HostKey::Kind::nothing:
    case HostKey::Kind::suspendKey: break;  // the terminal's action: no SDL key gives it
  }
}

void WindowFrontEnd::takeEvent(const SDL_Event& event, pc::HostInput* input) {
  if (closedBy(event)) close_requested_ = true;
  switch (event.type) {
    case SDL_KEYDOWN: takeKeyPress(event.key.keysym, input); break;
    case SDL_TEXTINPUT:
      if (text_suppressed_ || paused_) break;
      for (const pc::Keystroke& key : textKeystrokes(event.text.text, text_scan_)) {
        if (line_.take({HostKey::Kind::keystroke, key})) continue;
        if (input != nullptr) input->pressKey(key);
      }
      text_scan_ = 0;
      break;
    default: break;
  }
}

void WindowFrontEnd::pollInput(pc::EmulatedTime, pc::HostInput& input) {
  program_keys_.payOwed(input);
  const std::int64_t now_ns = hostMonotonicNs();
  if (pump_before_poll_ || now_ns - pumped_ns_ >= kMostUnpumpedNs) {
    SDL_PumpEvents();
    pumped_ns_ = now_ns;
  }
  SDL_Event event;
  while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1) takeEvent(event, &input);
  if (display_watch_->lost()) close_requested_ = true;
  // Closing ends the pause: the program is to end, not wait.
  if (close_requested_) {
    if (paused_) setPaused(false);
    input.requestClose();
    return;
  }
  showTitle();
  if (needs_show_) show();
}

// Emulated time stands still at this sync point until a key ends the
// pause; the window is served meanwhile (redrawn when exposed, resized,
// its own keys taken).
void WindowFrontEnd::holdPaused() {
  while (paused_ && !close_requested_) {
    SDL_Event event;
    if (SDL_WaitEventTimeout(&event, kPausedWaitMs) != 0) {
      do {
        takeEvent(event, nullptr);
      } while (paused_ && SDL_PollEvent(&event) != 0);
    }
    if (display_watch_->lost()) close_requested_ = true;
    showTitle();
    if (needs_show_) show();
  }
  // Real time went on while emulated time stood still.
  pacer_.rebase();
}

bool WindowFrontEnd::serveHost() {
  // The machine runs unseen to a place, which may lie ahead of where real
  // time stood (a find's hit, seconds of keys on): held to real time from
  // there, not slept up to it.
  pacer_.rebase();
  if (!host_turns_.due()) return close_requested_;
  SDL_Event event;
  while (SDL_PollEvent(&event) != 0) {
    if (closedBy(event)) close_requested_ = true;
  }
  if (display_watch_->lost()) close_requested_ = true;
  return close_requested_;
}

// Each pump of SDL's events asks the X server's connection four times for
// what it has: the poll after a hold pumps only where something came, or
// where the hold did not wait. After a wait that ran its time out nothing
// came; after a hold skipped, the next hold (at the next sync point, a
// frame's emulation later) waits, and ends as soon as anything comes. SDL
// pumps at least once a second all the same: its pump also keeps the
// screen saver away while the program runs.
void WindowFrontEnd::holdTime(pc::EmulatedTime now) {
  showTitle();
  if (paused_) holdPaused();
  const PacingStep step = pacer_.step(now);
  // As the terminal does: a frame that left the window as it was is not
  // late if the next one is emulated at once, so the window goes on without
  // sleeping wherever the pacer lets it (while ahead of real time, so that
  // the next hold does wait).
  const std::int64_t host_now_ns = hostMonotonicNs();
  pump_before_poll_ = !(frame_unchanged_ && mayGoOn(step, host_now_ns) && host_now_ns < step.due_ns);
  if (!pump_before_poll_) return;
  RealTimePacer::hold(step, [this](std::int64_t until_ns) {
    // SDL waits in whole milliseconds: rounded up, so that the one wait
    // never ends before it is due. Any event counts as input, a mouse move
    // too.
    const int wait_ms =
        static_cast<int>(std::max<std::int64_t>((until_ns - hostMonotonicNs() + pc::kNsPerMs - 1) / pc::kNsPerMs, 1));
    const bool event_came =
        display_wait_.canWait() ? display_wait_.wait(wait_ms) : SDL_WaitEventTimeout(nullptr, wait_ms) == 1;
    pump_before_poll_ = event_came;
    return event_came;
  });
}

void WindowFrontEnd::playAudio(std::span<const std::int16_t> samples) {
  if (audio_) audio_->push(samples);
}

void WindowFrontEnd::standardOutput(std::string_view bytes) {
  output::writeAll(STDOUT_FILENO, bytes.data(), bytes.size());
}

void WindowFrontEnd::programEnded(const pc::Frame& final_state, int) {
  // The music has ended with the program: the device is free again.
  audio_.reset();
  // The reader (or SIGTERM, which SDL turns into a quit) asked for the end;
  // or the program ended on the power-on screen, before it drew anything.
  if (close_requested_ || display_watch_->lost() || pc::holdsOnlyBlanks(final_state.text)) return;
  paused_ = false;
  ended_ = true;
  note_ = ReaderNote();
  showTitle();
  holdEndScreen(final_state);
}

// The final screen, its blink phase going on with real time, until a key
// (not a modifier alone, not a key held since before, not the window's own
// keys) or a close. Without anything that blinks, nothing is drawn while
// waiting; the wait wakes now and then to notice a display that has gone.
void WindowFrontEnd::holdEndScreen(const pc::Frame& final_state) {
  constexpr std::int64_t kLongestWaitMs = 250;
  pc::Frame frame = final_state;
  const std::int64_t start_ns = hostMonotonicNs();
  for (;;) {
    const std::int64_t elapsed_ns = hostMonotonicNs() - start_ns;
    const std::int64_t frames_shown = pc::beamAt(pc::EmulatedTime{elapsed_ns}).frame;
    frame.number = final_state.number + frames_shown;
    presentFrame(frame);
    if (needs_show_) show();
    const std::int64_t next_turn = (frame.number / kBlinkFrames + 1) * kBlinkFrames - final_state.number;
    const std::int64_t until_turn_ms = (pc::frameStartTime(next_turn).ns - elapsed_ns) / pc::kNsPerMs + 1;
    const std::int64_t wait_ms = somethingBlinks(frame) ? std::min(until_turn_ms, kLongestWaitMs) : kLongestWaitMs;
    SDL_Event event;
    if (SDL_WaitEventTimeout(&event, static_cast<int>(wait_ms)) != 0) {
      do {
        if (closedBy(event)) return;
        if (event.type != SDL_KEYDOWN || event.key.repeat != 0) continue;
        const HostKey::Kind kind = keyPressFor(event.key.keysym).kind;
        if (isCopyKey(event.key.keysym)) {
          copyScreenText();
        } else if (kind == HostKey::Kind::toggleFullScreen) {
          toggleFullScreen();
        } else if (kind == HostKey::Kind::back) {
          // Back from the end screen: the reading goes on, with its sound.
          back_asked_ = true;
          ended_ = false;
          showTitle();
          audio_ = audio::AudioOutput::open();
          if (audio_) {
            audio_->setVolume(settings_.sound.volume);
            audio_->setMuted(settings_.sound.muted);
          }
          return;
        } else if (kind == HostKey::Kind::screenshotKey) {
          savePicture();
        } else if (whilePaused(kind) != KeyWhilePaused::staysPaused && !isModifierKey(event.key.keysym.sym)) {
          // The reader's other controls (the sound's, with no sound left)
          // close nothing.
          return;
        }
      } while (SDL_PollEvent(&event) != 0);
    }
    showTitle();
    if (display_watch_->lost()) return;
  }
}

}  // namespace frontends::window
