// The reading's news (frontends/reading_news.h) made from the viewer's
// facts (driver::ReadingFacts), looked at each time the front end asks, at
// a sync point: which section is on the screen and its top line, with the
// layout's window (article/layout.h) and the article's text.
//
// A new section (the first one, a switch, or a new run) is told as shown,
// with the lines of its window from its top line; a top line that grew
// brings the lines below the old window in, in order, and one that fell the
// lines above it, nearest first, as the window shows them coming. Between
// two sync points the window moves one way only (one key acts per pass, and
// keys come in at sync points), so the lines told are every line that came
// into the window. When the section's last line is in the window its end is
// told, once until the window moves off it again.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "driver/program.h"
#include "frontends/reading_news.h"
#include "tools/zuv_check/article_lines.h"

namespace tools {

class ReadingWatch final : public frontends::ReadingNewsSource {
 public:
  // `read_article` gives the article file's bytes as the viewer reads them;
  // it is asked each time a reading starts (a run started again on a
  // changed article reads the new one).
  explicit ReadingWatch(std::function<std::vector<std::uint8_t>()> read_article);
  ReadingWatch(const ReadingWatch&) = delete;
  ReadingWatch& operator=(const ReadingWatch&) = delete;

  // The facts to hand to driver::runProgram.
  driver::ReadingFacts& facts() { return facts_; }
  void takeNews(std::vector<frontends::ReadingNews>& news) override;

 private:
  void tellLine(std::vector<frontends::ReadingNews>& news, int section, int line) const;

  std::function<std::vector<std::uint8_t>()> read_article_;
  std::vector<std::uint8_t> article_;
  zuv_check::ArticleLines lines_;
  driver::ReadingFacts facts_;
  int shown_section_ = 0;  // none told yet (or the reading ended)
  int shown_top_ = 0;
};

}  // namespace tools
