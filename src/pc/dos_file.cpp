#include "pc/dos_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace pc {

int dosErrorFromErrno(DosOperation operation, int host_errno) {
  switch (host_errno) {
    case ENOENT: return kDosFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP: return kDosPathNotFound;
    case EMFILE:
    case ENFILE: return kDosTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS: return kDosAccessDenied;
    case EBADF: return kDosInvalidHandle;
    default: break;
  }
  // Anything else is the device failing under the call: a read fault on a
  // read, a seek error on a seek, a general failure otherwise.
  switch (operation) {
    case DosOperation::read: return kCriticalErrorBase + kCriticalReadFault;
    case DosOperation::seek: return kCriticalErrorBase + kCriticalSeekError;
    default: return kCriticalErrorBase + kCriticalGeneralFailure;
  }
}

namespace {

// Stops `fd` waiting: reads give what has come, at once.
void stopWaiting(int fd) {
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

}  // namespace

DosFiles::DosFiles(std::filesystem::path current_directory)
    : current_directory_(std::move(current_directory)), descriptors_(kMaxHandles, -1), opened_(kMaxHandles) {}

DosFiles::~DosFiles() {
  for (int fd : descriptors_) {
    if (fd >= 0) ::close(fd);
  }
}

int* DosFiles::hostDescriptor(int handle) {
  const int slot = handle - kFirstHandle;
  if (slot < 0 || slot >= kMaxHandles || descriptors_[static_cast<std::size_t>(slot)] < 0) return nullptr;
  return &descriptors_[static_cast<std::size_t>(slot)];
}

DosResult DosFiles::open(std::string_view name) {
  // A DOS file name names a file of the current directory; a name that would
  // lead elsewhere on the host is not a file DOS could find there.
  if (name.empty() || name.find('/') != std::string_view::npos || name == "." || name == "..") {
    return {kDosPathNotFound, 0};
  }
  if (const int err = injected(DosOperation::open)) return {dosErrorFromErrno(DosOperation::open, err), 0};
  std::size_t slot = 0;
  while (slot < descriptors_.size() && descriptors_[slot] >= 0) ++slot;
  if (slot == descriptors_.size()) return {kDosTooManyOpenFiles, 0};

  const std::filesystem::path path = current_directory_ / std::string(name);
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | (cut_short_ ? O_NONBLOCK : 0));
  if (fd < 0 && errno == EINTR) {
    cutShort();
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  }
  if (fd < 0) return {dosErrorFromErrno(DosOperation::open, errno), 0};
  struct stat info {};
  if (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
    ::close(fd);
    return {kDosAccessDenied, 0};
  }
  descriptors_[slot] = fd;
  opened_[slot] = {std::string(name), static_cast<std::uint64_t>(info.st_size), true};
  return {0, static_cast<int>(slot) + kFirstHandle};
}

DosResult DosFiles::readByte(int handle, std::uint8_t* byte) {
  int* fd = hostDescriptor(handle);
  if (fd == nullptr) return {kDosInvalidHandle, 0};
  Opened& opened = opened_[static_cast<std::size_t>(handle - kFirstHandle)];
  if (opened.untouched) {
    opened.untouched = false;
    sequential_ = SequentialRead{opened.name, opened.size, 0, 0};
    sequential_handle_ = handle;
  }
  const bool sequential = sequential_ && sequential_handle_ == handle;
  if (const int err = injected(DosOperation::read)) {
    if (sequential) sequential_.reset();
    return {dosErrorFromErrno(DosOperation::read, err), 0};
  }
  const ssize_t n = ::read(*fd, byte, 1);
  if (sequential) {
    ++sequential_->calls;
    if (n > 0) sequential_->position += static_cast<std::uint64_t>(n);
    if (n <= 0) sequential_.reset();
  }
  if (n >= 0) return {0, static_cast<int>(n)};
  if (errno == EINTR) cutShort();
  // Nothing came in time, as at the end of the file.
  if (cut_short_ && (errno == EINTR || errno == EAGAIN)) return {0, 0};
  return {dosErrorFromErrno(DosOperation::read, errno), 0};
}

void DosFiles::cutShort() {
  cut_short_ = true;
  for (const int fd : descriptors_) {
    if (fd >= 0) stopWaiting(fd);
  }
}

void DosFiles::endSequentialRead(int handle) {
  opened_[static_cast<std::size_t>(handle - kFirstHandle)].untouched = false;
  if (sequential_handle_ == handle) sequential_.reset();
}

DosResult DosFiles::seek(int handle, std::uint32_t offset) {
  int* fd = hostDescriptor(handle);
  if (fd == nullptr) return {kDosInvalidHandle, 0};
  endSequentialRead(handle);
  if (const int err = injected(DosOperation::seek)) return {dosErrorFromErrno(DosOperation::seek, err), 0};
  if (::lseek(*fd, static_cast<off_t>(offset), SEEK_SET) < 0) return {dosErrorFromErrno(DosOperation::seek, errno), 0};
  return {0, 0};
}

DosResult DosFiles::close(int handle) {
  int* fd = hostDescriptor(handle);
  if (fd == nullptr) return {kDosInvalidHandle, 0};
  endSequentialRead(handle);
  if (const int err = injected(DosOperation::close)) return {dosErrorFromErrno(DosOperation::close, err), 0};
  const int result = ::close(*fd);
  *fd = -1;
  if (result != 0 && errno != EINTR) return {dosErrorFromErrno(DosOperation::close, errno), 0};
  return {0, 0};
}

}  // namespace pc
