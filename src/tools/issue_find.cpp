#include "tools/issue_find.h"

#include "article/layout.h"
#include "tools/zuv_check/cp437_conversion.h"
#include "tools/zuv_check/issue_text.h"

namespace tools {

std::vector<FoundLine> findInIssue(std::span<const std::uint8_t> article, std::string_view word) {
  const zuv_check::Cp437Conversion cp437 =
      zuv_check::convertUtf8ToCp437(std::vector<std::uint8_t>(word.begin(), word.end()));
  // The conversion ends an open last line with CR LF: a word is no line.
  std::string_view sought(reinterpret_cast<const char*>(cp437.bytes.data()), cp437.bytes.size());
  if (cp437.lastLineEnded) sought.remove_suffix(2);
  const zuv_check::ArticleLines lines = zuv_check::mapLines(article);
  std::vector<FoundLine> found;
  for (const int line : zuv_check::linesHolding(lines, sought)) {
    int section = article::kSectionCount;
    while (section > 1 && article::kSectionTable.section(section).startLine > line) --section;
    found.push_back({section, line - article::kSectionTable.section(section).startLine + 1, line,
                     zuv_check::firstWords(lines, line, line)});
  }
  return found;
}

std::string foundLineText(const FoundLine& found) {
  return "Section " + std::to_string(found.section) + ", line " + std::to_string(found.line) + ": " + found.words;
}

Bookmark bookmarkAt(std::span<const std::uint8_t> article, const ViewerPlace& at) {
  const article::Section shown = article::kSectionTable.section(at.section);
  const int top = at.tops[static_cast<std::size_t>(at.section)];
  const zuv_check::ArticleLines lines = zuv_check::mapLines(article);
  return {at.section, top - shown.startLine + 1,
          zuv_check::sectionHeading(at.section, zuv_check::sectionName(lines, at.section)) + " \u2014 " +
              zuv_check::firstWords(lines, top, top + article::pageStep(shown))};
}

}  // namespace tools
