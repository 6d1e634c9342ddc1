// The reading's news (frontends/reading_news.h) made from what the viewer
// says it shows (driver::ProgramWatcher: a section shown, a line scrolled
// in), with the layout's window (article/layout.h) and the article's text,
// for a front end that tells the reading in words (the text front end). The
// viewer's word keeps where the reading stands; the news is made when the
// front end asks for it, at a sync point, from how that has changed since
// it last asked:
//
// A section shown (the first one, a switch, a new run) is told with the
// lines of its window from its top line; a top line that grew brings the
// lines below the old window in, in order, and one that fell the lines
// above it, nearest first, as the window shows them coming. Between two
// sync points the window moves one way only (one key acts per pass, and
// keys come in at sync points), so the lines told are every line that came
// into the window. A reading run again unseen up to its place (places/)
// asks for no news on the way: what is told then is where it stands, its
// section and its window. When the section's last line is in the window
// its end is told, once until the window moves off it again.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "driver/program.h"
#include "frontends/reading_news.h"
#include "tools/zuv_check/article_lines.h"

namespace tools {

class ReadingWatch final : public driver::ProgramWatcher, public frontends::ReadingNewsSource {
 public:
  // `read_article` gives the article file's bytes as the viewer reads them;
  // it is asked each time a section is shown (the viewer reads the file
  // afresh for every line it shows, so a changed article shows at once).
  explicit ReadingWatch(std::function<std::vector<std::uint8_t>()> read_article);
  ReadingWatch(const ReadingWatch&) = delete;
  ReadingWatch& operator=(const ReadingWatch&) = delete;

  // The section last shown: 1 before the first.
  int section() const { return section_ == 0 ? 1 : section_; }

  void sectionShown(int section, int top_line) override;
  void lineScrolledIn(int line) override;
  void takeNews(std::vector<frontends::ReadingNews>& news) override;

 private:
  void tellLine(std::vector<frontends::ReadingNews>& news, int section, int line) const;

  std::function<std::vector<std::uint8_t>()> read_article_;
  std::vector<std::uint8_t> article_;
  zuv_check::ArticleLines lines_;
  // Where the reading stands, as the viewer last said, and as last told.
  int section_ = 0;  // none shown yet
  int top_ = 0;
  std::uint64_t shows_ = 0;  // sections shown so far
  int told_top_ = 0;
  std::uint64_t told_shows_ = 0;
};

}  // namespace tools
