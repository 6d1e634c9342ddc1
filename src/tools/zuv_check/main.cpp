// zuv-check [FILE]: the editor's check of an article file, by default
// zuv-05.txt in the current directory, against the layout. Prints
// each problem with its line number, the map of what each section shows and
// a verdict. Exit status: 0 fit to publish, 1 not fit, 2 the file cannot be
// read (or a bad command line). The file is only ever opened for reading.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "article/article.h"
#include "tools/zuv_check/article_check.h"

namespace {

constexpr int kStatusFit = 0;
constexpr int kStatusNotFit = 1;
constexpr int kStatusUnreadable = 2;

// The whole file, or a message saying why it cannot be read.
std::optional<std::vector<std::uint8_t>> readWholeFile(const std::string& path, std::string& error) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = std::strerror(errno);
    return std::nullopt;
  }
  std::vector<std::uint8_t> bytes;
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    error = std::strerror(errno);
  } else if (S_ISDIR(info.st_mode)) {
    error = "it is a directory";
  } else {
    std::uint8_t buffer[65536];
    for (;;) {
      const ssize_t got = ::read(fd, buffer, sizeof buffer);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) {
        error = std::strerror(errno);
        break;
      }
      if (got == 0) break;
      bytes.insert(bytes.end(), buffer, buffer + got);
    }
  }
  ::close(fd);
  if (!error.empty()) return std::nullopt;
  return bytes;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() > 1 || (args.size() == 1 && (args[0] == "-h" || args[0] == "--help"))) {
    (args.size() > 1 ? std::cerr : std::cout)
        << "usage: zuv-check [FILE]   (default: " << article::kArticleFileName << " in the current directory)\n"
        << "Checks an article file against the issue's layout. Exit status: 0 fit to publish,\n"
        << "1 not fit, 2 the file cannot be read.\n";
    return args.size() > 1 ? kStatusUnreadable : kStatusFit;
  }
  const std::string path = args.empty() ? std::string(article::kArticleFileName) : args[0];

  std::string error;
  const auto bytes = readWholeFile(path, error);
  if (!bytes) {
    std::cerr << "zuv-check: cannot read " << path << ": " << error << "\n";
    return kStatusUnreadable;
  }
  const tools::ArticleReport report = tools::checkArticle(*bytes, path);
  std::cout << tools::formatReport(report, path);
  return report.fitToPublish() ? kStatusFit : kStatusNotFit;
}
