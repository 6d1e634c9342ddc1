#include "frontends/terminal/terminal_session.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "frontends/real_time_pacer.h"
#include "output/write_all.h"

namespace frontends::terminal {

namespace {

// Alternate screen on, cursor hidden, autowrap off (a cell written in the
// last column of the last row must not scroll the screen), colours reset,
// screen cleared.
constexpr std::string_view kTakeOverBytes = "\x1b[?1049h\x1b[?25l\x1b[?7l\x1b[0m\x1b[2J";
constexpr std::string_view kRestoreBytes = "\x1b[0m\x1b[?25h\x1b[?7h\x1b[?1049l";
// The same after output was given up: CAN first ends whatever escape
// sequence the cut-off output left half-written.
constexpr std::string_view kCancelAndRestoreBytes = "\x18\x1b[0m\x1b[?25h\x1b[?7h\x1b[?1049l";

// What a session writes to take the terminal and to give it back: nothing
// for lines, which leave the screen, its modes and its colours as they are.
struct ScreenBytes {
  std::string_view take_over;
  std::string_view restore;
  std::string_view cancel_and_restore;
};
constexpr ScreenBytes kFullScreenBytes{kTakeOverBytes, kRestoreBytes, kCancelAndRestoreBytes};
constexpr ScreenBytes kLinesBytes{};

// After an end is asked for, how long the terminal may take to read what is
// still to go before the output is given up.
constexpr std::int64_t kEndOutputGraceNs = 300 * pc::kNsPerMs;

constexpr std::size_t kMostInputPerRead = 4096;

constexpr std::array<int, 9> kEndSignals = {SIGTERM, SIGHUP,  SIGINT,  SIGQUIT, SIGUSR1,
                                            SIGUSR2, SIGALRM, SIGPIPE, SIGXCPU};
constexpr std::array<int, 5> kCrashSignals = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
// Noted for the main thread, with calls they interrupt restarted: only an
// end cuts a blocking call short.
constexpr std::array<int, 3> kNotedSignals = {SIGWINCH, SIGTSTP, SIGCONT};

// The state the signal handlers reach. Written only while no session is
// active (before the handlers are installed), read by the handlers.
struct Saved {
  int in_fd = -1;
  int out_fd = -1;
  int write_fd = -1;  // out_fd, or a description of its terminal that does not block
  pthread_t main_thread{};
  ScreenBytes screen_bytes;
  termios modes{};
  struct sigaction end_actions[kEndSignals.size()]{};
  struct sigaction crash_actions[kCrashSignals.size()]{};
  struct sigaction noted_actions[kNotedSignals.size()]{};
};
Saved g_saved;
volatile std::sig_atomic_t g_active = 0;
volatile std::sig_atomic_t g_end_signal = 0;
volatile std::sig_atomic_t g_resized = 0;
volatile std::sig_atomic_t g_suspend_asked = 0;
volatile std::sig_atomic_t g_continued = 0;
// The terminal stopped reading after an end was asked for: nothing more is
// written but one try of the restore.
volatile std::sig_atomic_t g_output_given_up = 0;
// When output is given up if the terminal has not taken it; 0 before an end.
std::atomic<std::int64_t> g_give_up_output_ns = 0;
bool g_atexit_registered = false;

// Waits until the terminal takes output again, an end signal cutting the
// wait short; after an end the terminal is waited for until the grace has
// run out, and then false. The end signals are blocked but for the wait
// itself (ppoll unblocks them), so one that comes just before it still cuts
// it short. Async-signal-safe: pthread_sigmask, clock_gettime and ppoll only.
bool waitToWrite() {
  sigset_t ends, old;
  sigemptyset(&ends);
  for (const int signal_number : kEndSignals) sigaddset(&ends, signal_number);
  pthread_sigmask(SIG_BLOCK, &ends, &old);
  timespec grace{};
  bool waits = true;
  if (g_end_signal != 0) {
    std::int64_t give_up_ns = g_give_up_output_ns;
    if (give_up_ns == 0) g_give_up_output_ns = give_up_ns = hostMonotonicNs() + kEndOutputGraceNs;
    const std::int64_t left_ns = give_up_ns - hostMonotonicNs();
    waits = left_ns > 0;
    grace = timespecOfNs(std::max<std::int64_t>(left_ns, 0));
  }
  if (waits) {
    pollfd fd{g_saved.write_fd, POLLOUT, 0};
    ppoll(&fd, 1, g_end_signal != 0 ? &grace : nullptr, &old);
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  return waits;
}

// Writes all the bytes, waiting while the terminal takes no more, until the
// output is given up. Async-signal-safe, as waitToWrite().
void sendToTerminal(std::string_view bytes) {
  while (!bytes.empty() && g_output_given_up == 0) {
    const output::WriteResult result = output::writeAll(g_saved.write_fd, bytes.data(), bytes.size());
    if (result.error != EAGAIN && result.error != EWOULDBLOCK) return;  // all written, or the terminal has gone
    bytes.remove_prefix(result.written);
    if (!waitToWrite()) g_output_given_up = 1;
  }
}

// The saved modes, once what was written has gone out (so that the terminal
// reads it under raw mode's output settings); at once when the terminal is
// not reading, or when a signal cuts the wait short.
void setSavedModes() {
  if (g_output_given_up != 0 || tcsetattr(g_saved.in_fd, TCSADRAIN, &g_saved.modes) != 0) {
    tcsetattr(g_saved.in_fd, TCSANOW, &g_saved.modes);
  }
}

// Async-signal-safe, as sendToTerminal(), with tcsetattr(3).
void restoreTerminal() {
  if (!g_active) return;
  g_active = 0;
  sendToTerminal(g_saved.screen_bytes.restore);
  // Tried once, without waiting: the end is not held up any longer.
  const std::string_view cancel = g_saved.screen_bytes.cancel_and_restore;
  if (g_output_given_up != 0 && !cancel.empty()) output::writeAll(g_saved.write_fd, cancel.data(), cancel.size());
  setSavedModes();
}

// A description of the terminal on `fd` of its own, that does not block: a
// terminal that stops reading then holds up a write only as long as the
// session chooses to wait, while the description shared with the shell
// stays as it was. `fd` itself where the terminal cannot be opened again.
int nonBlockingDescription(int fd) {
  char path[32];
  std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
  const int reopened = ::open(path, O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (reopened < 0) return fd;
  if (!isatty(reopened)) {
    ::close(reopened);
    return fd;
  }
  return reopened;
}

// Raw mode: bytes as typed, no echo, no line editing, no signals from
// Ctrl+C or Ctrl+Z (Ctrl+C is the break key, Ctrl+Z is read as the suspend
// key), no output processing; a read returns at once with what has arrived.
termios rawModes(const termios& modes) {
  termios raw = modes;
  raw.c_iflag &= ~static_cast<tcflag_t>(BRKINT | ICRNL | INPCK | ISTRIP | IXON);
  raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  raw.c_cflag |= CS8;
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | IEXTEN | ISIG);
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  return raw;
}

// A signal sent to the process may be handled on any thread that does not
// block it, such as the audio device's. The main thread is the one that
// must wake up, out of a sleep or a blocking call: send it on there.
bool onMainThread(int signal_number) {
  if (pthread_equal(pthread_self(), g_saved.main_thread)) return true;
  const int saved_errno = errno;
  pthread_kill(g_saved.main_thread, signal_number);
  errno = saved_errno;
  return false;
}

// An end that comes while the main thread is between two calls cuts none
// short; a blocking call made next (a read of a FIFO nobody writes) would
// wait on. A SIGALRM every second after the end cuts such a call short.
constexpr unsigned kEndRepeatSeconds = 1;

void onEndSignal(int signal_number) {
  if (!onMainThread(signal_number)) return;
  // The first end asked for is the one the program ends with.
  if (g_end_signal == 0) g_end_signal = signal_number;
  alarm(kEndRepeatSeconds);
}
void onNotedSignal(int signal_number) {
  if (!onMainThread(signal_number)) return;
  if (signal_number == SIGWINCH) g_resized = 1;
  if (signal_number == SIGTSTP) g_suspend_asked = 1;
  if (signal_number == SIGCONT) g_continued = 1;
}
void onCrash(int signal_number) {
  const int saved_errno = errno;
  restoreTerminal();
  std::signal(signal_number, SIG_DFL);
  errno = saved_errno;
  // Delivered when the handler returns (the signal is blocked meanwhile);
  // a fault re-executes and now meets the default action.
  std::raise(signal_number);
}

void restoreAtExit() { restoreTerminal(); }

void install(int signal_number, void (*handler)(int), struct sigaction* old, int flags) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = flags;
  sigaction(signal_number, &action, old);
}

}  // namespace

std::unique_ptr<TerminalSession> TerminalSession::open(int in_fd, int out_fd, std::string* error, ScreenUse use) {
  if (g_active) {
    *error = "the terminal is already in use by another front end";
    return nullptr;
  }
  termios modes{};
  if (!isatty(in_fd) || !isatty(out_fd) || tcgetattr(in_fd, &modes) != 0) {
    *error = "standard input and output are not a terminal";
    return nullptr;
  }
  g_saved.in_fd = in_fd;
  g_saved.out_fd = out_fd;
  g_saved.write_fd = nonBlockingDescription(out_fd);
  g_saved.modes = modes;
  g_saved.main_thread = pthread_self();
  g_saved.screen_bytes = use == ScreenUse::fullScreen ? kFullScreenBytes : kLinesBytes;
  g_end_signal = 0;
  g_resized = 0;
  g_suspend_asked = 0;
  g_continued = 0;
  g_output_given_up = 0;
  g_give_up_output_ns = 0;

  // Without SA_RESTART: an end cuts short a call that might block for ever
  // (the read of a FIFO nobody writes).
  for (std::size_t i = 0; i < kEndSignals.size(); ++i) install(kEndSignals[i], onEndSignal, &g_saved.end_actions[i], 0);
  for (std::size_t i = 0; i < kCrashSignals.size(); ++i) {
    install(kCrashSignals[i], onCrash, &g_saved.crash_actions[i], SA_RESETHAND);
  }
  for (std::size_t i = 0; i < kNotedSignals.size(); ++i) {
    install(kNotedSignals[i], onNotedSignal, &g_saved.noted_actions[i], SA_RESTART);
  }
  if (!g_atexit_registered) {
    std::atexit(restoreAtExit);
    g_atexit_registered = true;
  }
  g_active = 1;
  auto session = std::unique_ptr<TerminalSession>(new TerminalSession(in_fd, out_fd));
  const termios raw = rawModes(modes);
  if (tcsetattr(in_fd, TCSAFLUSH, &raw) != 0) {
    *error = std::string("cannot set the terminal's raw mode: ") + std::strerror(errno);
    session->restore();
    return nullptr;
  }
  session->write(g_saved.screen_bytes.take_over);
  return session;
}

TerminalSession::~TerminalSession() {
  restore();
  if (g_saved.write_fd != out_fd_) ::close(g_saved.write_fd);
  g_saved.write_fd = -1;
}

void TerminalSession::restore() {
  if (!g_active) return;
  if (g_end_signal != 0) alarm(0);
  restoreTerminal();
  for (std::size_t i = 0; i < kEndSignals.size(); ++i) sigaction(kEndSignals[i], &g_saved.end_actions[i], nullptr);
  for (std::size_t i = 0; i < kCrashSignals.size(); ++i)
    sigaction(kCrashSignals[i], &g_saved.crash_actions[i], nullptr);
  for (std::size_t i = 0; i < kNotedSignals.size(); ++i)
    sigaction(kNotedSignals[i], &g_saved.noted_actions[i], nullptr);
}

bool TerminalSession::restored() const { return !g_active; }

int TerminalSession::endSignal() const { return g_end_signal; }

int endStatusFor(int signal_number) {
  if (signal_number == SIGINT || signal_number == SIGTERM || signal_number == SIGHUP) return kBreakStatus;
  return 128 + signal_number;
}

bool TerminalSession::takeSuspendAsked() {
  const bool asked = g_suspend_asked != 0;
  g_suspend_asked = 0;
  return asked;
}

bool TerminalSession::takeContinued() {
  const bool continued = g_continued != 0;
  g_continued = 0;
  return continued;
}

void TerminalSession::suspend() {
  if (!g_active) return;
  restoreTerminal();
  // Stop the whole job as the shell's suspend key does, so that a wrapper
  // that runs the viewer (a script, make) stops with it and the shell
  // reports a stopped job: first the rest of the process group, SIGTSTP
  // ignored here meanwhile, then this process by SIGTSTP's default action,
  // which takes effect before raise() returns. Execution goes on here after
  // SIGCONT (`fg` continues the whole group).
  struct sigaction ours {};
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  action.sa_handler = SIG_IGN;
  sigaction(SIGTSTP, &action, &ours);
  kill(0, SIGTSTP);
  action.sa_handler = SIG_DFL;
  sigaction(SIGTSTP, &action, nullptr);
  sigset_t tstp;
  sigemptyset(&tstp);
  sigaddset(&tstp, SIGTSTP);
  pthread_sigmask(SIG_UNBLOCK, &tstp, nullptr);
  std::raise(SIGTSTP);
  sigaction(SIGTSTP, &ours, nullptr);
  takeOver();
  g_suspend_asked = 0;
  g_continued = 0;
}

void TerminalSession::takeOver() {
  // Back in the foreground; in the background this stops the process
  // again (SIGTTOU) until the shell brings it forward, as it should.
  const termios raw = rawModes(g_saved.modes);
  tcsetattr(in_fd_, TCSAFLUSH, &raw);
  g_active = 1;
  write(g_saved.screen_bytes.take_over);
}

bool TerminalSession::takeResized() {
  const bool resized = g_resized != 0;
  g_resized = 0;
  return resized;
}

std::optional<TerminalSize> TerminalSession::size() const {
  winsize ws{};
  if (ioctl(out_fd_, TIOCGWINSZ, &ws) != 0 || ws.ws_col == 0 || ws.ws_row == 0) return std::nullopt;
  return TerminalSize{ws.ws_col, ws.ws_row};
}

void TerminalSession::write(std::string_view bytes) const { sendToTerminal(bytes); }

std::string TerminalSession::readAvailable() const {
  std::string bytes;
  char buffer[256];
  // A flood of input (a large paste) is taken a piece per sync point.
  while (bytes.size() < kMostInputPerRead) {
    const ssize_t got = ::read(in_fd_, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
  return bytes;
}

bool TerminalSession::waitForInput(std::int64_t timeout_ns) const {
  pollfd fd{in_fd_, POLLIN, 0};
  const timespec timeout = timespecOfNs(std::max<std::int64_t>(timeout_ns, 0));
  return ppoll(&fd, 1, &timeout, nullptr) != 0;
}

}  // namespace frontends::terminal
