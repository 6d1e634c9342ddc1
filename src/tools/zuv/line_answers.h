// zuv's side of the reader's typing line (frontends/typing_line.h): the
// front end hands over what the reader asked, and this answers it from the
// article the run reads and where the viewer stands (tools/place_text.h,
// ShownPlace): the hits of a find (tools/issue_find.h, the page's own), a
// bookmark added under its name, the bookmarks' list (bookmarks.h), and a
// place chosen to go to, which the reading's owner reaches by the reading so
// far with the keys to it appended (tools::goingTo), so that Back walks back
// through them.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "frontends/typing_line.h"
#include "tools/issue_find.h"
#include "tools/place_text.h"

namespace tools::zuv {

// A section and its line (1: the section's first) to take the reading to.
struct GoingTo {
  int section = 0;
  int line = 0;
};

class LineAnswers {
 public:
  // The bookmarks of the article `fingerprint` (empty: none can be kept) in
  // `folder`, the article read from `article_path`.
  LineAnswers(std::filesystem::path folder, std::string fingerprint, std::string article_path);

  // Answers what the reader has asked of `line`, if anything, the viewer at
  // `shown`; true when they chose a place to go to (takeGoingTo).
  bool answer(frontends::TypingLine& line, const ShownPlace& shown);
  std::optional<GoingTo> takeGoingTo();

 private:
  void find(frontends::TypingLine& line, const std::string& word);
  void addBookmark(frontends::TypingLine& line, const ShownPlace& shown);
  void listBookmarks(frontends::TypingLine& line);
  // Keeps the bookmarks; what went wrong, or empty.
  std::string keep() const;

  std::filesystem::path folder_;
  std::string fingerprint_;
  std::string article_path_;
  std::vector<FoundLine> hits_;
  std::vector<Bookmark> bookmarks_;
  std::optional<GoingTo> going_to_;
};

}  // namespace tools::zuv
