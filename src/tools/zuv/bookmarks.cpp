#include "tools/zuv/bookmarks.h"

#include <algorithm>

#include "tools/input_file.h"
#include "tools/zuv/kept_reading.h"

namespace tools::zuv {

namespace {

std::filesystem::path bookmarksFile(const std::filesystem::path& folder, std::string_view fingerprint) {
  return folder / ("bookmarks-" + std::string(fingerprint) + ".places");
}

// Far more bookmarks than a reader makes, each a line of a few hundred bytes.
constexpr std::size_t kMostKeptBytes = 1024 * 1024;

}  // namespace

std::vector<Bookmark> keptBookmarks(const std::filesystem::path& folder, std::string_view fingerprint) {
  std::vector<Bookmark> bookmarks;
  if (folder.empty()) return bookmarks;
  std::vector<std::uint8_t> bytes;
  try {
    bytes = readInputFile(bookmarksFile(folder, fingerprint).string(), kMostKeptBytes, "bookmarks are at most 1 MB");
  } catch (const InputError&) {
    return bookmarks;
  }
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    const std::string_view line = text.substr(start, end - start);
    start = end + 1;
    const std::size_t tab = line.rfind('\t');
    if (tab == std::string_view::npos) continue;
    try {
      const Place place = placeFromText(line.substr(tab + 1));
      checkPlaceArticle(place, fingerprint);
      if (place.section > 0) bookmarks.push_back({place.section, place.line, std::string(line.substr(0, tab))});
    } catch (const PlaceError&) {
      continue;
    }
  }
  return bookmarks;
}

std::string bookmarksAsLinks(std::string_view fingerprint, const std::vector<Bookmark>& bookmarks) {
  std::string text;
  for (const Bookmark& bookmark : bookmarks) {
    // A name is one line, and its tab is the one before the link.
    std::string name = bookmark.name;
    std::replace_if(
        name.begin(), name.end(), [](char c) { return c == '\t' || c == '\n' || c == '\r'; }, ' ');
    text += name + "\t" + shortPlaceText(fingerprint, bookmark.section, bookmark.line) + "\n";
  }
  return text;
}

void keepBookmarks(const std::filesystem::path& folder, std::string_view fingerprint,
                   const std::vector<Bookmark>& bookmarks) {
  const std::filesystem::path file = bookmarksFile(folder, fingerprint);
  if (bookmarks.empty()) return keepStateFile(folder, file, {});
  keepStateFile(folder, file, {bookmarksAsLinks(fingerprint, bookmarks)});
}

}  // namespace tools::zuv
