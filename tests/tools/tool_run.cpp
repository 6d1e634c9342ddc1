/*
 * Runs a program in a forked child and collects what it writes and how it ends. Pipes are made
 * before the fork; the child applies the options to itself and then execs, while the parent drops
 * its copies of the child's ends. The parent then calls the caller's hook, reads both pipes to
 * their ends, and only after that reaps the child for its status and memory use.
 */
#include "tool_run.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <csignal>
#include <cstdlib>

namespace tools_test {

namespace {

// Reads both pipes to their ends, so that neither fills and holds the child.
void drain(int output_fd, int error_fd, ToolRun& run, bool discard_output) {
  std::array<pollfd, 2> fds = {pollfd{output_fd, POLLIN, 0}, pollfd{error_fd, POLLIN, 0}};
  std::array<char, 65536> buffer;
  int open_pipes = 0;
  for (const pollfd& fd : fds) open_pipes += fd.fd >= 0 ? 1 : 0;
  while (open_pipes > 0) {
    if (::poll(fds.data(), fds.size(), -1) < 0) continue;
    for (std::size_t i = 0; i < fds.size(); ++i) {
      // A hangup also sets revents, so an ended pipe is still read until read returns 0.
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      const ssize_t got = ::read(fds[i].fd, buffer.data(), buffer.size());
      if (got <= 0) {
        ::close(fds[i].fd);
        // poll skips negative descriptors, so a finished pipe no longer wakes the loop.
        fds[i].fd = -1;
        --open_pipes;
      } else if (i == 1) {
        run.errors.append(buffer.data(), static_cast<std::size_t>(got));
      } else if (!discard_output) {
        run.output.append(buffer.data(), static_cast<std::size_t>(got));
      }
    }
  }
}

}  // namespace

ToolRun runTool(const std::string& program, const std::vector<std::string>& arguments, const RunOptions& options) {
  ToolRun run;
  int output_pipe[2] = {-1, -1};
  int error_pipe[2];
  int input_pipe[2];
  // On failure the status stays -1, which no ended child can produce.
  if ((!options.output_file && ::pipe(output_pipe) != 0) || ::pipe(error_pipe) != 0 || ::pipe(input_pipe) != 0) {
    run.errors = "pipe failed";
    return run;
  }
  // Closed before the fork, so the child inherits no read end that would keep its pipe alive.
  if (options.closed_output) {
    ::close(output_pipe[0]);
    output_pipe[0] = -1;
  }
  const pid_t child = ::fork();
  if (child == 0) {
    // Comes first, so a relative output file or program path resolves inside this directory.
    if (::chdir(options.directory.c_str()) != 0) ::_exit(127);
    // Standard input at its end at once: no tool waits for a key.
    ::close(input_pipe[1]);
    ::dup2(input_pipe[0], STDIN_FILENO);
    const int output_fd =
        options.output_file ? ::open(options.output_file->c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644) : output_pipe[1];
    if (output_fd < 0) ::_exit(127);
    ::dup2(output_fd, STDOUT_FILENO);
    ::dup2(error_pipe[1], STDERR_FILENO);
    if (options.address_space_limit_bytes != 0) {
      const rlimit limit{options.address_space_limit_bytes, options.address_space_limit_bytes};
      ::setrlimit(RLIMIT_AS, &limit);
    }
    for (const std::string& setting : options.environment) ::putenv(const_cast<char*>(setting.c_str()));
    // The user id goes last: once root is given up, the groups can no longer be changed.
    if (options.user) {
      if (::setgroups(0, nullptr) != 0 || ::setgid(*options.user) != 0 || ::setuid(*options.user) != 0) ::_exit(127);
    }
    // A write to a pipe nobody reads raises SIGPIPE, as it does for a user.
    ::signal(SIGPIPE, SIG_DFL);
    std::vector<char*> argv = {const_cast<char*>(program.c_str())};
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  ::close(input_pipe[0]);
  ::close(input_pipe[1]);
  // While the parent held a write end, drain would never see the end of the pipe.
  if (output_pipe[1] >= 0) ::close(output_pipe[1]);
  ::close(error_pipe[1]);
  // Nothing reads the pipes during this call, so a child that fills one blocks until it returns.
  if (options.while_running) options.while_running(child);
  drain(output_pipe[0], error_pipe[0], run, options.discard_output);
  int status = 0;
  rusage usage{};
  ::wait4(child, &status, 0, &usage);
  // A child ended by SIGTERM (15) gives 143.
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  run.peak_memory_kb = usage.ru_maxrss;
  return run;
}

}  // namespace tools_test
