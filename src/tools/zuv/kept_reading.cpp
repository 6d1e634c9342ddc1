#include "tools/zuv/kept_reading.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <system_error>
#include <utility>

#include "output/output_file.h"
#include "tools/input_file.h"
#include "tools/place_text.h"

namespace tools::zuv {

namespace {

std::filesystem::path keptFile(const std::filesystem::path& folder, std::string_view fingerprint) {
  return folder / ("reading-" + std::string(fingerprint) + ".place");
}

// A kept place is a line; far more than 20,000 keys of nine characters.
constexpr std::size_t kMostKeptBytes = 1024 * 1024;

// The writes of a reading as it grows are this far apart at least: the
// disk is not made to sync for every key, and a kill loses at most this.
constexpr std::chrono::seconds kWritesApart{1};

// A rename is made to last by syncing the folder that holds the name. A
// file system that cannot sync a folder says EINVAL: there the rename is
// as lasting as it gets.
void syncFolder(const std::filesystem::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  int error = fd < 0 ? errno : 0;
  if (fd >= 0 && ::fsync(fd) != 0 && errno != EINVAL) error = errno;
  if (fd >= 0) ::close(fd);
  if (error != 0) throw output::OutputError(folder.string() + ": " + std::strerror(error));
}

// Keeps the reading whose text (places::readingAsText) is `reading`; none
// takes the kept one away.
void keepText(const std::filesystem::path& folder, std::string_view fingerprint, std::string_view reading) {
  if (reading.empty()) return keepStateFile(folder, keptFile(folder, fingerprint), {});
  keepStateFile(folder, keptFile(folder, fingerprint), {exactPlaceText(fingerprint, {}), reading, "\n"});
}

}  // namespace

void keepStateFile(const std::filesystem::path& folder, const std::filesystem::path& file,
                   std::initializer_list<std::string_view> text) {
  std::error_code error;
  if (text.size() == 0) {
    std::filesystem::remove(file, error);
    return;
  }
  std::filesystem::create_directories(folder, error);
  if (error) throw output::OutputError(folder.string() + ": " + error.message());
  output::OutputFile kept(file.string());
  for (const std::string_view part : text) kept.write(part);
  kept.commit();
  syncFolder(folder);
}

std::filesystem::path keptReadingFolder(const EnvironmentLookup& lookup) {
  const char* state = lookup("XDG_STATE_HOME");
  if (state && state[0] == '/') return std::filesystem::path(state) / "zuv";
  const char* home = lookup("HOME");
  if (home && home[0] == '/') return std::filesystem::path(home) / ".local/state/zuv";
  return {};
}

std::optional<std::string> keptPlace(const std::filesystem::path& folder, std::string_view fingerprint) {
  if (folder.empty()) return std::nullopt;
  std::string text;
  try {
    const std::vector<std::uint8_t> bytes =
        readInputFile(keptFile(folder, fingerprint).string(), kMostKeptBytes, "a kept place is at most 1 MB");
    text.assign(bytes.begin(), bytes.end());
  } catch (const InputError&) {
    return std::nullopt;
  }
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  if (text.empty()) return std::nullopt;
  try {
    Place place = placeFromText(text);
    if (place.section != 0) return text;
    const std::size_t events = place.reading.size();
    const std::size_t last_keys = events == 0 ? 0 : place.reading.back().keys.size();
    const std::vector<frontends::headless::KeyEvent> carried = readingToCarryOn(std::move(place.reading));
    if (carried.empty()) return std::nullopt;
    if (carried.size() == events && carried.back().keys.size() == last_keys) return text;
    return exactPlaceText(place.fingerprint, carried);
  } catch (const PlaceError&) {
    return text;
  }
}

void keepReading(const std::filesystem::path& folder, std::string_view fingerprint,
                 const std::vector<frontends::headless::KeyEvent>& reading) {
  keepText(folder, fingerprint, frontends::places::readingAsText(reading));
}

KeptReadingWriter::KeptReadingWriter(std::filesystem::path folder, std::string fingerprint)
    : folder_(std::move(folder)), fingerprint_(std::move(fingerprint)) {
  if (folder_.empty() || fingerprint_.empty()) return;
  // No signal is delivered to the writer: an ending signal reaches the
  // viewer's thread, which ends the reading and then this writer.
  sigset_t all, before;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &before);
  writer_ = std::thread([this] { writeWhileReading(); });
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

KeptReadingWriter::~KeptReadingWriter() { stop(); }

void KeptReadingWriter::grow(const std::vector<frontends::headless::KeyEvent>& reading) {
  if (!writer_.joinable()) return;
  const std::size_t had = text_.text().size();
  text_.grow(reading);
  hand(had, false);
}

void KeptReadingWriter::startAgain(const std::vector<frontends::headless::KeyEvent>& reading) {
  if (!writer_.joinable()) return;
  text_ = {};
  text_.grow(reading);
  hand(0, true);
}

void KeptReadingWriter::finish(const std::vector<frontends::headless::KeyEvent>& reading) {
  stop();
  if (!folder_.empty() && !fingerprint_.empty()) keepReading(folder_, fingerprint_, reading);
}

void KeptReadingWriter::hand(std::size_t from, bool afresh) {
  {
    const std::lock_guard held(handing_);
    if (afresh) pending_.clear();
    afresh_ = afresh_ || afresh;
    pending_.append(text_.text(), from);
  }
  handed_.notify_one();
}

void KeptReadingWriter::writeWhileReading() {
  std::string reading;  // the text as the writer last took it
  std::optional<std::chrono::steady_clock::time_point> written_at;
  std::unique_lock held(handing_);
  for (;;) {
    handed_.wait(held, [this] { return stopping_ || afresh_ || !pending_.empty(); });
    // What comes within a second of the last write waits for the second to
    // pass, and goes with whatever came meanwhile.
    if (written_at) handed_.wait_until(held, *written_at + kWritesApart, [this] { return stopping_; });
    // The reading's end writes it whole.
    if (stopping_) return;
    if (afresh_) reading.clear();
    reading += pending_;
    pending_.clear();
    afresh_ = false;
    held.unlock();
    try {
      keepText(folder_, fingerprint_, reading);
    } catch (const output::OutputError&) {
      // The write at the reading's end tries again, and says what is wrong.
      return;
    }
    written_at = std::chrono::steady_clock::now();
    held.lock();
  }
}

void KeptReadingWriter::stop() noexcept {
  if (!writer_.joinable()) return;
  {
    const std::lock_guard held(handing_);
    stopping_ = true;
  }
  handed_.notify_one();
  writer_.join();
}

}  // namespace tools::zuv
