// What the page's live region is told, from the program's own facts: the
// viewer says which section it has shown and which lines it has scrolled in
// (driver::ProgramWatcher), and the words come from the article's lines as
// the viewer shows them and from the section table. Nothing is
// guessed from the screen: two sections under the same header picture (3
// and 4, 5 and 6) are told apart as the program tells them apart.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "driver/program.h"

namespace tools::zuv_web {

// An event the live region tells: a section shown, and its name; or a line
// scrolled in, and its words.
struct Told {
  enum class Kind { sectionShown, lineScrolledIn };
  Kind kind;
  int line;  // the window's top line, or the line scrolled in
  std::string words;
};

class PageNarration final : public driver::ProgramWatcher {
 public:
  // `article`: the bytes of the article the run reads (lines ended by CR
  // LF, as article/article.h reads them).
  PageNarration(std::span<const std::uint8_t> article, std::function<void(const Told&)> tell);
  PageNarration(const PageNarration&) = delete;  // its lines point into its own copy of the article
  PageNarration& operator=(const PageNarration&) = delete;

  void sectionShown(int section, int top_line) override;
  void lineScrolledIn(int line) override;

  // "Section 3 of 8: IN DEPTH: DRAWING WITH 256 CHARACTERS by Inkwell": the
  // section's number and its name, the first of its lines that holds a word.
  std::string sectionWords(int section) const;
  // The line's shown characters, blanks run together, as UTF-8; "A blank
  // line." for one without any.
  std::string lineWords(int line) const;
  // The words of the first of lines `first`..`last` that shows any; "A
  // blank line." when none does.
  std::string firstWords(int first, int last) const;
  // The page's find: the lines of the sections whose shown
  // characters hold `word` (CP437 bytes; ASCII letters of either case), in
  // order. Empty for an empty word.
  std::vector<int> linesHolding(std::string_view word) const;
  // The section last shown: 1 before the first.
  int section() const { return section_; }

 private:
  std::string_view shownLine(int line) const;

  std::vector<std::string_view> lines_;  // line n at lines_[n - 1]
  std::vector<std::uint8_t> article_;
  std::function<void(const Told&)> tell_;
  int section_ = 1;
};

}  // namespace tools::zuv_web
