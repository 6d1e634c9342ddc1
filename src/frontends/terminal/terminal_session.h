// Ownership of a terminal for one run: raw mode, the alternate screen, the
// cursor hidden and line wrap off, and the way back on every kind of end.
// A session for lines (the text front end's) takes raw mode alone: what it
// writes goes into the terminal's scrollback as plain lines, and neither
// taking the terminal over nor giving it back writes a byte.
//
// Restoring writes SGR reset, cursor shown, wrap on and "leave the alternate
// screen" (for a full-screen session), then puts back the terminal modes
// saved at the start. It happens once, whichever comes first:
//   - the front end's end (the program ended, or the session is destroyed
//     while an exception unwinds);
//   - exit() without unwinding (an atexit hook);
//   - a crash: SIGSEGV, SIGBUS, SIGFPE, SIGILL and SIGABRT restore with
//     async-signal-safe calls only (write, ppoll, tcsetattr), then re-raise
//     the signal with its default action, so the process still dies of it.
// The signals that end a process (SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGUSR1,
// SIGUSR2, SIGALRM, SIGPIPE, SIGXCPU) do not end it here: they are noted,
// and the front end asks the machine to end the program, which unwinds and
// restores the ordinary way. Their handlers cut a blocking call short
// (EINTR), so that a program waiting on a FIFO still ends (and after an
// end, a SIGALRM each second cuts short one made later); every other
// handler restarts the calls it interrupts. SIGWINCH is noted for the size
// check, SIGTSTP and SIGCONT for suspending and resuming.
//
// Output goes through a description of the terminal of the session's own
// that does not block (the one shared with the shell stays as it was): a
// write that the terminal cannot take yet waits on the terminal and on the
// end signals together. After an end the terminal has a short grace to take
// what is still to go; then that output is given up, the restore is tried
// once without waiting and the modes put back at once, so that an end is
// never held up by a terminal that stopped reading.
//
// Only one session exists at a time: the signal handlers need one place to
// find the saved modes. It is opened on the thread that runs the machine:
// a signal handled on another thread is sent on to that one.
#pragma once

#include <csignal>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace frontends::terminal {

// The exit status for an end asked for by a signal: the break status 255 for
// SIGINT, SIGTERM and SIGHUP (the program's own ends by Ctrl+Break and by
// closing), 128 + the signal number for the others, as a shell reports a
// process that signal ended.
inline constexpr int kBreakStatus = 255;
int endStatusFor(int signal_number);

struct TerminalSize {
  int columns;
  int rows;
};

// How a session uses the terminal's screen.
enum class ScreenUse {
  fullScreen,  // the alternate screen, cursor hidden, no wrap: cells addressed
  lines,       // the normal screen as it is: lines written into its scrollback
};

class TerminalSession {
 public:
  // Saves the modes of `in_fd` and takes over the terminal. Fails when
  // `in_fd` is not a terminal or another session is open.
  static std::unique_ptr<TerminalSession> open(int in_fd, int out_fd, std::string* error,
                                               ScreenUse use = ScreenUse::fullScreen);
  ~TerminalSession();
  TerminalSession(const TerminalSession&) = delete;
  TerminalSession& operator=(const TerminalSession&) = delete;

  // Gives the terminal back as it was found. Safe to call more than once.
  void restore();
  bool restored() const;

  // The signal that asked the program to end, 0 if none has come.
  int endSignal() const;
  // Whether SIGTSTP has come since the last call.
  bool takeSuspendAsked();
  // Gives the terminal back as it was found, stops the process group as the
  // shell's suspend key does, and after it is continued takes the terminal
  // over again (the screen is then blank: the caller repaints it).
  void suspend();
  // Whether SIGCONT has come since the last call: the process was stopped
  // from outside (SIGSTOP) and the terminal may have been reset meanwhile.
  bool takeContinued();
  // Raw mode and the alternate screen (for a full screen) again, as at the
  // start.
  void takeOver();
  // Whether SIGWINCH has come since the last call.
  bool takeResized();
  std::optional<TerminalSize> size() const;

  // Writes all the bytes (a frame at once), waiting while the terminal takes
  // no more, until the output is given up (above). A terminal that has gone
  // away (SIGHUP) takes nothing further.
  void write(std::string_view bytes) const;
  // Reads what has arrived without waiting (raw mode: VMIN 0, VTIME 0).
  std::string readAvailable() const;
  // Waits up to `timeout_ns` for input, returning early on a signal; false
  // only when the time ran out with nothing to read.
  bool waitForInput(std::int64_t timeout_ns) const;

 private:
  TerminalSession(int in_fd, int out_fd) : in_fd_(in_fd), out_fd_(out_fd) {}
  int in_fd_;
  int out_fd_;
};

}  // namespace frontends::terminal
