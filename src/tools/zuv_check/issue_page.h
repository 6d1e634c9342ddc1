// The page for any article: the one page the web build makes, with
// the article it reads replaced. No toolchain: the page's program reads its
// article from a data block in the HTML, not from the module, so a page for
// another article is the same bytes but for that block, the title and the
// description.
//
// The block, which the browser never runs (it is no script type), holds the
// article's bytes in base64, as CP437 bytes are not text in a UTF-8 page:
//
//   <script id="zuv-article" type="application/octet-stream">BASE64</script>
//
// The title and the description come from the article's first section, as
// the reader sees it: the name from its heading (the heading's last
// part set off by blanks: "ZUV issue #5, 29 Aug 1995" of "EDITORIAL ...
// ZUV issue #5, 29 Aug 1995"), and the text's first words. The page's
// Content-Security-Policy lets run only the inline scripts it names by
// hash; none of them changes here, and each is checked to be named.
#pragma once

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tools::zuv_check {

// "PAGE: not the page: no article block", what the page lacks.
class PageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct PageWords {
  std::string title;        // UTF-8, not yet HTML
  std::string description;  // at most kMostDescriptionCharacters
};
inline constexpr std::size_t kMostDescriptionCharacters = 160;

// The title and description of the page for `article` (CP437 bytes).
PageWords pageWordsOf(std::span<const std::uint8_t> article);

// `page` (named `page_name` in errors) with its article block holding
// `article` and its title and description the article's. Throws PageError.
std::string pageWithArticle(std::string_view page, std::string_view page_name, std::span<const std::uint8_t> article);

}  // namespace tools::zuv_check
