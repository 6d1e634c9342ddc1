#include "tools/reading_watch.h"

#include <algorithm>

#include "article/layout.h"
#include "tools/zuv_check/issue_text.h"

namespace tools {

namespace {

using frontends::ReadingNews;

// The last line in the window of section `s` at top line `top`.
int lastLineShown(const article::Section& s, int top) { return std::min(top + article::windowRows(s) - 1, +s.endLine); }

}  // namespace

ReadingWatch::ReadingWatch(std::function<std::vector<std::uint8_t>()> read_article)
    : read_article_(std::move(read_article)) {}

void ReadingWatch::sectionShown(int section, int top_line) {
  section_ = section;
  top_ = top_line;
  ++shows_;
}

void ReadingWatch::lineScrolledIn(int line) {
  // A line above the window came in at its top; any other at its bottom.
  top_ = line < top_ ? line : line - article::windowRows(article::kSectionTable.section(section_)) + 1;
}

void ReadingWatch::tellLine(std::vector<ReadingNews>& news, int section, int line) const {
  const std::string_view text = lines_.text(line);
  const zuv_check::LineKind kind = zuv_check::lineKind(text);
  news.push_back({ReadingNews::Kind::lineIn, section, zuv_check::readerLine(text),
                  kind == zuv_check::LineKind::prose || kind == zuv_check::LineKind::table, line});
}

void ReadingWatch::takeNews(std::vector<ReadingNews>& news) {
  if (shows_ == 0) return;
  const article::Section s = article::kSectionTable.section(section_);
  const int last = lastLineShown(s, top_);
  const bool new_show = shows_ != told_shows_;
  const bool end_was_shown = !new_show && lastLineShown(s, told_top_) == s.endLine;
  if (new_show) {
    article_ = read_article_();
    lines_ = zuv_check::mapLines(article_);
    news.push_back({ReadingNews::Kind::sectionShown, section_,
                    zuv_check::sectionHeading(section_, zuv_check::sectionName(lines_, section_))});
    for (int line = top_; line <= last; ++line) tellLine(news, section_, line);
  } else if (top_ > told_top_) {
    for (int line = lastLineShown(s, told_top_) + 1; line <= last; ++line) tellLine(news, section_, line);
  } else {
    for (int line = told_top_ - 1; line >= top_; --line) tellLine(news, section_, line);
  }
  if (last == s.endLine && !end_was_shown) {
    news.push_back(
        {ReadingNews::Kind::sectionEnd, section_,
         "End of section " + std::to_string(section_) + " of " + std::to_string(article::kSectionCount) + "."});
  }
  told_shows_ = shows_;
  told_top_ = top_;
}

}  // namespace tools
