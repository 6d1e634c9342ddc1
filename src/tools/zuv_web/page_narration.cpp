#include "tools/zuv_web/page_narration.h"

#include <algorithm>
#include <utility>

#include "article/article.h"
#include "article/layout.h"
#include "pc/cp437.h"

namespace tools::zuv_web {

namespace {

// Three letters in a row: a word, not a rule or a box drawing.
bool holdsAWord(std::string_view text) {
  int run = 0;
  for (const char c : text) {
    run = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ? run + 1 : 0;
    if (run == 3) return true;
  }
  return false;
}

// The characters as UTF-8, each run of blanks or control characters one
// space, none at either end.
std::string plainWords(std::string_view text) {
  std::string words;
  bool blank = false;
  for (const char c : text) {
    const auto byte = static_cast<std::uint8_t>(c);
    const char32_t glyph = pc::cp437ToUnicode(byte);
    if (byte < 0x20 || pc::isBlankGlyph(glyph)) {
      blank = !words.empty();
      continue;
    }
    if (blank) words += ' ';
    blank = false;
    pc::appendUtf8(words, glyph);
  }
  return words;
}

}  // namespace

PageNarration::PageNarration(std::span<const std::uint8_t> article, std::function<void(const Told&)> tell)
    : article_(article.begin(), article.end()), tell_(std::move(tell)) {
  const std::string_view bytes(reinterpret_cast<const char*>(article_.data()), article_.size());
  std::size_t start = 0;
  while (start < bytes.size()) {
    const std::size_t cr = bytes.find(static_cast<char>(article::kCarriageReturn), start);
    if (cr == std::string_view::npos) {
      lines_.push_back(bytes.substr(start));
      break;
    }
    lines_.push_back(bytes.substr(start, cr - start));
    start = article::nextLineStart(cr);
  }
}

std::string_view PageNarration::shownLine(int line) const {
  if (line < 1 || static_cast<std::size_t>(line) > lines_.size()) return {};
  return article::shownColumnsOf(lines_[static_cast<std::size_t>(line) - 1]);
}

std::string PageNarration::sectionWords(int section) const {
  std::string words = "Section " + std::to_string(section) + " of " + std::to_string(article::kSectionCount);
  const article::Section shown = article::kSectionTable.section(section);
  for (int line = shown.startLine; line <= shown.endLine; ++line) {
    if (holdsAWord(shownLine(line))) return words + ": " + plainWords(shownLine(line));
  }
  return words + ".";
}

std::string PageNarration::lineWords(int line) const {
  std::string words = plainWords(shownLine(line));
  return words.empty() ? "A blank line." : words;
}

std::string PageNarration::firstWords(int first, int last) const {
  for (int line = first; line <= last; ++line) {
    if (std::string words = plainWords(shownLine(line)); !words.empty()) return words;
  }
  return lineWords(first);
}

std::vector<int> PageNarration::linesHolding(std::string_view word) const {
  const auto folded = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  std::vector<int> found;
  if (word.empty()) return found;
  for (int section = 1; section <= article::kSectionCount; ++section) {
    const article::Section shown = article::kSectionTable.section(section);
    for (int line = shown.startLine; line <= shown.endLine; ++line) {
      const std::string_view text = shownLine(line);
      const auto hit = std::search(text.begin(), text.end(), word.begin(), word.end(),
                                   [&folded](char a, char b) { return folded(a) == folded(b); });
      if (hit != text.end()) found.push_back(line);
    }
  }
  return found;
}

void PageNarration::sectionShown(int section, int top_line) {
  section_ = section;
  tell_({Told::Kind::sectionShown, top_line, sectionWords(section)});
}

void PageNarration::lineScrolledIn(int line) { tell_({Told::Kind::lineScrolledIn, line, lineWords(line)}); }

}  // namespace tools::zuv_web
