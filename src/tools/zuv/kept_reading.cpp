#include "tools/zuv/kept_reading.h"

#include <system_error>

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

}  // namespace

std::filesystem::path keptReadingFolder(const EnvironmentLookup& lookup) {
  const char* state = lookup("XDG_STATE_HOME");
  if (state && state[0] == '/') return std::filesystem::path(state) / "zuv";
  const char* home = lookup("HOME");
  if (home && home[0] == '/') return std::filesystem::path(home) / ".local/state/zuv";
  return {};
}

std::optional<std::string> keptPlace(const std::filesystem::path& folder, std::string_view fingerprint) {
  if (folder.empty()) return std::nullopt;
  try {
    const std::vector<std::uint8_t> bytes =
        readInputFile(keptFile(folder, fingerprint).string(), kMostKeptBytes, "a kept place is at most 1 MB");
    std::string text;
    text.assign(bytes.begin(), bytes.end());
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    if (text.empty()) return std::nullopt;
    return text;
  } catch (const InputError&) {
    return std::nullopt;
  }
}

void keepReading(const std::filesystem::path& folder, std::string_view fingerprint,
                 const std::vector<frontends::headless::KeyEvent>& reading) {
  const std::filesystem::path file = keptFile(folder, fingerprint);
  std::error_code error;
  if (reading.empty()) {
    std::filesystem::remove(file, error);
    return;
  }
  std::filesystem::create_directories(folder, error);
  if (error) throw output::OutputError(folder.string() + ": " + error.message());
  output::writeOutputFile(file.string(), exactPlaceText(fingerprint, reading) + "\n");
}

}  // namespace tools::zuv
