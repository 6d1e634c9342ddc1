#include "tools/command_line.h"

#include <getopt.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "frontends/headless/message_text.h"

namespace tools {

void printVersion(std::string_view name) {
  std::printf("%.*s %s\n", static_cast<int>(name.size()), name.data(), ZUV_VERSION);
}

bool flushStandardOutput(std::string_view name) {
  if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return true;
  std::fprintf(stderr, "%.*s: standard output: %s\n", static_cast<int>(name.size()), name.data(), std::strerror(errno));
  return false;
}

int usageError(const ToolText& tool, std::string_view message) {
  std::fprintf(stderr, "%.*s: %.*s (see %.*s --help)\n", static_cast<int>(tool.name.size()), tool.name.data(),
               static_cast<int>(message.size()), message.data(), static_cast<int>(tool.name.size()), tool.name.data());
  return tool.usage_status;
}

std::optional<int> readCommonOptions(int argc, char** argv, const ToolText& tool, int& first_operand) {
  enum : int { kVersion = 256 };
  static const option kOptions[] = {
      {"help", no_argument, nullptr, 'h'},
      {"version", no_argument, nullptr, kVersion},
      {nullptr, 0, nullptr, 0},
  };
  opterr = 0;  // the tool's own message, not getopt's
  // "+": options only before the first operand; what follows it is the
  // tool's (a program's command line after --, a negative-looking value).
  for (int option; (option = getopt_long(argc, argv, "+h", kOptions, nullptr)) != -1;) {
    switch (option) {
      case 'h': std::fwrite(tool.help.data(), 1, tool.help.size(), stdout); return 0;
      case kVersion: printVersion(tool.name); return 0;
      default: {
        const std::string given = optopt != 0 ? std::string("-") + static_cast<char>(optopt) : argv[optind - 1];
        return usageError(tool, "unknown option " + frontends::quoted(given));
      }
    }
  }
  first_operand = optind;
  return std::nullopt;
}

}  // namespace tools
