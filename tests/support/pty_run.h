// A child process run on a pseudo-terminal of its own (forkpty), as the tests
// of the front ends that write to a terminal run one: what reaches the
// master side kept, the child waited for, and the terminal's modes once the
// child has gone, to hold against a fresh pty's. Link with util.
#pragma once

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstddef>
#include <functional>
#include <string>

namespace testing_support {

struct PtyRun {
  std::string output;  // everything the child wrote to the terminal
  int wait_status = 0;
  termios modes_after{};  // the terminal's modes once the child had gone
};

// Reads from `master` into `output` until `done` says so, the child's side
// is closed, or `timeout_ms` pass with nothing to read.
inline void readUntil(int master, std::string& output, const std::function<bool()>& done, int timeout_ms = 10'000) {
  for (int waited = 0; waited < timeout_ms && !done();) {
    pollfd fd{master, POLLIN, 0};
    if (poll(&fd, 1, 50) <= 0) {
      waited += 50;
      continue;
    }
    char buffer[4096];
    const ssize_t got = read(master, buffer, sizeof buffer);
    if (got <= 0) return;  // EIO: the slave side is closed
    output.append(buffer, static_cast<std::size_t>(got));
  }
}

// Ends a run once the test has done with `child` what it does: reads what
// the child still writes until it closes the terminal (or `timeout_ms` of
// silence), waits for it to end, then takes the terminal's modes and closes
// `master`. A child that hangs has failed: it is ended rather than the test
// run.
inline void finishPtyRun(pid_t child, int master, PtyRun& run, int timeout_ms = 10'000) {
  readUntil(
      master, run.output, [] { return false; }, timeout_ms);
  bool ended = false;
  for (int waited_ms = 0; !ended && waited_ms < 5'000; waited_ms += 10) {
    ended = waitpid(child, &run.wait_status, WNOHANG) == child;
    if (!ended) usleep(10'000);
  }
  if (!ended) {
    ADD_FAILURE() << "the child did not end";
    kill(child, SIGKILL);
    waitpid(child, &run.wait_status, 0);
  }
  tcgetattr(master, &run.modes_after);
  close(master);
}

// The modes a fresh pty starts in: the terminal as a program found it.
inline termios freshPtyModes() {
  int master = -1, slave = -1;
  openpty(&master, &slave, nullptr, nullptr, nullptr);
  termios modes{};
  tcgetattr(slave, &modes);
  close(master);
  close(slave);
  return modes;
}

// Expects `modes` to be a fresh pty's: its local, input and output modes.
inline void expectFreshPtyModes(const termios& modes) {
  const termios fresh = freshPtyModes();
  EXPECT_EQ(modes.c_lflag, fresh.c_lflag);
  EXPECT_EQ(modes.c_iflag, fresh.c_iflag);
  EXPECT_EQ(modes.c_oflag, fresh.c_oflag);
}

}  // namespace testing_support
