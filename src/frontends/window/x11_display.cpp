#include "frontends/window/x11_display.h"

#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>
#include <poll.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace frontends::window {

namespace {

// Xlib's handlers are the process's, not a connection's: one window is
// watched at a time, and only the main thread talks to the X server.
struct Watched {
  unsigned long window = 0;
  bool lost = false;
  bool broken = false;
};
Watched watched;

// A request naming our window after another client destroyed it. Other
// errors (SDL probes extensions with requests that may fail) change nothing
// on the screen and are ignored, as SDL's own probing handlers do.
int noteProtocolError(Display*, XErrorEvent* error) {
  if ((error->error_code == BadWindow || error->error_code == BadDrawable) && error->resourceid == watched.window) {
    watched.lost = true;
  }
  return 0;
}

// The connection broke. Returning lets Xlib go on to the exit handler.
int noteBrokenConnection(Display*) { return 0; }

// Instead of exit(1): the connection stays marked broken, so every later
// call on it returns at once.
void keepRunning(Display*, void*) {
  watched.lost = true;
  watched.broken = true;
}

bool renderNodeOpenable() {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", error)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with("renderD") && access(entry.path().c_str(), R_OK | W_OK) == 0) return true;
  }
  return false;
}

bool serverOffersDri(Display* display) {
  int opcode = 0, event = 0, error = 0;
  return XQueryExtension(display, "DRI3", &opcode, &event, &error) != 0 ||
         XQueryExtension(display, "DRI2", &opcode, &event, &error) != 0;
}

}  // namespace

bool offersDirectRendering(SDL_Window* window) {
  if (!renderNodeOpenable()) return false;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE) return false;
  if (info.subsystem == SDL_SYSWM_X11) return serverOffersDri(info.info.x11.display);
  return true;
}

void quietXlib() {
  XSetErrorHandler(noteProtocolError);
  XSetIOErrorHandler(noteBrokenConnection);
}

DisplayLossWatch::DisplayLossWatch(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return;
  watching_ = true;
  watched = Watched{};
  watched.window = info.info.x11.window;
  XSetIOErrorExitHandler(info.info.x11.display, keepRunning, nullptr);
}

DisplayLossWatch::~DisplayLossWatch() {
  if (watching_) watched.window = 0;
}

bool DisplayLossWatch::lost() const { return watching_ && watched.lost; }

bool DisplayLossWatch::connectionBroken() const { return watching_ && watched.broken; }

DisplayWait::DisplayWait(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) == SDL_TRUE && info.subsystem == SDL_SYSWM_X11) {
    display_ = info.info.x11.display;
  }
}

bool DisplayWait::wait(int timeout_ms) const {
  if (watched.broken) return true;
  XFlush(display_);
  if (XEventsQueued(display_, QueuedAlready) > 0 || SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT) == SDL_TRUE) {
    return true;
  }
  pollfd connection{ConnectionNumber(display_), POLLIN, 0};
  // A signal (SDL turns SIGTERM and SIGINT into a quit event) cuts the
  // wait short: poll is never restarted after a handler.
  return ::poll(&connection, 1, timeout_ms) != 0;
}

}  // namespace frontends::window
