#include "tools/zuv_check/article_lines.h"

#include "article/article.h"

namespace tools::zuv_check {

std::string_view ArticleLines::text(int line) const {
  if (line < 1 || line > lineCount()) return {};
  const auto* first = reinterpret_cast<const char*>(bytes.data()) + start(line);
  const auto* end = reinterpret_cast<const char*>(bytes.data() + bytes.size());
  return {first, static_cast<std::size_t>(std::find(first, end, static_cast<char>(article::kCarriageReturn)) - first)};
}

ArticleLines mapLines(std::span<const std::uint8_t> bytes) {
  ArticleLines map{bytes, {0}};
  for (std::size_t p = 0; p < bytes.size(); ++p) {
    if (bytes[p] == article::kCarriageReturn) map.starts.push_back(article::nextLineStart(p));
  }
  while (!map.starts.empty() && map.starts.back() >= bytes.size()) map.starts.pop_back();
  return map;
}

}  // namespace tools::zuv_check
