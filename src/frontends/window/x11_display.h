// What the window front end asks of the X server directly, beyond SDL:
// whether it offers direct rendering, whether the display has gone, and a
// wait for its events that asks the connection for nothing.
//
// Noticing that the display has gone, without Xlib ending the process:
// Xlib's defaults print a message and exit(1) when the connection to the X
// server breaks (the server died, or another client killed the connection)
// and on any protocol error (another client destroyed our window, and the
// next drawing request names a window that no longer exists). The window
// front end wants those to end the program like a closed window: status
// 255, everything released, nothing printed. With quietXlib's handlers in
// place and a DisplayLossWatch on the window, the loss is noted instead,
// and every later Xlib call on the broken connection returns at once.
//
// Over a broken connection SDL cannot be asked to tidy up: it waits for ever
// for the server to confirm that the window is unmapped, and closing its
// second connection (which these handlers cannot reach) would exit(1). So
// a front end whose connection broke releases its texture, renderer and
// sound, and leaves the window and SDL's video to the process's end.
#pragma once

#include <SDL2/SDL.h>

struct _XDisplay;  // Xlib's Display

namespace frontends::window {

// Whether the window's display lets this process draw on a GPU: for an X11
// window, the server offers DRI3 or DRI2 (Xvfb and Xvnc offer neither) and
// the process may open a DRM render node; for the other drivers, the node.
bool offersDirectRendering(SDL_Window* window);

// Puts Xlib's handlers for protocol errors and broken connections in place
// for the rest of the process: before SDL's video starts, as SDL keeps the
// handler it found and puts it back before it closes its connections, when
// the errors they still hold (requests naming a window another client
// destroyed) are read.
void quietXlib();

class DisplayLossWatch {
 public:
  // Watches the display of `window` when it is an X11 window; otherwise
  // (Wayland, KMSDRM, the offscreen driver) the display is never lost.
  explicit DisplayLossWatch(SDL_Window* window);
  ~DisplayLossWatch();
  DisplayLossWatch(const DisplayLossWatch&) = delete;
  DisplayLossWatch& operator=(const DisplayLossWatch&) = delete;

  // The connection broke, or the window is gone.
  bool lost() const;
  // The connection itself broke: nothing more can be said to the server.
  bool connectionBroken() const;

 private:
  bool watching_ = false;
};

// Waiting for what the window's X server sends. SDL_WaitEventTimeout pumps
// SDL's events as it begins and again before it waits, each pump asking
// the connection four times for what it holds (a recvmsg that fails): 14
// calls a wait. This wait asks nothing: it flushes what is to be sent,
// looks at the events Xlib and SDL already hold, and waits for the
// connection's socket to have something to read.
class DisplayWait {
 public:
  // For `window` when it is an X11 window; otherwise (Wayland, KMSDRM, the
  // offscreen driver) it cannot wait, and SDL's own wait serves.
  explicit DisplayWait(SDL_Window* window);

  bool canWait() const { return display_ != nullptr; }
  // Until the connection has something to read (an event, or its end), Xlib
  // or SDL holds an event already, a signal comes, or `timeout_ms` have
  // passed: whether it ended before the time ran out. With canWait() only.
  bool wait(int timeout_ms) const;

 private:
  ::_XDisplay* display_ = nullptr;
};

}  // namespace frontends::window
