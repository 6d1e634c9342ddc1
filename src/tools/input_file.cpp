#include "tools/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "output/message_text.h"

namespace tools {

namespace {

// Closes the file at the end of its scope.
struct FileDescriptor {
  int fd;
  ~FileDescriptor() { ::close(fd); }
};

}  // namespace

std::string withThousands(std::uint64_t value) {
  std::string digits = std::to_string(value);
  for (std::size_t i = digits.size(); i > 3; i -= 3) digits.insert(i - 3, ",");
  return digits;
}

std::vector<std::uint8_t> readInputFile(const std::string& path, std::size_t most_bytes, std::string_view what_fits) {
  const std::string name = output::escaped(path);
  auto fail = [&name](const std::string& reason) { return InputError(name + ": " + reason); };
  // Opened without waiting: a FIFO with no writer yet would hold open() up.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) throw fail(std::strerror(errno));
  const FileDescriptor file{fd};
  struct stat status {};
  if (::fstat(fd, &status) != 0) throw fail(std::strerror(errno));
  if (S_ISDIR(status.st_mode)) throw fail(std::strerror(EISDIR));
  const std::string too_large = "too large: " + std::string(what_fits);
  if (S_ISREG(status.st_mode) && static_cast<std::uint64_t>(status.st_size) > most_bytes) {
    throw fail(too_large + " (it has " + withThousands(static_cast<std::uint64_t>(status.st_size)) + ")");
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);

  std::vector<std::uint8_t> bytes(S_ISREG(status.st_mode) ? static_cast<std::size_t>(status.st_size) : 0);
  std::size_t filled = 0;
  for (;;) {
    // Room for one byte more than may be read, to see that there is more.
    if (bytes.size() < filled + 1) bytes.resize(std::min(std::max<std::size_t>(filled * 2, 4096), most_bytes + 1));
    if (filled == most_bytes + 1) throw fail(too_large);
    const ssize_t got = ::read(fd, bytes.data() + filled, bytes.size() - filled);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) throw fail(std::strerror(errno));
    if (got == 0) break;
    filled += static_cast<std::size_t>(got);
  }
  bytes.resize(filled);
  return bytes;
}

}  // namespace tools
