#include "tools/place_text.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <optional>
#include <utility>

#include "article/layout.h"
#include "frontends/places/place_front_end.h"
#include "frontends/places/reading_runs.h"
#include "output/message_text.h"
#include "pc/pc_keys.h"

namespace tools {

namespace {

using frontends::headless::KeyEvent;

// When the short form's keys are pressed. The program reads its first key
// when its main loop starts, after the intro (about 5.4 s in on the 486's
// speed, sooner at host speed); a key pressed earlier waits in the keyboard
// buffer, so the first goes in then. Each later key waits for the one before
// to have acted, with room to spare: a section's slide and text fade take
// about 1.1 s, a page about 50 ms (the page's lines read from the file a
// byte at a time), a line a few ms.
constexpr pc::EmulatedTime kFirstKeyAt{6 * pc::kNsPerSecond};
constexpr std::int64_t kAfterSectionNs = 1'500 * pc::kNsPerMs;
constexpr std::int64_t kAfterPageNs = 150 * pc::kNsPerMs;
constexpr std::int64_t kAfterLineNs = 30 * pc::kNsPerMs;

// Far more than an article the program can show (every shown line starts in
// its first 64 KB), so that no file makes the fingerprint read without end.
constexpr std::size_t kMostFingerprintedBytes = 16 * 1024 * 1024;

std::optional<int> number(std::string_view text) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

bool isFingerprint(std::string_view text) {
  if (text.size() != 8) return false;
  for (const char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

// 32-bit FNV-1a, carried on over `bytes`.
constexpr std::uint32_t kFnvStart = 2166136261u;
std::uint32_t fnvOver(std::uint32_t hash, std::span<const std::uint8_t> bytes) {
  for (const std::uint8_t byte : bytes) hash = (hash ^ byte) * 16777619u;
  return hash;
}

std::string fingerprintText(std::uint32_t hash) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text(8, '0');
  for (int i = 7; i >= 0; --i, hash >>= 4) text[static_cast<std::size_t>(i)] = kHex[hash & 0xF];
  return text;
}

}  // namespace

Place placeFromText(std::string_view text) {
  Place place;
  std::optional<int> section, line;
  std::optional<std::string_view> reading;
  const auto broken = [](const std::string& why) { return PlaceError("the place is broken: " + why); };
  if (text.starts_with('#')) text.remove_prefix(1);
  if (text.empty()) throw broken("it is empty");
  std::vector<std::pair<std::string_view, std::string_view>> parts;
  while (!text.empty()) {
    const std::size_t end = std::min(text.find('&'), text.size());
    const std::string_view part = text.substr(0, end);
    text.remove_prefix(std::min(end + 1, text.size()));
    const std::size_t equals = part.find('=');
    if (equals == std::string_view::npos) throw broken(output::quoted(part) + " is not NAME=VALUE");
    parts.emplace_back(part.substr(0, equals), part.substr(equals + 1));
  }
  // The format first: a later one may mean anything by its parts, so it is
  // refused before they are looked at.
  for (const auto& [name, value] : parts) {
    if (name != "v") continue;
    const std::optional<int> format = number(value);
    if (!format || *format < 1) throw broken("v=" + output::escaped(value) + " is no format");
    place.format = *format;
  }
  if (place.format > kPlaceFormat) {
    throw PlaceError("the place is of a later format (v=" + std::to_string(place.format) +
                     ") than this zuv reads (v=" + std::to_string(kPlaceFormat) + ")");
  }
  for (const auto& [name, value] : parts) {
    if (name == "v") continue;
    if (name == "a") {
      if (!isFingerprint(value)) throw broken("a=" + output::escaped(value) + " is not 8 hex digits");
      place.fingerprint = value;
    } else if (name == "s") {
      section = number(value);
      if (!section || *section < 1 || *section > article::kSectionCount) {
        throw broken("s=" + output::escaped(value) + " is no section (1 to " + std::to_string(article::kSectionCount) +
                     ")");
      }
    } else if (name == "l") {
      line = number(value);
      if (!line || *line < 1) throw broken("l=" + output::escaped(value) + " is no line (1 or more)");
    } else if (name == "r") {
      reading = value;
    } else {
      throw broken(output::quoted(name) + " is not a part of a place (v, a, s, l or r)");
    }
  }
  if (reading) {
    if (section || line) throw broken("it gives both a reading (r) and a section and line (s, l)");
    try {
      place.reading = frontends::places::readingFromText(*reading);
    } catch (const frontends::places::ReadingTextError& error) {
      throw broken(error.what());
    }
    return place;
  }
  if (!section) throw broken("it gives no section (s) and no reading (r)");
  place.section = *section;
  place.line = line.value_or(1);
  return place;
}

void checkPlaceArticle(const Place& place, std::string_view fingerprint) {
  if (!place.fingerprint.empty() && place.fingerprint != fingerprint) {
    throw PlaceError("the place was made on another article (a=" + place.fingerprint +
                     "; zuv-05.txt here is a=" + std::string(fingerprint) + ")");
  }
}

std::string shortPlaceText(std::string_view fingerprint, int section, int line) {
  return "v=" + std::to_string(kPlaceFormat) + "&a=" + std::string(fingerprint) + "&s=" + std::to_string(section) +
         "&l=" + std::to_string(line);
}

std::string exactPlaceText(std::string_view fingerprint, const std::vector<KeyEvent>& reading) {
  return "v=" + std::to_string(kPlaceFormat) + "&a=" + std::string(fingerprint) +
         "&r=" + frontends::places::readingAsText(reading);
}

PlaceKeys keysToPlace(const Place& place) {
  if (place.section == 0) {
    return {place.reading, place.reading.empty() ? pc::EmulatedTime{} : place.reading.back().time};
  }
  return keysFrom(kFirstKeyAt, {}, place.section, place.line);
}

pc::EmulatedTime keyReadAfter(pc::EmulatedTime now) {
  return pc::EmulatedTime{std::max(now.ns + kAfterSectionNs, kFirstKeyAt.ns)};
}

PlaceKeys keysFrom(pc::EmulatedTime first_at, const ViewerPlace& from, int section, int line) {
  PlaceKeys out;
  pc::EmulatedTime at = first_at;
  const auto press = [&out, &at](pc::Keystroke key, std::int64_t then_ns) {
    out.keys.push_back({at, {{key}}});
    out.reached = at;
    at = pc::EmulatedTime{at.ns + then_ns};
  };
  for (int shown = from.section; shown < section; ++shown) press(pc::kKeyRight, kAfterSectionNs);
  for (int shown = from.section; shown > section; --shown) press(pc::kKeyLeft, kAfterSectionNs);
  const article::Section shown = article::kSectionTable.section(section);
  const int page = article::pageStep(shown);
  const int top = shown.startLine + std::min(line - 1, article::highestTopLine(shown) - shown.startLine);
  int lines = top - from.tops[static_cast<std::size_t>(section)];
  for (; lines >= page; lines -= page) press(pc::kKeyPageDown, kAfterPageNs);
  for (; lines <= -page; lines += page) press(pc::kKeyPageUp, kAfterPageNs);
  for (; lines > 0; --lines) press(pc::kKeyDown, kAfterLineNs);
  for (; lines < 0; ++lines) press(pc::kKeyUp, kAfterLineNs);
  if (out.keys.empty()) out.reached = first_at;
  return out;
}

frontends::places::PlaceOptions goingTo(const frontends::places::PlaceOptions& at_place, const ViewerPlace& from,
                                        int section, int line) {
  frontends::places::PlaceOptions options;
  options.replay = readingToCarryOn(at_place.replay);
  const PlaceKeys keys = keysFrom(keyReadAfter(at_place.replay_until), from, section, line);
  options.replay.insert(options.replay.end(), keys.keys.begin(), keys.keys.end());
  options.replay_until = keys.reached;
  return options;
}

std::string articleFingerprint(std::span<const std::uint8_t> article) {
  return fingerprintText(fnvOver(kFnvStart, article));
}

std::string articleFileFingerprint(const std::string& path) {
  // Hashed a piece at a time, never held whole: the page's program has a
  // fixed heap, which an article as large as a place allows would not fit
  // in twice.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return {};
  struct stat status {};
  std::uint32_t hash = kFnvStart;
  std::size_t read_so_far = 0;
  bool whole = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) &&
               static_cast<std::uint64_t>(status.st_size) <= kMostFingerprintedBytes;
  std::array<std::uint8_t, 64 * 1024> piece{};
  while (whole) {
    const ssize_t got = ::read(fd, piece.data(), piece.size());
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      whole = got == 0;
      break;
    }
    read_so_far += static_cast<std::size_t>(got);
    whole = read_so_far <= kMostFingerprintedBytes;
    hash = fnvOver(hash, std::span(piece).first(static_cast<std::size_t>(got)));
  }
  ::close(fd);
  return whole ? fingerprintText(hash) : std::string();
}

PlaceKeys keysToPlaceIn(std::string_view text, const std::string& article_path) {
  const Place place = placeFromText(text);
  if (const std::string fingerprint = articleFileFingerprint(article_path); !fingerprint.empty()) {
    checkPlaceArticle(place, fingerprint);
  }
  return keysToPlace(place);
}

std::vector<KeyEvent> readingToCarryOn(std::vector<KeyEvent> reading) {
  if (reading.empty()) return reading;
  const frontends::headless::ScriptKey& last = reading.back().keys.back();
  if (last.is_break || last.keystroke == pc::kKeyEscape)
    return frontends::places::beforeLastKey(std::move(reading)).replay;
  return reading;
}

void ShownPlace::sectionShown(int section, int top_line) {
  shown_ = true;
  place_.section = section;
  place_.tops[static_cast<std::size_t>(section)] = static_cast<std::int16_t>(top_line);
  if (also_) also_->sectionShown(section, top_line);
}

void ShownPlace::lineScrolledIn(int line) {
  // A line comes in at the top when the window steps up (the new top line),
  // at the bottom when it steps down (the new top line's page step below).
  std::int16_t& top = place_.tops[static_cast<std::size_t>(place_.section)];
  top = static_cast<std::int16_t>(
      line < top ? line : line - article::pageStep(article::kSectionTable.section(place_.section)));
  if (also_) also_->lineScrolledIn(line);
}

int ShownPlace::line() const {
  return place_.tops[static_cast<std::size_t>(place_.section)] -
         article::kSectionTable.section(place_.section).startLine + 1;
}

}  // namespace tools
