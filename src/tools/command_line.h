// The options every tool has, read the same way in each (glibc getopt_long):
//
//   --help, -h   usage to standard output, exit status 0
//   --version    the tool's name and the project's version, exit status 0
//
// An unknown option is one line on standard error that points to --help,
// with the tool's usage status.
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tools {

struct ToolText {
  std::string_view name;  // "zuv-music"
  std::string_view help;  // the usage text --help prints, ending in a newline
  int usage_status;       // the exit status for a wrong command line
};

// An option of one tool's own that takes a value, as `--NAME VALUE` or
// `--NAME=VALUE`: `take` uses the value, or throws a std::runtime_error
// saying what the option takes (a usage error). One that takes none (a
// switch, `--NAME`) is given null.
struct ValueOption {
  const char* name;
  std::function<void(const char* value)> take;
  bool takesValue = true;
};

// Reads the options before the first operand: the common ones and the
// tool's own `value_options`. Returns the exit status when the tool is done
// (help, version, an unknown option or a wrong value), else std::nullopt
// with `first_operand` the index in argv of the first operand.
std::optional<int> readCommonOptions(int argc, char** argv, const ToolText& tool, int& first_operand,
                                     std::span<const ValueOption> value_options = {});

// "zuv-music 1.0": the tool's name and the project's version.
void printVersion(std::string_view name);

// Flushes standard output; where that or an earlier write to it failed,
// says so ("NAME: standard output: reason") and returns false, so that a
// report to a full disk is never taken for one written.
bool flushStandardOutput(std::string_view name);

// A wrong command line: "NAME: MESSAGE (see NAME --help)" on standard error;
// returns the usage status.
int usageError(const ToolText& tool, std::string_view message);

}  // namespace tools
