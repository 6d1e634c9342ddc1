#include "output/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <utility>

#include "output/message_text.h"
#include "output/write_all.h"

namespace output {

namespace {

constexpr std::size_t kBufferBytes = 64 * 1024;
constexpr int kMostLinksFollowed = 40;  // as the kernel's own limit (ELOOP)

std::string folderOf(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string nameOf(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

mode_t permissionsForNewFile() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

}  // namespace

OutputFile::OutputFile(const std::string& path) : path_(path) {
  if (path == "-") {
    std::fflush(stdout);  // what the program already printed goes first
    fd_ = STDOUT_FILENO;
    return;
  }
  if (path.empty()) fail(ENOENT);

  // Follow symbolic links to the file they finally name, which may not exist
  // yet: the link is left alone, the file it names is replaced.
  std::string resolved = path;
  struct stat status {};
  bool exists = false;
  for (int links = 0;; ++links) {
    if (::lstat(resolved.c_str(), &status) != 0) {
      if (errno != ENOENT) fail(errno);
      break;
    }
    if (!S_ISLNK(status.st_mode)) {
      exists = true;
      break;
    }
    if (links == kMostLinksFollowed) fail(ELOOP);
    std::array<char, PATH_MAX> link{};
    const ssize_t length = ::readlink(resolved.c_str(), link.data(), link.size() - 1);
    if (length < 0) fail(errno);
    const std::string points_to(link.data(), static_cast<std::size_t>(length));
    resolved = points_to.starts_with('/') ? points_to : folderOf(resolved) + "/" + points_to;
  }

  if (exists && S_ISDIR(status.st_mode)) fail(EISDIR);
  if (exists && !S_ISREG(status.st_mode)) {
    fd_ = ::open(resolved.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    if (fd_ < 0) fail(errno);
    owns_fd_ = true;
    return;
  }

  // A file its owner made read-only is not replaced behind their back.
  if (exists && ::access(resolved.c_str(), W_OK) != 0) fail(errno);

  std::string pattern = folderOf(resolved) + "/." + nameOf(resolved) + ".XXXXXX";
  fd_ = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (fd_ < 0) fail(errno);
  owns_fd_ = true;
  temporary_ = pattern;
  target_ = resolved;
  const mode_t mode = exists ? (status.st_mode & 07777) : permissionsForNewFile();
  if (::fchmod(fd_, mode) != 0) {
    const int error = errno;
    close();
    ::unlink(temporary_.c_str());
    fail(error);
  }
}

OutputFile::OutputFile(OutputFile&& other) noexcept
    : path_(std::move(other.path_)),
      target_(std::move(other.target_)),
      temporary_(std::move(other.temporary_)),
      fd_(std::exchange(other.fd_, -1)),
      owns_fd_(std::exchange(other.owns_fd_, false)),
      committed_(std::exchange(other.committed_, true)),
      buffer_(std::move(other.buffer_)) {
  other.temporary_.clear();
}

OutputFile& OutputFile::operator=(OutputFile&& other) noexcept {
  // What this held goes with `taken`: removed unless it was committed.
  OutputFile taken(std::move(other));
  std::swap(path_, taken.path_);
  std::swap(target_, taken.target_);
  std::swap(temporary_, taken.temporary_);
  std::swap(fd_, taken.fd_);
  std::swap(owns_fd_, taken.owns_fd_);
  std::swap(committed_, taken.committed_);
  std::swap(buffer_, taken.buffer_);
  return *this;
}

OutputFile::~OutputFile() {
  close();
  if (!committed_ && !temporary_.empty()) ::unlink(temporary_.c_str());
}

void OutputFile::write(std::span<const std::uint8_t> bytes) {
  if (buffer_.size() + bytes.size() > kBufferBytes) flushBuffer();
  if (bytes.size() >= kBufferBytes) {
    if (const int error = writeAll(fd_, bytes.data(), bytes.size()).error) fail(error);
    return;
  }
  buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
}

void OutputFile::write(std::string_view bytes) {
  write(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

bool OutputFile::seekable() const { return !temporary_.empty(); }

void OutputFile::seek(std::uint64_t offset) {
  if (!seekable()) fail(ESPIPE);
  flushBuffer();
  if (::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0) fail(errno);
}

void OutputFile::commit() {
  flushBuffer();
  if (temporary_.empty()) {
    if (owns_fd_ && ::close(std::exchange(fd_, -1)) != 0) fail(errno);
    committed_ = true;
    return;
  }
  if (::fsync(fd_) != 0) fail(errno);
  if (::close(std::exchange(fd_, -1)) != 0) fail(errno);
  if (::rename(temporary_.c_str(), target_.c_str()) != 0) fail(errno);
  committed_ = true;
}

const std::string& OutputFile::path() const { return path_; }

void OutputFile::flushBuffer() {
  if (buffer_.empty()) return;
  const int error = writeAll(fd_, buffer_.data(), buffer_.size()).error;
  buffer_.clear();
  if (error != 0) fail(error);
}

void OutputFile::close() noexcept {
  if (owns_fd_ && fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

void OutputFile::fail(int error_number) const {
  throw OutputError((path_ == "-" ? std::string("standard output") : escaped(path_)) + ": " +
                    std::strerror(error_number));
}

void writeOutputFile(const std::string& path, std::string_view bytes) {
  OutputFile file(path);
  file.write(bytes);
  file.commit();
}

}  // namespace output
