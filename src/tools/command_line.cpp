#include "tools/command_line.h"

#include <getopt.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "output/message_text.h"

namespace tools {

void printVersion(std::string_view name) {
  // A string_view need not end in a null, so its length is passed as the precision.
  std::printf("%.*s %s\n", static_cast<int>(name.size()), name.data(), ZUV_VERSION);
}

bool flushStandardOutput(std::string_view name) {
  // ferror catches a write that failed earlier, when a final fflush with nothing left to write
  // could still succeed.
  if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return true;
  std::fprintf(stderr, "%.*s: standard output: %s\n", static_cast<int>(name.size()), name.data(), std::strerror(errno));
  return false;
}

int usageError(const ToolText& tool, std::string_view message) {
  std::fprintf(stderr, "%.*s: %.*s (see %.*s --help)\n", static_cast<int>(tool.name.size()), tool.name.data(),
               static_cast<int>(message.size()), message.data(), static_cast<int>(tool.name.size()), tool.name.data());
  return tool.usage_status;
}

std::optional<int> readCommonOptions(int argc, char** argv, const ToolText& tool, int& first_operand,
                                     std::span<const ValueOption> value_options) {
  enum : int { kVersion = 256, kFirstValueOption = 512 };
  std::vector<option> options = {
      {"help", no_argument, nullptr, 'h'},
      {"version", no_argument, nullptr, kVersion},
  };
  for (std::size_t i = 0; i < value_options.size(); ++i) {
    options.push_back({value_options[i].name, value_options[i].takesValue ? required_argument : no_argument, nullptr,
                       kFirstValueOption + static_cast<int>(i)});
  }
  options.push_back({nullptr, 0, nullptr, 0});
  opterr = 0;  // the tool's own message, not getopt's
  // "+": options only before the first operand; what follows it is the
  // tool's (a program's command line after --, a negative-looking value).
  // ":": a missing value is told apart from an unknown option.
  for (int option; (option = getopt_long(argc, argv, "+:h", options.data(), nullptr)) != -1;) {
    if (option == 'h') {
      std::fwrite(tool.help.data(), 1, tool.help.size(), stdout);
      return 0;
    }
    if (option == kVersion) {
      printVersion(tool.name);
      return 0;
    }
    if (option >= kFirstValueOption) {
      const ValueOption& value_option = value_options[static_cast<std::size_t>(option - kFirstValueOption)];
      try {
        value_option.take(optarg);
      } catch (const std::runtime_error& error) {
        return usageError(tool, error.what());
      }
      continue;
    }
    if (option == ':') return usageError(tool, "option " + output::quoted(argv[optind - 1]) + " needs a value");
    const std::string given =
        optopt != 0 && optopt < kVersion ? std::string("-") + static_cast<char>(optopt) : argv[optind - 1];
    return usageError(tool, "unknown option " + output::quoted(given));
  }
  first_operand = optind;
  return std::nullopt;
}

}  // namespace tools
