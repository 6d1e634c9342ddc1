// Writing all of a buffer to a file descriptor: the one loop every writer
// of this project uses, from a file's contents to a terminal's frame and the
// bytes that give a terminal back from a signal handler.
#pragma once

#include <unistd.h>

#include <cerrno>
#include <cstddef>

namespace output {

struct WriteResult {
  int error;            // 0 when every byte was written, else the failure's errno
  std::size_t written;  // how many bytes were written before it
};

// Writes `size` bytes from `bytes` to `fd`, going on after a signal cuts a
// write short (EINTR) and stopping at the first failure. A descriptor that
// does not block reports EAGAIN when it takes no more for now. Calls only
// write(2), so a signal handler may use it; errno is left as the failure
// set it.
inline WriteResult writeAll(int fd, const void* bytes, std::size_t size) {
  const char* const start = static_cast<const char*>(bytes);
  std::size_t written = 0;
  while (written < size) {
    const ssize_t count = ::write(fd, start + written, size - written);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) return {errno, written};
    // A write that takes nothing of a non-empty buffer: nothing more will go.
    if (count == 0) return {EIO, written};
    written += static_cast<std::size_t>(count);
  }
  return {0, written};
}

}  // namespace output
