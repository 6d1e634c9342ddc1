// The reading told in words, as it happens, for the views of it beside the
// screen: a section shown, each line that comes into its window, its end
// reached. The news is made outside the front ends, by the program that
// joins the viewer to one (tools/reading_watch.h), from the viewer's own
// facts; a front end that shows the reading as words takes it from a
// source at each sync point and only tells it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace frontends {

struct ReadingNews {
  enum class Kind : std::uint8_t {
    sectionShown,  // text: "Section 3 of 8: NAME"
    lineIn,        // text: the line as the reader sees it, in UTF-8
    sectionEnd,    // text: "End of section 3 of 8." once the last line is in the window
  };
  Kind kind;
  int section;  // 1..
  std::string text;
  // For a line: whether it has words; a line of art or a rule has none, and
  // a screen reader need not spell it out.
  bool worded = true;
  // For a line: its number in the article (from 1), which tells a view that
  // keeps the section's lines which of them is now in the window.
  int line = 0;
  friend bool operator==(const ReadingNews&, const ReadingNews&) = default;
};

class ReadingNewsSource {
 public:
  virtual ~ReadingNewsSource() = default;
  // Appends, in order, what has happened in the reading since the last call.
  virtual void takeNews(std::vector<ReadingNews>& news) = 0;
};

}  // namespace frontends
