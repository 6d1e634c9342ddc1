// The terminal front end on a pseudo-terminal: a child process runs a small
// program on a machine with the front end on the pty's slave side; the test
// reads what reaches the master side, types there, sends signals, and looks
// at the terminal's modes after the child has gone.
#include "frontends/terminal/terminal_front_end.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>

#include "driver/program.h"
#include "frontends/places/reading_runs.h"
#include "pc/machine.h"
#include "pc/opl2_ports.h"
#include "pc/pc_keys.h"
#include "pty_run.h"
#include "run_viewer.h"
#include "test_frames.h"
#include "virtual_terminal.h"

namespace frontends::terminal {
namespace {

using testing::RecordingInput;
using testing::VirtualTerminal;

void writeText(pc::Machine& machine, int row, int column, std::string_view text, char attribute) {
  std::string cells;
  for (const char c : text) {
    cells += c;
    cells += attribute;
  }
  machine.writeVideo((row * 80 + column) * 2, {reinterpret_cast<const std::uint8_t*>(cells.data()), cells.size()});
}

// A program that shows a screen and waits for keys: Esc ends it normally
// (status 0), 'e' with a runtime error report (status 2), the break key with
// "^C" at the cursor and 255; 's' faults, 'a' aborts, 'x' calls exit()
// without unwinding; 'k' writes the number of keys read so far on row 5.
int waitingProgram(pc::Machine& machine) {
  try {
    writeText(machine, 0, 0, "READY - waiting for a key", '\x1e');
    writeText(machine, 3, 0, "the end screen", '\x0f');
    machine.setCursorPosition(20, 0);
    machine.setCursorShape(0x20, 0x20);
    int keys_read = 0;
    for (;;) {
      if (!machine.keyAvailable()) continue;
      const pc::Keystroke key = machine.readKeystroke();
      ++keys_read;
      if (machine.keyboard().breakFlag()) {
        writeText(machine, 20, 0, "^C", '\x07');
        machine.setCursorPosition(21, 0);
        machine.terminate(255);
      }
      switch (key.ascii) {
        case 0x1B: machine.setCursorShape(0x0D, 0x0E); machine.terminate(0);
        case 'e': machine.writeStandardOutput("Runtime error 002 at 0000:0000.\r\n"); machine.terminate(2);
        case 's': {
          void* page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
          *static_cast<volatile int*>(page) = 1;
          break;
        }
        case 'a': std::abort();
        case 'x': std::exit(7);
        case 'k': writeText(machine, 5, 0, "keys read: " + std::to_string(keys_read), '\x07'); break;
        default: break;
      }
    }
  } catch (const pc::ProgramExit& exit) {
    return exit.status;
  }
}

using ChildRun = testing_support::PtyRun;
using testing_support::freshPtyModes;
using testing_support::readUntil;

using Program = std::function<int(pc::Machine&)>;

// The terminal front end as the machine sees it, with every frame's number
// and the host time it was presented at, and every sample, kept: what a
// recording of the reading would hold.
class WatchedFrontEnd final : public pc::FrontEnd {
 public:
  explicit WatchedFrontEnd(pc::FrontEnd& shown) : shown_(shown) {}
  void presentFrame(const pc::Frame& frame) override {
    frames.push_back({frame.number, frame.start.ns, hostMonotonicNs()});
    shown_.presentFrame(frame);
  }
  void playAudio(std::span<const std::int16_t> s) override {
    samples.insert(samples.end(), s.begin(), s.end());
    shown_.playAudio(s);
  }
  void pollInput(pc::EmulatedTime now, pc::HostInput& input) override { shown_.pollInput(now, input); }
  void holdTime(pc::EmulatedTime now) override { shown_.holdTime(now); }
  void standardOutput(std::string_view bytes) override { shown_.standardOutput(bytes); }
  void fileProgress(const std::optional<pc::FileProgress>& progress) override { shown_.fileProgress(progress); }
  pc::FrontEndNeeds needs() const override { return {true, shown_.needs().sound_batch_samples}; }
  bool shown() const override { return shown_.shown(); }
  bool serveHost() override { return shown_.serveHost(); }
  void programEnded(const pc::Frame& final_state, int status) override { shown_.programEnded(final_state, status); }

  struct Shown {
    std::int64_t number, start_ns, host_ns;
  };
  std::vector<Shown> frames;
  std::vector<std::int16_t> samples;

 private:
  pc::FrontEnd& shown_;
};

// What a watched run kept, in its folder: the samples as they were made, and
// the two frames with the longest host time between them.
void writeWatched(const WatchedFrontEnd& watched, const std::filesystem::path& folder) {
  std::FILE* samples = std::fopen((folder / "samples.raw").c_str(), "wb");
  std::fwrite(watched.samples.data(), sizeof(std::int16_t), watched.samples.size(), samples);
  std::fclose(samples);
  std::size_t gap = 1;
  for (std::size_t i = 1; i < watched.frames.size(); ++i) {
    const auto span = [&](std::size_t j) { return watched.frames[j].host_ns - watched.frames[j - 1].host_ns; };
    if (span(i) > span(gap)) gap = i;
  }
  std::FILE* frames = std::fopen((folder / "gap.txt").c_str(), "w");
  const WatchedFrontEnd::Shown& before = watched.frames[gap - 1];
  const WatchedFrontEnd::Shown& after = watched.frames[gap];
  std::fprintf(frames, "%lld %lld %lld %lld %lld\n", static_cast<long long>(after.host_ns - before.host_ns),
               static_cast<long long>(before.number), static_cast<long long>(before.start_ns),
               static_cast<long long>(after.number), static_cast<long long>(after.start_ns));
  std::fclose(frames);
}

// Runs `program` on a machine under the terminal front end, as zuv's main
// does, and ends the process with its status; with `watch_into`, through a
// WatchedFrontEnd whose findings go into that folder.
[[noreturn]] void runAndExit(const TerminalSettings& settings, const pc::MachineConfig& config, const Program& program,
                             const std::filesystem::path* watch_into) {
  setenv("TERM", "xterm-256color", 1);
  std::string error;
  auto front_end = TerminalFrontEnd::open(STDIN_FILENO, STDOUT_FILENO, settings, &error);
  if (!front_end) _exit(100);
  int status = 0;
  {
    WatchedFrontEnd watched(*front_end);
    pc::Machine machine(config, watch_into != nullptr ? static_cast<pc::FrontEnd&>(watched) : *front_end);
    status = program(machine);
    machine.programEnded(status);
    if (watch_into != nullptr) writeWatched(watched, *watch_into);
  }
  status = front_end->exitStatus(status);
  front_end.reset();
  _exit(status);
}

bool shows(const std::string& output, std::string_view text) { return output.find(text) != std::string::npos; }

// Runs the program under the terminal front end in a child on a fresh pty of
// the given size; `act` does to it what the test wants once the screen shows
// (or, if `wait_for_ready` is false, at once).
ChildRun runOnPty(winsize size, const TerminalSettings& settings,
                  const std::function<void(pid_t, int, std::string&)>& act, bool wait_for_ready = true,
                  const Program& program = waitingProgram, const pc::MachineConfig& config = {},
                  const std::filesystem::path* watch_into = nullptr) {
  int master = -1;
  const pid_t child = forkpty(&master, nullptr, nullptr, &size);
  if (child == 0) runAndExit(settings, config, program, watch_into);
  ChildRun run;
  if (wait_for_ready) readUntil(master, run.output, [&] { return shows(run.output, "READY"); });
  act(child, master, run.output);
  testing_support::finishPtyRun(child, master, run);
  return run;
}

void type(int master, std::string_view bytes) {
  ASSERT_EQ(write(master, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

// The terminal as it was: the modes of a fresh pty, the alternate screen
// left after it was last entered, the cursor shown, colours reset.
void expectRestored(const ChildRun& run) {
  testing_support::expectFreshPtyModes(run.modes_after);
  const std::size_t entered = run.output.rfind("\x1b[?1049h");
  ASSERT_NE(entered, std::string::npos);
  const std::size_t left = run.output.find("\x1b[?1049l", entered);
  EXPECT_NE(left, std::string::npos) << "the alternate screen is left";
  EXPECT_NE(run.output.find("\x1b[?25h", entered), std::string::npos) << "the cursor is shown";
  EXPECT_NE(run.output.find("\x1b[0m", entered), std::string::npos) << "the colours are reset";

  VirtualTerminal terminal(25, 80);
  terminal.feed(run.output);
  EXPECT_FALSE(terminal.altScreen());
  EXPECT_TRUE(terminal.cursorVisible());
}

constexpr winsize kSize80x25{25, 80, 0, 0};

TEST(TerminalFrontEnd, TheProgramsOwnEndsLeaveTheEndScreenForThePrompt) {
  struct End {
    const char* name;
    const char* keys;
    int status;
    const char* row20;  // what the program left on row 20
    int cursor_row;
  };
  const End ends[] = {{"Esc", "\x1b", 0, "", 20}, {"Ctrl+Break", "\x03", 255, "^C", 21}};
  for (const End& end : ends) {
    SCOPED_TRACE(end.name);
    TerminalSettings settings;
    settings.colour_mode = ColourMode::trueColour;
    const ChildRun run =
        runOnPty(kSize80x25, settings, [&](pid_t, int master, std::string&) { type(master, end.keys); });
    ASSERT_TRUE(WIFEXITED(run.wait_status));
    EXPECT_EQ(WEXITSTATUS(run.wait_status), end.status);
    expectRestored(run);

    VirtualTerminal terminal(25, 80);
    terminal.feed(run.output);
    EXPECT_EQ(terminal.rowText(0, 80), "READY - waiting for a key");
    EXPECT_EQ(terminal.rowText(3, 80), "the end screen");
    EXPECT_EQ(terminal.rowText(20, 80), end.row20);
    EXPECT_EQ(terminal.cell(3, 0).foreground, 0xFFFFFFu);
    EXPECT_EQ(terminal.cell(0, 0).background, 0x0000AAu);
    EXPECT_TRUE(terminal.cell(0, 30).default_background) << "trailing blanks are not printed";
    EXPECT_EQ(terminal.cursor().row, end.cursor_row);
    EXPECT_EQ(terminal.cursor().col, 0);
  }
}

TEST(TerminalFrontEnd, RuntimeErrorReportFollowsTheRestoredTerminal) {
  const ChildRun run = runOnPty(kSize80x25, {}, [](pid_t, int master, std::string&) { type(master, "e"); });
  ASSERT_TRUE(WIFEXITED(run.wait_status));
  EXPECT_EQ(WEXITSTATUS(run.wait_status), 2);
  expectRestored(run);
  const std::size_t left = run.output.rfind("\x1b[?1049l");
  EXPECT_NE(run.output.find("Runtime error 002 at 0000:0000.\r", left), std::string::npos);
}

TEST(TerminalFrontEnd, EveryOtherEndRestoresTheTerminal) {
  struct End {
    const char* name;
    std::function<void(pid_t, int, std::string&)> act;
    int exit_status;  // -1: killed by a signal
    int kill_signal;
  };
  const End ends[] = {
      {"Ctrl+C", [](pid_t, int master, std::string&) { type(master, "\x03"); }, 255, 0},
      {"SIGTERM", [](pid_t child, int, std::string&) { kill(child, SIGTERM); }, 255, 0},
      {"SIGHUP", [](pid_t child, int, std::string&) { kill(child, SIGHUP); }, 255, 0},
      {"SIGINT", [](pid_t child, int, std::string&) { kill(child, SIGINT); }, 255, 0},
      {"SIGQUIT", [](pid_t child, int, std::string&) { kill(child, SIGQUIT); }, 128 + SIGQUIT, 0},
      {"SIGUSR1", [](pid_t child, int, std::string&) { kill(child, SIGUSR1); }, 128 + SIGUSR1, 0},
      {"SIGUSR2", [](pid_t child, int, std::string&) { kill(child, SIGUSR2); }, 128 + SIGUSR2, 0},
      {"SIGALRM", [](pid_t child, int, std::string&) { kill(child, SIGALRM); }, 128 + SIGALRM, 0},
      {"SIGPIPE", [](pid_t child, int, std::string&) { kill(child, SIGPIPE); }, 128 + SIGPIPE, 0},
      {"SIGXCPU", [](pid_t child, int, std::string&) { kill(child, SIGXCPU); }, 128 + SIGXCPU, 0},
      {"segmentation fault", [](pid_t, int master, std::string&) { type(master, "s"); }, -1, SIGSEGV},
      {"abort", [](pid_t, int master, std::string&) { type(master, "a"); }, -1, SIGABRT},
      {"exit()", [](pid_t, int master, std::string&) { type(master, "x"); }, 7, 0},
  };
  for (const End& end : ends) {
    SCOPED_TRACE(end.name);
    const ChildRun run = runOnPty(kSize80x25, {}, end.act);
    if (end.exit_status >= 0) {
      ASSERT_TRUE(WIFEXITED(run.wait_status));
      EXPECT_EQ(WEXITSTATUS(run.wait_status), end.exit_status);
    } else {
      ASSERT_TRUE(WIFSIGNALED(run.wait_status));
      EXPECT_EQ(WTERMSIG(run.wait_status), end.kill_signal);
    }
    expectRestored(run);
    if (std::string_view(end.name).starts_with("SIG")) {
      VirtualTerminal terminal(25, 80);
      terminal.feed(run.output);
      EXPECT_EQ(terminal.rowText(0, 80), "") << "no end screen after an end from outside";
    }
  }
}

// A job of a small job-control shell on a fresh pty: the shell (the pty's
// session leader) runs the waiting program in a process group of its own in
// the foreground, and reports on a pipe when the job stops ('S') or ends
// ('E' and its status); a byte written to it continues a stopped job.
class ShellJob {
 public:
  ShellJob() {
    int reports[2], commands[2];
    if (pipe(reports) != 0 || pipe(commands) != 0) return;
    winsize size = kSize80x25;
    shell_ = forkpty(&master_, nullptr, nullptr, &size);
    if (shell_ == 0) runShell(reports[1], commands[0]);
    close(reports[1]);
    close(commands[0]);
    reports_ = reports[0];
    commands_ = commands[1];
    if (read(reports_, &job_, sizeof job_) != sizeof job_) job_ = -1;
  }
  ~ShellJob() {
    close(reports_);
    close(commands_);
    close(master_);
    waitpid(shell_, nullptr, 0);
  }
  ShellJob(const ShellJob&) = delete;
  ShellJob& operator=(const ShellJob&) = delete;

  pid_t job() const { return job_; }
  int master() const { return master_; }
  // The next report byte, -1 if none came within 10 s.
  int report() const {
    pollfd fd{reports_, POLLIN, 0};
    char byte = 0;
    if (poll(&fd, 1, 10'000) <= 0 || read(reports_, &byte, 1) != 1) return -1;
    return static_cast<unsigned char>(byte);
  }
  void continueJob() const { ASSERT_EQ(write(commands_, "C", 1), 1); }

 private:
  [[noreturn]] static void runShell(int reports, int commands) {
    const pid_t job = fork();
    if (job == 0) {
      close(reports);
      close(commands);
      setpgid(0, 0);
      // Into the foreground, as the shell would put it there; SIGTTOU held
      // off meanwhile, since the process group is not there yet.
      sigset_t ttou, old;
      sigemptyset(&ttou);
      sigaddset(&ttou, SIGTTOU);
      sigprocmask(SIG_BLOCK, &ttou, &old);
      tcsetpgrp(STDIN_FILENO, getpgrp());
      sigprocmask(SIG_SETMASK, &old, nullptr);
      runAndExit({}, {}, waitingProgram, nullptr);
    }
    setpgid(job, job);
    signal(SIGTTOU, SIG_IGN);
    if (write(reports, &job, sizeof job) != sizeof job) _exit(1);
    for (;;) {
      int status = 0;
      if (waitpid(job, &status, WUNTRACED) != job) _exit(1);
      if (WIFSTOPPED(status)) {
        char command = 0;
        if (write(reports, "S", 1) != 1 || read(commands, &command, 1) != 1) _exit(1);
        tcsetpgrp(STDIN_FILENO, job);
        kill(-job, SIGCONT);
        continue;
      }
      const char ended[2] = {'E', static_cast<char>(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status))};
      if (write(reports, ended, 2) != 2) _exit(1);
      _exit(0);
    }
  }

  pid_t shell_ = -1;
  pid_t job_ = -1;
  int master_ = -1;
  int reports_ = -1;
  int commands_ = -1;
};

// Suspended by the suspend key or by SIGTSTP: the terminal is as it was
// while the job is stopped; once continued the whole screen is back, keys
// reach the program again, and Esc ends it.
TEST(TerminalFrontEnd, SuspendRestoresTheTerminalAndContinueRepaintsIt) {
  struct Case {
    const char* name;
    std::function<void(const ShellJob&)> suspend;
    bool restores;  // SIGSTOP cannot be caught: nothing is restored, but continuing repaints
  };
  const Case cases[] = {
      {"Ctrl+Z", [](const ShellJob& job) { type(job.master(), "\x1a"); }, true},
      {"SIGTSTP", [](const ShellJob& job) { kill(job.job(), SIGTSTP); }, true},
      {"SIGSTOP", [](const ShellJob& job) { kill(job.job(), SIGSTOP); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ShellJob job;
    ASSERT_GT(job.job(), 0);
    std::string output;
    readUntil(job.master(), output, [&] { return shows(output, "READY"); });
    ASSERT_TRUE(shows(output, "READY"));

    c.suspend(job);
    ASSERT_EQ(job.report(), 'S') << "the job stops";
    readUntil(
        job.master(), output, [] { return false; }, 200);
    termios stopped{};
    tcgetattr(job.master(), &stopped);
    VirtualTerminal terminal(25, 80);
    terminal.feed(output);
    if (c.restores) {
      testing_support::expectFreshPtyModes(stopped);
      EXPECT_FALSE(terminal.altScreen());
      EXPECT_TRUE(terminal.cursorVisible());
    } else {
      // As a shell may leave it: the normal screen, cleared.
      terminal.feed("\x1b[?1049l\x1b[2J");
    }

    const std::size_t resumed_from = output.size();
    job.continueJob();
    readUntil(job.master(), output, [&] { return shows(output.substr(resumed_from), "the end screen"); });
    terminal.feed(output.substr(resumed_from));
    EXPECT_TRUE(terminal.altScreen());
    EXPECT_EQ(terminal.rowText(0, 80), "READY - waiting for a key") << "repainted whole";
    EXPECT_EQ(terminal.rowText(3, 80), "the end screen");
    termios running{};
    tcgetattr(job.master(), &running);
    EXPECT_EQ(running.c_lflag & (ECHO | ICANON | ISIG), 0u) << "raw mode again";

    type(job.master(), "k");
    readUntil(job.master(), output, [&] { return shows(output, "keys read: 1"); });
    EXPECT_TRUE(shows(output, "keys read: 1")) << "the suspend key is no key for the program";
    type(job.master(), "\x1b");
    EXPECT_EQ(job.report(), 'E');
    EXPECT_EQ(job.report(), 0) << "status 0";
  }
}

// An interactive job-control shell on a fresh pty, reading what it types.
class InteractiveShell {
 public:
  InteractiveShell() {
    winsize size = kSize80x25;
    shell_ = forkpty(&master_, nullptr, nullptr, &size);
    if (shell_ == 0) {
      setenv("PS1", "prompt> ", 1);
      setenv("HISTFILE", "", 1);  // no history kept
      setenv("TERM", "xterm-256color", 1);
      setenv("ZUV_FRONTEND", "terminal", 1);
      setenv("ZUV_RESUME", "no", 1);  // no reading kept outside the test, none offered
      setenv("ZUV", ZUV_PROGRAM, 1);
      setenv("ISSUE", ZUV_ISSUE_DIR, 1);
      execl("/bin/bash", "bash", "--norc", "--noprofile", "-i", static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  ~InteractiveShell() {
    kill(shell_, SIGKILL);
    waitpid(shell_, nullptr, 0);
    close(master_);
  }
  InteractiveShell(const InteractiveShell&) = delete;
  InteractiveShell& operator=(const InteractiveShell&) = delete;

  int master() const { return master_; }
  std::string output;
  // Reads until `text` has come since offset `from`; whether it came.
  bool readUntilShown(std::string_view text, std::size_t from, int timeout_ms = 10'000) {
    readUntil(
        master_, output, [&] { return output.find(text, from) != std::string::npos; }, timeout_ms);
    return output.find(text, from) != std::string::npos;
  }

 private:
  pid_t shell_ = -1;
  int master_ = -1;
};

// The viewer run by a wrapper that does not exec it, under a job-control
// shell: Ctrl+Z stops the whole job, so the shell reports it stopped and
// gives its prompt; `fg` continues both,
// the viewer's screen comes back, and the wrapper goes on once it ends.
TEST(TerminalFrontEnd, CtrlZStopsTheWholeJobAndFgContinuesIt) {
  InteractiveShell shell;
  ASSERT_TRUE(shell.readUntilShown("prompt> ", 0));
  std::size_t from = shell.output.size();
  type(shell.master(), "cd \"$ISSUE\" && SDL_AUDIODRIVER=dummy sh -c '\"$ZUV\"; echo ended-$((1000 + $?))'\r");
  ASSERT_TRUE(shell.readUntilShown("\x1b[?1049h", from)) << shell.output;
  ASSERT_TRUE(shell.readUntilShown("EDITORIAL", from)) << "section 1 shows";

  from = shell.output.size();
  type(shell.master(), "\x1a");
  EXPECT_TRUE(shell.readUntilShown("Stopped", from)) << shell.output.substr(from);
  EXPECT_TRUE(shell.readUntilShown("prompt> ", from)) << shell.output.substr(from);

  from = shell.output.size();
  type(shell.master(), "fg\r");
  EXPECT_TRUE(shell.readUntilShown("\x1b[?1049h", from)) << "the viewer takes the terminal again";
  EXPECT_TRUE(shell.readUntilShown("EDITORIAL", from)) << "and shows its screen whole";
  type(shell.master(), "\x03");
  EXPECT_TRUE(shell.readUntilShown("ended-1255", from)) << "the wrapper goes on";
}

// An article that is not a regular file is refused by the DOS open, as a
// directory is: a FIFO nobody writes (which would hold the open for ever), a
// FIFO with a writer that sends nothing, a link to /dev/zero (which would be
// read for ever) and a directory all end the viewer at once with the runtime
// error, the terminal given back.
TEST(TerminalFrontEnd, AnArticleThatIsNotARegularFileEndsWithTheRuntimeError) {
  struct Case {
    const char* name;
    std::function<void(const std::filesystem::path&)> make;
    bool writer;  // someone holds the FIFO open for writing
  };
  const auto fifo = [](const std::filesystem::path& path) { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); };
  const Case cases[] = {
      {"FIFO", fifo, false},
      {"FIFO with a writer", fifo, true},
      {"link to /dev/zero",
       [](const std::filesystem::path& path) { std::filesystem::create_symlink("/dev/zero", path); }, false},
      {"directory", [](const std::filesystem::path& path) { std::filesystem::create_directory(path); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing_support::TempDir dir;
    const std::filesystem::path article = dir / "zuv-05.txt";
    c.make(article);
    // A writer that holds the FIFO open without writing: open for reading
    // and writing, so that the open itself does not wait.
    const int writer = c.writer ? open(article.c_str(), O_RDWR) : -1;
    pc::MachineConfig config;
    config.current_directory = dir.path();
    const Program viewer = [](pc::Machine& machine) { return driver::runProgram(machine, {}); };
    const std::int64_t started_ns = hostMonotonicNs();
    const ChildRun run = runOnPty(
        kSize80x25, {}, [](pid_t, int, std::string&) {}, false, viewer, config);
    EXPECT_LT(hostMonotonicNs() - started_ns, 2 * pc::kNsPerSecond);
    if (writer >= 0) close(writer);
    ASSERT_TRUE(WIFEXITED(run.wait_status));
    EXPECT_EQ(WEXITSTATUS(run.wait_status), pc::kDosAccessDenied);
    expectRestored(run);
    EXPECT_TRUE(shows(run.output, "Runtime error 005 at openArticle.")) << run.output;
  }
}

// A program that repaints the whole screen with new characters and colours
// every frame, as fast as a terminal may have to take it.
int floodingProgram(pc::Machine& machine) {
  try {
    writeText(machine, 0, 0, "READY", '\x07');
    for (int frame = 0;; ++frame) {
      for (int row = 1; row < pc::kTextRows; ++row) {
        writeText(machine, row, 0, std::string(pc::kTextColumns, static_cast<char>('A' + (frame + row) % 26)),
                  static_cast<char>(1 + (frame + row) % 15));
      }
      machine.wait(15 * pc::kNsPerMs);
    }
  } catch (const pc::ProgramExit& exit) {
    return exit.status;
  }
}

// How a child took an end signal: whether it ended within 5 s (else it was
// killed then), how long it took, and its wait status.
struct SignalledEnd {
  bool ended = false;
  std::int64_t took_ns = 0;
  int wait_status = 0;
};

SignalledEnd endBySignal(pid_t child, int signal_number) {
  SignalledEnd end;
  const std::int64_t signalled_ns = hostMonotonicNs();
  kill(child, signal_number);
  while (!end.ended && hostMonotonicNs() - signalled_ns < 5 * pc::kNsPerSecond) {
    end.ended = waitpid(child, &end.wait_status, WNOHANG) == child;
    if (!end.ended) usleep(5'000);
  }
  end.took_ns = hostMonotonicNs() - signalled_ns;
  if (!end.ended) {
    kill(child, SIGKILL);
    waitpid(child, &end.wait_status, 0);
  }
  return end;
}

// A long reading run again unseen (ZUV_WATCH's replay, ten hours of it):
// the terminal is still served meanwhile, so SIGTERM ends the viewer
// within a second, part-way through the replay, with the status an end by
// SIGTERM has.
TEST(TerminalFrontEnd, AnEndSignalEndsAReplayUnderWay) {
  int master = -1;
  winsize size = kSize80x25;
  const pid_t child = forkpty(&master, nullptr, nullptr, &size);
  if (child == 0) {
    setenv("TERM", "xterm-256color", 1);
    std::string error;
    auto front_end = TerminalFrontEnd::open(STDIN_FILENO, STDOUT_FILENO, {}, &error);
    if (!front_end) _exit(100);
    const pc::EmulatedTime place{10 * 3600 * pc::kNsPerSecond};
    pc::EmulatedTime reached{};
    const frontends::places::RunOnce busy = [](pc::FrontEnd& shown) {
      pc::Machine machine({}, shown);
      int status = 0;
      try {
        writeText(machine, 0, 0, "READY", '\x07');
        for (;;) machine.wait(pc::kNsPerMs);
      } catch (const pc::ProgramExit& exit) {
        status = exit.status;
      }
      machine.programEnded(status);
      return status;
    };
    const int status = frontends::places::runReading(
                           *front_end, busy, {{{pc::EmulatedTime{pc::kNsPerSecond}, {{pc::kKeyDown}}}}, place, {}, {}},
                           {{},
                            [&reached](const frontends::places::PlaceFrontEnd& ended) {
                              reached = ended.now();
                              return frontends::places::NextRun::none;
                            }})
                           .status;
    const int exit_status = front_end->exitStatus(status);
    front_end.reset();
    _exit(reached >= place ? 99 : exit_status);
  }
  std::string output;
  readUntil(master, output, [&] { return output.find("\x1b[?1049h") != std::string::npos; });
  usleep(100'000);
  const SignalledEnd end = endBySignal(child, SIGTERM);
  // All the child wrote, up to its end: the replay's screens would be in it.
  readUntil(
      master, output, [] { return false; }, 1'000);
  close(master);
  ASSERT_TRUE(end.ended);
  EXPECT_LT(end.took_ns, pc::kNsPerSecond);
  ASSERT_TRUE(WIFEXITED(end.wait_status));
  EXPECT_EQ(WEXITSTATUS(end.wait_status), 255);
  EXPECT_NE(output.find("\x1b[?1049l"), std::string::npos) << "the terminal is left as the viewer ends";
  EXPECT_EQ(output.find("READY"), std::string::npos) << "nothing of the replay is shown";
}

// A terminal that stops reading (a stalled remote session) while the
// viewer paints: the pty fills and the viewer waits to write. SIGTERM still
// ends it within a second, with the status an end by SIGTERM has, and the
// terminal's modes are given back.
TEST(TerminalFrontEnd, AnEndSignalEndsTheViewerWhenTheTerminalStopsReading) {
  int master = -1;
  winsize size = kSize80x25;
  const pid_t child = forkpty(&master, nullptr, nullptr, &size);
  if (child == 0) runAndExit({}, {}, floodingProgram, nullptr);
  std::string output;
  readUntil(master, output, [&] { return shows(output, "READY"); });
  ASSERT_TRUE(shows(output, "READY"));
  usleep(2'000'000);  // nothing read meanwhile
  const SignalledEnd end = endBySignal(child, SIGTERM);
  EXPECT_TRUE(end.ended);
  EXPECT_LT(end.took_ns, pc::kNsPerSecond);
  ASSERT_TRUE(WIFEXITED(end.wait_status));
  EXPECT_EQ(WEXITSTATUS(end.wait_status), 255);
  termios after{};
  tcgetattr(master, &after);
  const termios fresh = freshPtyModes();
  EXPECT_EQ(after.c_lflag, fresh.c_lflag);
  EXPECT_EQ(after.c_oflag, fresh.c_oflag);
  close(master);
}

// The real viewer on a pty of 80x25 with no sound device (SDL's dummy
// driver) and with one (SDL's disk driver, into the test's folder): section
// 1 is read, then Right, and the terminal stops reading while the switch is
// painted. SIGTERM, SIGINT and SIGHUP each end it within a second, with the
// status an end by them has, whatever it still had to say (with no device,
// that the music is silent). The six run side by side.
TEST(TerminalFrontEnd, AnEndSignalEndsTheRealViewerWhenTheTerminalStopsReadingWithOrWithoutSound) {
  struct Run {
    const char* driver;
    int signal_number;
    pid_t child = -1;
    int master = -1;
    int status = 0;
    std::int64_t took_ns = -1;
  };
  Run runs[] = {{"dummy", SIGTERM}, {"dummy", SIGINT}, {"dummy", SIGHUP},
                {"disk", SIGTERM},  {"disk", SIGINT},  {"disk", SIGHUP}};
  testing_support::TempDir dir;
  std::filesystem::copy_file(std::filesystem::path(ZUV_ISSUE_DIR) / "zuv-05.txt", dir / "zuv-05.txt");
  for (std::size_t i = 0; i < std::size(runs); ++i) {
    Run& run = runs[i];
    winsize size = kSize80x25;
    run.child = forkpty(&run.master, nullptr, nullptr, &size);
    if (run.child == 0) {
      if (chdir(dir.path().c_str()) != 0) _exit(100);
      setenv("TERM", "xterm-256color", 1);
      setenv("ZUV_FRONTEND", "terminal", 1);
      setenv("SDL_AUDIODRIVER", run.driver, 1);
      setenv("SDL_DISKAUDIOFILE", (dir / ("sound" + std::to_string(i) + ".raw")).c_str(), 1);
      setenv("ZUV_SPEED", "host", 1);  // the intro at once
      // The reading kept at the end stays in the test's folder: one kept in
      // the home folder would be offered to the next run, in place of section 1.
      setenv("XDG_STATE_HOME", dir.path().c_str(), 1);
      execl(ZUV_PROGRAM, "zuv", static_cast<char*>(nullptr));
      _exit(101);
    }
  }
  for (Run& run : runs) {
    SCOPED_TRACE(std::string(run.driver) + ", signal " + std::to_string(run.signal_number));
    std::string output;
    readUntil(run.master, output, [&] { return shows(output, "EDITORIAL"); });
    EXPECT_TRUE(shows(output, "EDITORIAL"));
    type(run.master, "\x1b[C");
  }
  usleep(1'500'000);  // nothing read meanwhile: the switches fill the terminals
  const std::int64_t signalled_ns = hostMonotonicNs();
  for (const Run& run : runs) kill(run.child, run.signal_number);
  for (int left = static_cast<int>(std::size(runs));
       left > 0 && hostMonotonicNs() - signalled_ns < 5 * pc::kNsPerSecond;) {
    for (Run& run : runs) {
      if (run.took_ns < 0 && waitpid(run.child, &run.status, WNOHANG) == run.child) {
        run.took_ns = hostMonotonicNs() - signalled_ns;
        --left;
      }
    }
    usleep(5'000);
  }
  for (Run& run : runs) {
    SCOPED_TRACE(std::string(run.driver) + ", signal " + std::to_string(run.signal_number));
    if (run.took_ns < 0) {
      ADD_FAILURE() << "still running after 5 s";
      kill(run.child, SIGKILL);
      waitpid(run.child, &run.status, 0);
    }
    close(run.master);
    EXPECT_LT(run.took_ns, pc::kNsPerSecond);
    ASSERT_TRUE(WIFEXITED(run.status));
    EXPECT_EQ(WEXITSTATUS(run.status), 255);
  }
}

// Whether any row of `terminal` (of `rows` x `columns`) shows `text`.
bool screenShows(const VirtualTerminal& terminal, int rows, int columns, std::string_view text) {
  for (int row = 0; row < rows; ++row) {
    if (terminal.rowText(row, columns).find(text) != std::string::npos) return true;
  }
  return false;
}

// The note that the music is silent, with no sound device: on the row below
// the screen of a taller terminal from before section 1 shows, on the line
// after the end screen of one of 25 rows, and never after a runtime error,
// when no music was due. The runtime error's line ends in CR LF once, as
// DOS wrote it.
TEST(TerminalFrontEnd, TheSilentMusicIsSaidWhereTheReaderLooksOnlyWhenMusicWasDue) {
  const std::string note = "zuv: no sound device; the music is silent";
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  const Program viewer = [](pc::Machine& machine) { return driver::runProgram(machine, {}); };
  pc::MachineConfig config;
  config.current_directory = ZUV_ISSUE_DIR;
  config.speed = pc::kHostSpeed;  // the intro at once
  {
    SCOPED_TRACE("100x30");
    VirtualTerminal terminal(30, 100);
    std::size_t fed = 0;
    const ChildRun run = runOnPty(
        {30, 100, 0, 0}, {},
        [&](pid_t child, int master, std::string& seen) {
          readUntil(master, seen, [&] {
            terminal.feed(seen.substr(fed));
            fed = seen.size();
            return screenShows(terminal, 27, 100, "EDITORIAL");
          });
          kill(child, SIGTERM);
        },
        false, viewer, config);
    ASSERT_TRUE(WIFEXITED(run.wait_status));
    EXPECT_EQ(WEXITSTATUS(run.wait_status), 255);
    // The row below the screen, without the blanks that centre it.
    const auto noteRow = [](const VirtualTerminal& shown) {
      const std::string row = shown.rowText(27, 100);
      return row.substr(std::min(row.find_first_not_of(' '), row.size()));
    };
    // The screen as it stood when the note was written, and once it had gone.
    const std::size_t noted = run.output.find(note);
    ASSERT_NE(noted, std::string::npos);
    VirtualTerminal before(30, 100);
    before.feed(run.output.substr(0, noted + note.size()));
    EXPECT_EQ(noteRow(before), note);
    EXPECT_FALSE(screenShows(before, 27, 100, "EDITORIAL"));
    before.feed(run.output.substr(noted + note.size(), run.output.rfind("\x1b[?1049l") - noted - note.size()));
    EXPECT_TRUE(screenShows(before, 27, 100, "EDITORIAL"));
    EXPECT_EQ(noteRow(before), note);
    EXPECT_EQ(run.output.find(note, noted + 1), std::string::npos) << "said once";
  }
  {
    SCOPED_TRACE("80x25");
    VirtualTerminal terminal(25, 80);
    std::size_t fed = 0;
    const ChildRun run = runOnPty(
        kSize80x25, {},
        [&](pid_t, int master, std::string& seen) {
          readUntil(master, seen, [&] {
            terminal.feed(seen.substr(fed));
            fed = seen.size();
            return screenShows(terminal, 25, 80, "EDITORIAL");
          });
          type(master, "\x1b");
        },
        false, viewer, config);
    ASSERT_TRUE(WIFEXITED(run.wait_status));
    EXPECT_EQ(WEXITSTATUS(run.wait_status), 0);
    terminal.feed(run.output.substr(fed));
    EXPECT_EQ(terminal.rowText(20, 80), note) << "on the line the end screen left the cursor on";
  }
  {
    SCOPED_TRACE("runtime error");
    testing_support::TempDir empty;
    config.current_directory = empty.path();
    const ChildRun run = runOnPty(
        {30, 100, 0, 0}, {}, [](pid_t, int, std::string&) {}, false, viewer, config);
    ASSERT_TRUE(WIFEXITED(run.wait_status));
    EXPECT_EQ(WEXITSTATUS(run.wait_status), pc::kDosFileNotFound);
    EXPECT_TRUE(shows(run.output, "Runtime error 002 at openArticle.\r\n")) << run.output;
    EXPECT_FALSE(shows(run.output, "\r\r\n")) << run.output;
    EXPECT_FALSE(shows(run.output, "no sound device")) << run.output;
  }
}

// A storm of resizes that change nothing, 200 a second for five seconds,
// while the reader shows section 1; then Right: section 2 is on the screen
// within two seconds (the switch takes 1.2 s of emulated time), the storm
// having taken the machine no further ahead of real time than two frames.
TEST(TerminalFrontEnd, AStormOfResizesLeavesTheViewerOnTime) {
  pc::MachineConfig config;
  config.current_directory = ZUV_ISSUE_DIR;
  const Program viewer = [](pc::Machine& machine) { return driver::runProgram(machine, {}); };
  int master = -1;
  winsize size = kSize80x25;
  const pid_t child = forkpty(&master, nullptr, nullptr, &size);
  if (child == 0) runAndExit({}, config, viewer, nullptr);
  VirtualTerminal terminal(25, 80);
  std::string output;
  const auto screenShows = [&](std::string_view text) {
    terminal.feed(output);
    output.clear();
    for (int row = 0; row < 25; ++row) {
      if (terminal.rowText(row, 80).find(text) != std::string::npos) return true;
    }
    return false;
  };
  readUntil(master, output, [&] { return screenShows("EDITORIAL"); });
  ASSERT_TRUE(screenShows("EDITORIAL"));
  const std::int64_t storm_end_ns = hostMonotonicNs() + 5 * pc::kNsPerSecond;
  while (hostMonotonicNs() < storm_end_ns) {
    kill(child, SIGWINCH);
    usleep(5'000);
    // What has come meanwhile, without waiting.
    for (pollfd fd{master, POLLIN, 0}; poll(&fd, 1, 0) > 0;) {
      char buffer[4096];
      const ssize_t got = read(master, buffer, sizeof buffer);
      if (got <= 0) break;
      output.append(buffer, static_cast<std::size_t>(got));
    }
  }
  type(master, "\x1b[C");
  const std::int64_t typed_ns = hostMonotonicNs();
  readUntil(
      master, output, [&] { return screenShows("IN THIS ISSUE"); }, 5'000);
  const std::int64_t took_ns = hostMonotonicNs() - typed_ns;
  EXPECT_TRUE(screenShows("IN THIS ISSUE"));
  EXPECT_LT(took_ns, 2 * pc::kNsPerSecond);
  kill(child, SIGTERM);
  readUntil(master, output, [] { return false; });
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status));
  close(master);
}

TEST(TerminalFrontEnd, TooSmallTerminalWaitsForItToGrow) {
  TerminalSettings settings;
  settings.grow_wait_ms = 20'000;
  const ChildRun run = runOnPty(
      {20, 70, 0, 0}, settings,
      [](pid_t, int master, std::string& seen) {
        readUntil(master, seen, [&] { return seen.find("Enlarge it to go on.") != std::string::npos; });
        EXPECT_EQ(seen.find("READY"), std::string::npos) << "nothing drawn while too small";
        const winsize bigger{30, 100, 0, 0};
        ioctl(master, TIOCSWINSZ, &bigger);
        readUntil(master, seen, [&] { return seen.find("READY") != std::string::npos; });
        EXPECT_NE(seen.find("READY"), std::string::npos) << "drawn once it fits";
        type(master, "\x1b");
      },
      false);
  ASSERT_TRUE(WIFEXITED(run.wait_status));
  EXPECT_EQ(WEXITSTATUS(run.wait_status), 0);
  expectRestored(run);
}

// While it waits, the message sits centred on the cleared screen, as much
// of it as fits; after the wait it is printed again on the normal screen.
TEST(TerminalFrontEnd, TerminalThatNeverGrowsEndsTheProgramWithTheMessage) {
  struct Case {
    winsize size;
    std::vector<std::string> waiting_rows;  // the screen while waiting, trailing blanks dropped
  };
  const Case cases[] = {
      {{20, 70, 0, 0},
       {"", "", "", "", "", "", "", "", "", "zuv needs a terminal of at least 80x25 characters; this one is 70x20.",
        "                         Enlarge it to go on."}},
      {{5, 10, 0, 0}, {"zuv needs", "a terminal", "  of at", "  least", "  80x25"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size.ws_col);
    TerminalSettings settings;
    settings.grow_wait_ms = 300;
    const ChildRun run = runOnPty(
        c.size, settings, [](pid_t, int, std::string&) {}, false);
    ASSERT_TRUE(WIFEXITED(run.wait_status));
    EXPECT_EQ(WEXITSTATUS(run.wait_status), 255);
    expectRestored(run);
    EXPECT_EQ(run.output.find("READY"), std::string::npos);

    const std::size_t left = run.output.rfind("\x1b[?1049l");
    VirtualTerminal waiting(c.size.ws_row, c.size.ws_col);
    waiting.feed(run.output.substr(0, left));
    for (int row = 0; row < c.size.ws_row; ++row) {
      const std::size_t r = static_cast<std::size_t>(row);
      EXPECT_EQ(waiting.rowText(row, c.size.ws_col), r < c.waiting_rows.size() ? c.waiting_rows[r] : "") << row;
    }
    // Line ends as the restored terminal's output processing passes them.
    const auto without_cr = [](std::string text) {
      std::erase(text, '\r');
      return text;
    };
    EXPECT_TRUE(
        shows(without_cr(run.output.substr(left)), without_cr(tooSmallMessage({c.size.ws_col, c.size.ws_row}) + "\n")))
        << "the whole message stays";
  }
}

TEST(TerminalFrontEnd, LargerTerminalShowsTheScreenCentred) {
  const ChildRun run = runOnPty({31, 100, 0, 0}, {}, [](pid_t, int master, std::string& seen) {
    VirtualTerminal terminal(31, 100);
    terminal.feed(seen);
    EXPECT_EQ(terminal.rowText(3, 100), std::string(10, ' ') + "READY - waiting for a key");
    EXPECT_EQ(terminal.rowText(6, 100), std::string(10, ' ') + "the end screen");
    EXPECT_EQ(terminal.cell(3, 9).character, 0u) << "nothing drawn left of the screen";
    type(master, "\x1b");
  });
  ASSERT_TRUE(WIFEXITED(run.wait_status));
  EXPECT_EQ(WEXITSTATUS(run.wait_status), 0);
  expectRestored(run);
}

// The screen's state machine, every state with every event.
TEST(TerminalFrontEnd, TheScreensStateFollowsItsTable) {
  using enum Shown;
  const Shown states[] = {unknown, tooSmall, cleared, changed, same, gaveUp, finished};
  const ScreenEvent events[] = {ScreenEvent::fits,    ScreenEvent::tooSmall,  ScreenEvent::waitOver,
                                ScreenEvent::painted, ScreenEvent::unchanged, ScreenEvent::lost,
                                ScreenEvent::finish};
  // Rows: the states above; columns: the events above.
  const Shown next[7][7] = {
      {cleared, tooSmall, unknown, unknown, unknown, unknown, finished},
      {cleared, tooSmall, gaveUp, tooSmall, tooSmall, unknown, finished},
      {cleared, tooSmall, cleared, changed, cleared, unknown, finished},
      {cleared, tooSmall, changed, changed, same, unknown, finished},
      {cleared, tooSmall, same, changed, same, unknown, finished},
      {gaveUp, gaveUp, gaveUp, gaveUp, gaveUp, gaveUp, finished},
      {finished, finished, finished, finished, finished, finished, finished},
  };
  for (std::size_t from = 0; from < 7; ++from) {
    for (std::size_t event = 0; event < 7; ++event) {
      EXPECT_EQ(nextShown(states[from], events[event]), next[from][event]) << "state " << from << ", event " << event;
    }
  }
  struct Reading {
    Shown shown;
    bool draws, paints, holds_the_screen, runs_ahead, ends;
  };
  const Reading readings[] = {
      {unknown, true, false, true, false, false},   {tooSmall, true, false, false, false, false},
      {cleared, true, true, true, false, false},    {changed, true, true, true, false, false},
      {same, true, true, true, true, false},        {gaveUp, false, false, false, false, true},
      {finished, false, false, true, false, false},
  };
  for (const Reading& r : readings) {
    SCOPED_TRACE(static_cast<int>(r.shown));
    EXPECT_EQ(drawsOnTerminal(r.shown), r.draws);
    EXPECT_EQ(paintsFrames(r.shown), r.paints);
    EXPECT_EQ(holdsTheScreen(r.shown), r.holds_the_screen);
    EXPECT_EQ(mayRunAhead(r.shown), r.runs_ahead);
    EXPECT_EQ(endsTheProgram(r.shown), r.ends);
  }
}

TEST(TerminalFrontEnd, TooSmallMessageBreaksBetweenWords) {
  EXPECT_EQ(tooSmallMessage({100, 10}),
            "zuv needs a terminal of at least 80x25 characters; this one is 100x10. Enlarge it to go on.");
  EXPECT_EQ(tooSmallMessage({40, 10}),
            "zuv needs a terminal of at least 80x25\r\ncharacters; this one is 40x10. Enlarge\r\nit to go on.");
}

TEST(TerminalFrontEnd, TerminalTypeSaysWhatItCanDo) {
  struct Case {
    const char* term;
    bool cursor;
    bool scroll_regions;
  };
  const Case cases[] = {{"xterm-256color", true, true}, {"tmux-256color", true, true}, {"linux", true, true},
                        {"rxvt-unicode", true, true},   {nullptr, true, true},         {"dumb", false, true},
                        {"vt100", true, false},         {"vt52", true, false}};
  for (const Case& c : cases) {
    EXPECT_EQ(addressesCursor(c.term), c.cursor) << (c.term ? c.term : "unset");
    EXPECT_EQ(hasScrollRegions(c.term), c.scroll_regions) << (c.term ? c.term : "unset");
  }

  int master = -1, slave = -1;
  winsize size = kSize80x25;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, &size), 0);
  const std::string term = std::getenv("TERM") ? std::getenv("TERM") : "";
  setenv("TERM", "dumb", 1);
  std::string error;
  EXPECT_EQ(TerminalFrontEnd::open(slave, slave, {}, &error), nullptr);
  EXPECT_EQ(error, "this terminal cannot move its cursor (TERM=dumb)");
  termios modes{};
  tcgetattr(slave, &modes);
  EXPECT_NE(modes.c_lflag & ECHO, 0u) << "the terminal is left alone";
  term.empty() ? unsetenv("TERM") : setenv("TERM", term.c_str(), 1);
  close(slave);
  close(master);
}

TEST(TerminalFrontEnd, ColourModeFollowsColorterm) {
  EXPECT_EQ(colourModeFor("truecolor"), ColourMode::trueColour);
  EXPECT_EQ(colourModeFor("24bit"), ColourMode::trueColour);
  EXPECT_EQ(colourModeFor("yes"), ColourMode::palette256);
  EXPECT_EQ(colourModeFor(nullptr), ColourMode::palette256);
}

// A terminal front end in this process on a fresh 80x25 pty, whatever
// terminal the tests run in; closed when the test is done.
struct PtyFrontEnd {
  int master = -1;
  int slave = -1;
  std::unique_ptr<TerminalFrontEnd> front_end;
  std::string error;

  explicit PtyFrontEnd(const TerminalSettings& settings = {}, winsize size = kSize80x25) {
    if (openpty(&master, &slave, nullptr, nullptr, &size) != 0) {
      error = "no pseudo-terminal";
      return;
    }
    setenv("TERM", "xterm-256color", 1);
    front_end = TerminalFrontEnd::open(slave, slave, settings, &error);
  }
  ~PtyFrontEnd() {
    front_end.reset();
    if (slave >= 0) close(slave);
    if (master >= 0) close(master);
  }
  PtyFrontEnd(const PtyFrontEnd&) = delete;
  PtyFrontEnd& operator=(const PtyFrontEnd&) = delete;
};

// In this process, on a pty: frames reach the terminal as the machine's
// screen, and typed bytes come back as keystrokes at the next sync point.

TEST(TerminalFrontEnd, FramesShowTheScreenAndTypedKeysArriveAtTheNextSyncPoint) {
  TerminalSettings settings;
  settings.colour_mode = ColourMode::trueColour;
  PtyFrontEnd pty(settings);
  ASSERT_NE(pty.front_end, nullptr) << pty.error;
  TerminalFrontEnd* const front_end = pty.front_end.get();
  const int master = pty.master;

  pc::Frame frame = testing::blankFrame();
  testing::putText(frame, 12, 30, "Hello, \x01 world \xdb", 0x4E);
  front_end->presentFrame(frame);
  std::string output;
  readUntil(master, output, [&] { return output.find("world") != std::string::npos; });
  VirtualTerminal terminal(25, 80);
  terminal.feed(output);
  EXPECT_EQ(terminal.rowText(12, 80).substr(30), "Hello, \u263a world \u2588");
  EXPECT_EQ(terminal.cell(12, 30).foreground, 0xFFFF55u);
  EXPECT_EQ(terminal.cell(12, 30).background, 0xAA0000u);

  type(master, "\x1b[Bq\x03");
  usleep(50'000);
  RecordingInput input;
  front_end->pollInput({}, input);
  EXPECT_EQ(input.keys, (std::vector<pc::Keystroke>{pc::kKeyDown, {'q', 0x10}}));
  EXPECT_EQ(input.breaks, 1);
  EXPECT_EQ(input.closes, 0);

  type(master, "\x1b");
  usleep(10'000);
  input.keys.clear();
  front_end->pollInput({}, input);
  EXPECT_TRUE(input.keys.empty()) << "an ESC may start a sequence";
  usleep(40'000);
  front_end->pollInput({}, input);
  EXPECT_EQ(input.keys, std::vector<pc::Keystroke>{pc::kKeyEscape});
}

// A note for the reader goes on the row below the screen, centred, or cut
// to the terminal's width; a later one takes its place whole.
TEST(TerminalFrontEnd, ANoteShowsOnTheRowBelowTheScreen) {
  PtyFrontEnd pty({}, winsize{31, 100, 0, 0});
  ASSERT_NE(pty.front_end, nullptr) << pty.error;
  const std::string long_note(60, 'x');
  pty.front_end->showNote(long_note + std::string(60, 'y') + "\x1b[2J");
  pty.front_end->presentFrame(testing::blankFrame());
  std::string output;
  readUntil(pty.master, output, [&] { return output.find("yyy") != std::string::npos; });
  pty.front_end->showNote("zuv-05.txt:91: section 3 moved");
  pty.front_end->presentFrame(testing::blankFrame());
  readUntil(pty.master, output, [&] { return output.find("moved") != std::string::npos; });
  VirtualTerminal terminal(31, 100);
  terminal.feed(output);
  // Rows 3..27 are the screen (from 0), row 28 the one below it.
  EXPECT_EQ(terminal.rowText(28, 100), std::string(35, ' ') + "zuv-05.txt:91: section 3 moved");
  EXPECT_EQ(output.find("\x1b[2J", output.find("yyy")), std::string::npos) << "a control byte reached the terminal";
  VirtualTerminal first(31, 100);
  // What the terminal showed before the second note's write (DECSC first).
  first.feed(output.substr(0, output.rfind("\x1b"
                                           "7",
                                           output.find("zuv-05.txt"))));
  EXPECT_EQ(first.rowText(28, 100), long_note + std::string(40, 'y')) << "cut to the terminal's width";
}

TEST(TerminalFrontEnd, HoldTimeKeepsEmulatedTimeToRealTime) {
  PtyFrontEnd pty;
  ASSERT_NE(pty.front_end, nullptr) << pty.error;
  TerminalFrontEnd* const front_end = pty.front_end.get();
  const std::int64_t start = hostMonotonicNs();
  for (int frame = 0; frame <= 14; ++frame) front_end->holdTime(pc::frameStartTime(frame));
  const std::int64_t took_ms = (hostMonotonicNs() - start) / pc::kNsPerMs;
  EXPECT_GE(took_ms, 195);  // 14 frames of 14.27 ms
  EXPECT_LT(took_ms, 400);
}

// A key that arrives while the front end holds time back ends the hold at
// once where the machine may go on, and is taken; further ahead of real time
// the hold sleeps until the machine is two frames ahead, and then the key is
// taken.
TEST(TerminalFrontEnd, AKeyEndsTheHoldButNeverRunsTheMachineFarAhead) {
  PtyFrontEnd pty;
  ASSERT_NE(pty.front_end, nullptr) << pty.error;
  TerminalFrontEnd* const front_end = pty.front_end.get();
  // Timed from before the base is taken: the hold ends no earlier after it.
  std::int64_t start = hostMonotonicNs();
  front_end->holdTime(pc::EmulatedTime{});  // the pacer's base
  std::thread typist([&] {
    usleep(200'000);
    type(pty.master, "q");
  });
  front_end->holdTime(pc::EmulatedTime{pc::kNsPerSecond});  // a second ahead of real time
  const std::int64_t far_ahead_ns = hostMonotonicNs() - start;
  typist.join();
  EXPECT_GE(far_ahead_ns, pc::kNsPerSecond + kFrameNs - kMaxInputLeadNs) << "the key came 200 ms in";
  EXPECT_LT(far_ahead_ns, pc::kNsPerSecond + 200 * pc::kNsPerMs);
  RecordingInput input;
  front_end->pollInput({}, input);
  EXPECT_EQ(input.keys, (std::vector<pc::Keystroke>{{'q', 0x10}}));

  // Now two frames ahead: a key ends the hold at once.
  type(pty.master, "w");
  usleep(1'000);
  start = hostMonotonicNs();
  front_end->holdTime(pc::EmulatedTime{pc::kNsPerSecond});
  EXPECT_LT(hostMonotonicNs() - start, kFrameNs * 2 / 3);
  input.keys.clear();
  front_end->pollInput({}, input);
  EXPECT_EQ(input.keys, (std::vector<pc::Keystroke>{{'w', 0x11}}));
}

// While the screen stays as it was, the front end sleeps at every other
// sync point and emulates the next frame at once; after a frame that changed
// the screen it always sleeps.
TEST(TerminalFrontEnd, WhileNothingChangesItSleepsAtEveryOtherSyncPoint) {
  PtyFrontEnd pty;
  ASSERT_NE(pty.front_end, nullptr) << pty.error;
  TerminalFrontEnd* const front_end = pty.front_end.get();
  front_end->holdTime(pc::frameStartTime(0));  // the pacer's base
  int frame_number = 0;
  const auto holds = [&](const pc::Frame& frame) {
    front_end->presentFrame(frame);
    const std::int64_t start = hostMonotonicNs();
    front_end->holdTime(pc::frameStartTime(++frame_number));
    return hostMonotonicNs() - start >= kFrameNs / 2;
  };
  pc::Frame frame = testing::blankFrame();
  testing::putText(frame, 0, 0, "one", 0x07);
  EXPECT_TRUE(holds(frame));   // it changed the screen
  EXPECT_FALSE(holds(frame));  // unchanged: on at once
  EXPECT_TRUE(holds(frame));   // unchanged again: a sleep
  EXPECT_FALSE(holds(frame));
  testing::putText(frame, 0, 0, "two", 0x07);
  EXPECT_TRUE(holds(frame));
  EXPECT_FALSE(holds(frame));
}

}  // namespace
}  // namespace frontends::terminal

namespace frontends::terminal {
namespace {

// A program that plays a tune on the FM chip, a note every 100 ms, reads
// keys (writing how many it has read on row 5) and ends on its own after
// two seconds of emulated time.
int tuneProgram(pc::Machine& machine) {
  const auto adlib = [&machine](std::uint8_t index, std::uint8_t value) {
    machine.out(pc::kPortAdlibIndex, index);
    machine.out(pc::kPortAdlibData, value);
  };
  try {
    writeText(machine, 0, 0, "READY - playing", '\x1e');
    machine.setCursorShape(0x20, 0x20);
    // Channel 0: both operators loud and sustained.
    for (const auto& [index, value] : {std::pair<int, int>{0x20, 0x21},
                                       {0x23, 0x21},
                                       {0x40, 0x10},
                                       {0x43, 0x00},
                                       {0x60, 0xF4},
                                       {0x63, 0xF4},
                                       {0x80, 0x22},
                                       {0x83, 0x22}}) {
      adlib(static_cast<std::uint8_t>(index), static_cast<std::uint8_t>(value));
    }
    int keys_read = 0;
    std::int64_t note = -1;
    while (machine.now().ns < 2 * pc::kNsPerSecond) {
      const std::int64_t due = machine.now().ns / (100 * pc::kNsPerMs);
      if (due != note) {
        note = due;
        adlib(0xA0, static_cast<std::uint8_t>(0x40 + 0x17 * (note % 7)));
        adlib(0xB0, static_cast<std::uint8_t>(0x31 + (note % 3) * 4));
      }
      if (!machine.keyAvailable()) continue;
      machine.readKeystroke();
      writeText(machine, 5, 0, "keys read: " + std::to_string(++keys_read), '\x07');
    }
    machine.terminate(0);
  } catch (const pc::ProgramExit& exit) {
    return exit.status;
  }
}

std::string readBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// F12 pauses: for 10 s of host time the machine emulates nothing and the
// line below the screen says so; a volume key leaves it paused; the next
// key goes on and goes no further. The frame after the pause is the one that came next, and
// the sound made over the whole reading is the sound of the same reading
// without a pause, sample for sample.
TEST(TerminalFrontEnd, PauseStopsEmulatedTimeAndTheSoundGoesOnFromTheSameSample) {
  constexpr winsize kSize80x27{27, 80, 0, 0};
  const testing_support::TempDir unpaused_folder, paused_folder;
  pc::MachineConfig config;
  config.sound = true;
  const ChildRun unpaused = runOnPty(
      kSize80x27, {}, [](pid_t, int, std::string&) {}, true, tuneProgram, config, &unpaused_folder.path());
  EXPECT_TRUE(WIFEXITED(unpaused.wait_status) && WEXITSTATUS(unpaused.wait_status) == 0);

  std::string while_paused;
  const ChildRun paused = runOnPty(
      kSize80x27, {},
      [&](pid_t, int master, std::string& output) {
        usleep(300'000);
        type(master, "\x1b[24~");
        const std::int64_t paused_at = hostMonotonicNs();
        readUntil(master, output, [&] { return shows(output, "paused"); });
        usleep(1'000'000);
        type(master, "\x1b[1;5A");  // the volume: the pause goes on
        readUntil(
            master, output, [&] { return hostMonotonicNs() - paused_at >= 10 * pc::kNsPerSecond; }, 11'000);
        while_paused = output;
        type(master, "k");  // ends the pause, and goes no further
      },
      true, tuneProgram, config, &paused_folder.path());
  EXPECT_TRUE(WIFEXITED(paused.wait_status) && WEXITSTATUS(paused.wait_status) == 0);

  VirtualTerminal terminal(27, 80);
  terminal.feed(while_paused);
  EXPECT_EQ(terminal.rowText(26, 80), std::string(29, ' ') + "paused \u2014 a key goes on");
  EXPECT_EQ(terminal.rowText(1, 80), "READY - playing");
  // The mark is gone once the pause is over, before the terminal is given
  // back: the row says what it says in the reading without a pause (with no
  // sound device, that the music is silent).
  VirtualTerminal unpaused_terminal(27, 80);
  unpaused_terminal.feed(unpaused.output.substr(0, unpaused.output.rfind("\x1b[?1049l")));
  const std::size_t given_back = paused.output.rfind("\x1b[?1049l");
  ASSERT_GT(given_back, while_paused.size());
  terminal.feed(paused.output.substr(while_paused.size(), given_back - while_paused.size()));
  EXPECT_EQ(terminal.rowText(26, 80), unpaused_terminal.rowText(26, 80));
  EXPECT_FALSE(shows(terminal.rowText(26, 80), "paused"));
  EXPECT_EQ(terminal.rowText(1, 80), "READY - playing");
  EXPECT_FALSE(shows(paused.output, "keys read")) << "the key that ended the pause reached the program";

  long long gap_ns = 0, before_number = 0, before_start = 0, after_number = 0, after_start = 0;
  std::FILE* gap = std::fopen((paused_folder / "gap.txt").c_str(), "r");
  ASSERT_NE(gap, nullptr);
  ASSERT_EQ(
      std::fscanf(gap, "%lld %lld %lld %lld %lld", &gap_ns, &before_number, &before_start, &after_number, &after_start),
      5);
  std::fclose(gap);
  EXPECT_GE(gap_ns, 10 * pc::kNsPerSecond);
  EXPECT_EQ(after_number, before_number + 1);
  EXPECT_EQ(after_start, pc::frameStartTime(after_number).ns);
  EXPECT_EQ(before_start, pc::frameStartTime(before_number).ns);

  const std::string unpaused_sound = readBytes(unpaused_folder / "samples.raw");
  EXPECT_GE(unpaused_sound.size(), 2u * 2 * 44'100 * 99 / 100);
  EXPECT_TRUE(unpaused_sound == readBytes(paused_folder / "samples.raw"))
      << "the sound of a reading with a pause is the sound of the reading without";
}

// Paused on an 80x25 terminal the title says so; grown a line below the
// screen while paused, the screen is painted again, the mark moves below
// it and the title comes back; the key that goes on is not the program's,
// the keys after it are.
TEST(TerminalFrontEnd, APausedTerminalThatIsResizedShowsTheScreenAndTheMarkAgain) {
  std::size_t resized_at = 0;
  std::size_t repainted_at = 0;
  const std::string mark_row = std::string(29, ' ') + "paused \u2014 a key goes on";
  // What the terminal shows of the output since the resize, up to `end`.
  const auto shownAfterResize = [&](const std::string& output, std::size_t end) {
    auto terminal = std::make_unique<VirtualTerminal>(27, 80);
    terminal->feed(std::string_view(output).substr(resized_at, end - resized_at));
    return terminal;
  };
  const ChildRun run = runOnPty(kSize80x25, {}, [&](pid_t, int master, std::string& output) {
    // Paused only once the screen is on the terminal: paused sooner, the
    // screen repainted after the resize is the blank one before it.
    readUntil(master, output, [&] { return shows(output, "READY"); });
    type(master, "\x1b[24~");
    readUntil(master, output, [&] { return shows(output, "\x1b]2;zuv: paused"); });
    const winsize taller{27, 80, 0, 0};
    ioctl(master, TIOCSWINSZ, &taller);
    resized_at = output.size();
    // The screen and the mark again, in whichever order the front end
    // paints them (the resize is seen at the next frame, or while paused).
    readUntil(master, output, [&] {
      const auto terminal = shownAfterResize(output, output.size());
      return terminal->rowText(1, 80) == "READY - waiting for a key" && terminal->rowText(26, 80) == mark_row;
    });
    repainted_at = output.size();
    type(master, "k");
    usleep(100'000);
    type(master, "k");
    readUntil(master, output, [&] { return shows(output, "keys read: 1"); });
    type(master, "\x1b");
  });
  EXPECT_TRUE(WIFEXITED(run.wait_status) && WEXITSTATUS(run.wait_status) == 0);
  const std::string after_resize = run.output.substr(resized_at);
  EXPECT_TRUE(shows(after_resize, "\x1b[23;0t")) << "the title comes back";
  const auto terminal = shownAfterResize(run.output, repainted_at);
  EXPECT_EQ(terminal->rowText(1, 80), "READY - waiting for a key");
  EXPECT_EQ(terminal->rowText(26, 80), mark_row);
  EXPECT_FALSE(shows(run.output, "keys read: 2"));
}

}  // namespace
}  // namespace frontends::terminal
