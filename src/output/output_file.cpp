#include "output/output_file.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <mutex>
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

// The ending signals removeTemporaryFilesOnEndingSignals() handles: held
// off while the list of temporaries changes, so that a handler never walks
// a list half changed.
constexpr std::array<int, 3> kEndingSignals = {SIGINT, SIGTERM, SIGHUP};

class EndingSignalsHeld {
 public:
  EndingSignalsHeld() {
    sigset_t held;
    sigemptyset(&held);
    for (const int signal_number : kEndingSignals) sigaddset(&held, signal_number);
    pthread_sigmask(SIG_BLOCK, &held, &before_);
  }
  ~EndingSignalsHeld() { pthread_sigmask(SIG_SETMASK, &before_, nullptr); }
  EndingSignalsHeld(const EndingSignalsHeld&) = delete;
  EndingSignalsHeld& operator=(const EndingSignalsHeld&) = delete;

 private:
  sigset_t before_{};
};

mode_t permissionsForNewFile() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

}  // namespace

// One uncommitted temporary in the list an ending signal removes: a node of
// a doubly linked list whose name stays put while it is listed.
struct TemporaryName {
  std::string name;
  TemporaryName* previous = nullptr;
  TemporaryName* next = nullptr;
};

namespace {

TemporaryName* g_temporaries = nullptr;  // the list's first node
constexpr std::size_t kMostRemovers = 4;
std::array<void (*)() noexcept, kMostRemovers> g_removers{};

// Outputs are written on more than one thread (zuv keeps its reading from
// a thread of its own): the list is changed by one at a time.
std::mutex g_temporaries_changing;

// Both with the ending signals held.
void list(TemporaryName& node) {
  const std::lock_guard changing(g_temporaries_changing);
  node.next = g_temporaries;
  if (g_temporaries != nullptr) g_temporaries->previous = &node;
  g_temporaries = &node;
}
void unlist(TemporaryName& node) {
  const std::lock_guard changing(g_temporaries_changing);
  if (node.previous != nullptr) node.previous->next = node.next;
  if (node.next != nullptr) node.next->previous = node.previous;
  if (g_temporaries == &node) g_temporaries = node.next;
}

extern "C" void endBySignal(int signal_number) {
  removeTemporaryFiles();
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(signal_number, &action, nullptr);
  // Held while this handler runs: delivered, with its default, on return.
  raise(signal_number);
}

}  // namespace

void removeTemporaryFiles() noexcept {
  for (const TemporaryName* node = g_temporaries; node != nullptr; node = node->next) ::unlink(node->name.c_str());
  for (auto* remover : g_removers) {
    if (remover != nullptr) remover();
  }
}

void addTemporaryFileRemover(void (*remover)() noexcept) {
  const EndingSignalsHeld held;
  for (auto*& slot : g_removers) {
    if (slot == remover) return;
    if (slot == nullptr) {
      slot = remover;
      return;
    }
  }
}

void removeTemporaryFilesOnEndingSignals() {
  struct sigaction action {};
  action.sa_handler = endBySignal;
  sigemptyset(&action.sa_mask);
  for (const int signal_number : kEndingSignals) sigaddset(&action.sa_mask, signal_number);
  for (const int signal_number : kEndingSignals) sigaction(signal_number, &action, nullptr);
}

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

  // Made and listed with the ending signals held, so that no signal comes
  // between the file's making and its listing.
  auto listed = std::make_unique<TemporaryName>();
  listed->name = folderOf(resolved) + "/." + nameOf(resolved) + ".XXXXXX";
  int made_error = 0;
  {
    const EndingSignalsHeld held;
    fd_ = ::mkostemp(listed->name.data(), O_CLOEXEC);
    made_error = errno;
    if (fd_ >= 0) list(*listed);
  }
  if (fd_ < 0 && (made_error == EACCES || made_error == EROFS)) {
    // The file itself may be writable; what is refused is the new file
    // beside it that would replace it.
    throw OutputError(escaped(path_) + ": cannot make a file in its folder (" + std::strerror(made_error) +
                      "): an output is written beside its path and renamed over it");
  }
  if (fd_ < 0) fail(made_error);
  owns_fd_ = true;
  listed_ = std::move(listed);
  target_ = resolved;
  const mode_t mode = exists ? (status.st_mode & 07777) : permissionsForNewFile();
  if (::fchmod(fd_, mode) != 0) {
    const int error = errno;
    close();
    ::unlink(listed_->name.c_str());
    unlistTemporary();
    fail(error);
  }
}

OutputFile::OutputFile(OutputFile&& other) noexcept
    : path_(std::move(other.path_)),
      target_(std::move(other.target_)),
      listed_(std::move(other.listed_)),
      fd_(std::exchange(other.fd_, -1)),
      owns_fd_(std::exchange(other.owns_fd_, false)),
      committed_(std::exchange(other.committed_, true)),
      buffer_(std::move(other.buffer_)) {}

OutputFile& OutputFile::operator=(OutputFile&& other) noexcept {
  // What this held goes with `taken`: removed unless it was committed.
  OutputFile taken(std::move(other));
  std::swap(path_, taken.path_);
  std::swap(target_, taken.target_);
  std::swap(listed_, taken.listed_);
  std::swap(fd_, taken.fd_);
  std::swap(owns_fd_, taken.owns_fd_);
  std::swap(committed_, taken.committed_);
  std::swap(buffer_, taken.buffer_);
  return *this;
}

OutputFile::~OutputFile() {
  close();
  if (!committed_ && listed_) ::unlink(listed_->name.c_str());
  unlistTemporary();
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

void OutputFile::flush() { flushBuffer(); }

bool OutputFile::seekable() const { return listed_ != nullptr; }

void OutputFile::seek(std::uint64_t offset) {
  if (!seekable()) fail(ESPIPE);
  flushBuffer();
  if (::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0) fail(errno);
}

void OutputFile::publish() {
  flushBuffer();
  if (!listed_) return;
  if (::rename(listed_->name.c_str(), target_.c_str()) != 0) fail(errno);
  // A signal between the rename and here removes a name no longer there.
  unlistTemporary();
}

void OutputFile::commit() {
  flushBuffer();
  if (listed_ && ::fsync(fd_) != 0) fail(errno);
  publish();
  committed_ = true;
  if (owns_fd_ && ::close(std::exchange(fd_, -1)) != 0) fail(errno);
}

void OutputFile::unlistTemporary() noexcept {
  if (!listed_) return;
  {
    const EndingSignalsHeld held;
    unlist(*listed_);
  }
  listed_.reset();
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

void refuseOutputOntoInputs(const std::string& path, std::span<const std::string> inputs) {
  struct stat output_file {};
  if (path == "-" || ::stat(path.c_str(), &output_file) != 0) return;
  for (const std::string& input : inputs) {
    struct stat input_file {};
    if (::stat(input.c_str(), &input_file) == 0 && input_file.st_dev == output_file.st_dev &&
        input_file.st_ino == output_file.st_ino) {
      throw OutputError(escaped(path) + ": the same file as " + quoted(input) + ", which this run reads");
    }
  }
}

void writeOutputFile(const std::string& path, std::string_view bytes) {
  OutputFile file(path);
  file.write(bytes);
  file.commit();
}

}  // namespace output
