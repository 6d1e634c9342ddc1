// Finding a word in the whole issue, and naming a bookmark, as the reader
// meets them beside the screen: the page's find and bookmarks and zuv's
// typing line use these, so a hit and a bookmark's name are the same on
// every front end. Both read the article as the viewer shows it
// (zuv_check/issue_text.h): a line between sections is never shown, so
// never found.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tools/place_text.h"

namespace tools {

// A line of the issue that holds the word sought: its section, its line in
// the section (1: the section's first, as a place's short form counts it),
// its line in the article, and its words (a line holding a word has words).
struct FoundLine {
  int section = 0;
  int line = 0;
  int article_line = 0;
  std::string words;
};

// The lines of `article` that show `word` (UTF-8, made into the CP437 bytes
// the viewer shows; ASCII letters of either case), in the issue's order;
// none for an empty word.
std::vector<FoundLine> findInIssue(std::span<const std::uint8_t> article, std::string_view word);

// "Section 4, line 120: WORDS", a hit as the reader is shown it.
std::string foundLineText(const FoundLine& found);

// A place to come back to under a name: the section, its top line (1: the
// section's first) and the name, the section's heading and the first words
// of the lines in the window ("Section 5 of 8: REVIEWS ... — Needs: 386").
struct Bookmark {
  int section = 0;
  int line = 0;
  std::string name;
};

// The bookmark of where the viewer stands, `at` its section, in `article`.
Bookmark bookmarkAt(std::span<const std::uint8_t> article, const ViewerPlace& at);

}  // namespace tools
