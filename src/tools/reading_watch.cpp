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

void ReadingWatch::tellLine(std::vector<ReadingNews>& news, int section, int line) const {
  const std::string_view text = lines_.text(line);
  const zuv_check::LineKind kind = zuv_check::lineKind(text);
  news.push_back({ReadingNews::Kind::lineIn, section, zuv_check::readerLine(text),
                  kind == zuv_check::LineKind::prose || kind == zuv_check::LineKind::table});
}

void ReadingWatch::takeNews(std::vector<ReadingNews>& news) {
  if (!facts_.reading()) {
    shown_section_ = 0;
    return;
  }
  if (shown_section_ == 0) {
    article_ = read_article_();
    lines_ = zuv_check::mapLines(article_);
  }
  const int section = facts_.currentSection();
  const int top = facts_.topLine();
  const article::Section s = article::kSectionTable.section(section);
  const int last = lastLineShown(s, top);
  const bool new_section = section != shown_section_;
  const bool end_was_shown = !new_section && lastLineShown(s, shown_top_) == s.endLine;
  if (new_section) {
    news.push_back({ReadingNews::Kind::sectionShown, section,
                    zuv_check::sectionHeading(section, zuv_check::sectionName(lines_, section))});
    for (int line = top; line <= last; ++line) tellLine(news, section, line);
  } else if (top > shown_top_) {
    for (int line = lastLineShown(s, shown_top_) + 1; line <= last; ++line) tellLine(news, section, line);
  } else {
    for (int line = shown_top_ - 1; line >= top; --line) tellLine(news, section, line);
  }
  if (last == s.endLine && !end_was_shown) {
    news.push_back(
        {ReadingNews::Kind::sectionEnd, section,
         "End of section " + std::to_string(section) + " of " + std::to_string(article::kSectionCount) + "."});
  }
  shown_section_ = section;
  shown_top_ = top;
}

}  // namespace tools
