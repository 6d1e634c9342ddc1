// The reader's bookmarks, kept beside the kept reading (kept_reading.h): one
// file an article, bookmarks-FINGERPRINT.places in the same folder, so the
// bookmarks of another article are another file. Each line is a bookmark as
// `zuv --bookmarks` prints it, its name, a tab, and its link, the short form
// of its place (tools/place_text.h: v=1&a=FINGERPRINT&s=5&l=12), which
// `zuv --place` opens. It is written as every output is: a new file renamed
// over the old one once whole, never half a file.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "tools/issue_find.h"

namespace tools::zuv {

// The bookmarks kept for the article `fingerprint` in `folder`, in the order
// they were added; none when there is no file or it cannot be read (a line
// that holds no place of this article is left out).
std::vector<Bookmark> keptBookmarks(const std::filesystem::path& folder, std::string_view fingerprint);

// Keeps `bookmarks` for the article `fingerprint` in `folder` (made if
// missing); none takes the file away. Throws output::OutputError.
void keepBookmarks(const std::filesystem::path& folder, std::string_view fingerprint,
                   const std::vector<Bookmark>& bookmarks);

// The bookmarks as links, a line each: "NAME<TAB>v=1&a=FINGERPRINT&s=5&l=12".
std::string bookmarksAsLinks(std::string_view fingerprint, const std::vector<Bookmark>& bookmarks);

}  // namespace tools::zuv
