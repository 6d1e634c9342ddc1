// Running one of the built tools as a child process from a test: its exit
// status, its output and its peak memory, with the limits a test sets.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tools_test {

struct ToolRun {
  int status = -1;          // the exit status, or 128 + the signal that ended it
  std::string output;       // standard output, unless sent to a file
  std::string errors;       // standard error
  long peak_memory_kb = 0;  // the child's largest resident set
};

struct RunOptions {
  std::filesystem::path directory{};                   // where it runs
  std::optional<std::filesystem::path> output_file{};  // standard output to this file (opened through links)
  bool discard_output = false;                         // read standard output and drop it
  bool closed_output = false;                          // standard output a pipe nobody reads
  std::size_t address_space_limit_bytes = 0;           // RLIMIT_AS in the child; 0: none
  std::vector<std::string> environment{};              // NAME=VALUE added to the test's own
  std::optional<unsigned> user{};                      // run as this user and group id (the tests run as root)
  std::function<void(pid_t)> while_running{};          // called with the child's id once it has started
};

ToolRun runTool(const std::string& program, const std::vector<std::string>& arguments, const RunOptions& options);

// Whether the tools were built with AddressSanitizer, whose shadow memory
// rules out an address-space limit and whose quarantine of freed memory
// makes peak memory meaningless.
constexpr bool kSanitized =
#if defined(__SANITIZE_ADDRESS__)
    true;
#else
    false;
#endif

}  // namespace tools_test
