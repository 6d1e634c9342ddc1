#include "tools/zuv_check/issue_text.h"

#include <algorithm>
#include <vector>

#include "article/article.h"
#include "article/layout.h"
#include "pc/cp437.h"

namespace tools::zuv_check {

namespace {

// Three blanks in a row inside a line lay out columns: prose puts one blank
// between words, two after a full stop at the most.
constexpr std::size_t kColumnGap = 3;

// Letters and digits, with code page 437's accented letters (80h..A5h).
bool isWordByte(std::uint8_t byte) {
  return (byte >= '0' && byte <= '9') || (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
         (byte >= 0x80 && byte <= 0xA5);
}
// Code page 437's shades, box-drawing and block glyphs.
bool isDrawingByte(std::uint8_t byte) { return byte >= 0xB0 && byte <= 0xDF; }
// Bytes that show as an empty cell: the blank, NUL and FFh (cp437.h).
bool isBlankByte(std::uint8_t byte) { return byte == ' ' || byte == 0 || byte == 0xFF; }

std::string withoutLeadingBlanks(const std::string& text) {
  const std::size_t first = text.find_first_not_of(' ');
  return first == std::string::npos ? std::string() : text.substr(first);
}

std::string collapsedBlanks(const std::string& text) {
  std::string out;
  for (const char c : withoutLeadingBlanks(text)) {
    if (c != ' ' || out.empty() || out.back() != ' ') out += c;
  }
  return out;
}

// A prose line for Markdown: the characters that mark up text anywhere
// escaped, and what would start a heading, a list, a quote or a heading's
// underline at the start of the line.
std::string markdownEscaped(const std::string& prose) {
  constexpr std::string_view kAnywhere = "\\`*_[]<>&|~";
  constexpr std::string_view kAtStart = "#-+=>";
  std::string out;
  std::size_t digits = 0;
  while (digits < prose.size() && prose[digits] >= '0' && prose[digits] <= '9') ++digits;
  for (std::size_t i = 0; i < prose.size(); ++i) {
    const char c = prose[i];
    const bool list_number_end = digits > 0 && i == digits && (c == '.' || c == ')');
    if (kAnywhere.find(c) != std::string_view::npos || (i == 0 && kAtStart.find(c) != std::string_view::npos) ||
        list_number_end) {
      out += '\\';
    }
    out += c;
  }
  return out;
}

// A fence longer than any run of backticks in the block.
std::string fenceFor(const std::vector<std::string>& lines) {
  std::size_t longest = 0;
  for (const std::string& line : lines) {
    std::size_t run = 0;
    for (const char c : line) {
      run = c == '`' ? run + 1 : 0;
      longest = std::max(longest, run);
    }
  }
  return std::string(std::max<std::size_t>(3, longest + 1), '`');
}

struct Block {
  bool preformatted;
  bool art_only;
  std::vector<std::string> lines;  // as the reader sees them; a paragraph's without leading blanks
  std::vector<bool> art;           // each line's: art (or a blank line inside a preformatted block)
};

// The section's lines in blocks: paragraphs of prose, and preformatted runs
// of art and tables, which keep a blank line that lies between two of their
// lines; other blank lines end a block.
std::vector<Block> blocksOf(const ArticleLines& lines, const article::Section& s) {
  std::vector<Block> blocks;
  bool open = false;
  for (int line = s.startLine; line <= s.endLine; ++line) {
    const std::string_view text = lines.text(line);
    const LineKind kind = lineKind(text);
    if (kind == LineKind::blank) {
      int next = line + 1;
      while (next <= s.endLine && lineKind(lines.text(next)) == LineKind::blank) ++next;
      const bool inside_preformatted =
          open && blocks.back().preformatted && next <= s.endLine && lineKind(lines.text(next)) != LineKind::prose;
      if (inside_preformatted) {
        blocks.back().lines.insert(blocks.back().lines.end(), static_cast<std::size_t>(next - line), "");
        blocks.back().art.insert(blocks.back().art.end(), static_cast<std::size_t>(next - line), true);
        line = next - 1;
      } else {
        open = false;
      }
      continue;
    }
    const bool preformatted = kind != LineKind::prose;
    if (!open || blocks.back().preformatted != preformatted) {
      blocks.push_back({preformatted, true, {}, {}});
      open = true;
    }
    Block& block = blocks.back();
    block.art_only = block.art_only && kind == LineKind::art;
    const std::string shown = readerLine(text);
    block.lines.push_back(preformatted ? shown : withoutLeadingBlanks(shown));
    block.art.push_back(kind == LineKind::art);
  }
  return blocks;
}

void appendText(std::string& out, const ArticleLines& lines, int number, const article::Section& s) {
  if (number > 1) out += "\n";
  out += sectionHeading(number, sectionName(lines, number)) + "\n";
  for (int line = s.startLine; line <= s.endLine; ++line) out += readerLine(lines.text(line)) + "\n";
}

void appendMarkdown(std::string& out, const ArticleLines& lines, int number, const article::Section& s) {
  if (number > 1) out += "\n";
  out += "## " + markdownEscaped(sectionHeading(number, sectionName(lines, number))) + "\n";
  for (const Block& block : blocksOf(lines, s)) {
    out += "\n";
    if (block.preformatted) {
      const std::string fence = fenceFor(block.lines);
      out += fence + "\n";
      for (const std::string& line : block.lines) out += line + "\n";
      out += fence + "\n";
    } else {
      for (const std::string& line : block.lines) out += markdownEscaped(line) + "\n";
    }
  }
}

void appendHtml(std::string& out, const ArticleLines& lines, int number, const article::Section& s) {
  out += "<section>\n<h2>" + htmlEscaped(sectionHeading(number, sectionName(lines, number))) + "</h2>\n";
  for (const Block& block : blocksOf(lines, s)) {
    std::string body;
    for (std::size_t i = 0; i < block.lines.size(); ++i) {
      const std::string line = htmlEscaped(block.lines[i]);
      // Art inside a block of words is kept from screen readers line by line.
      const bool hidden = block.art[i] && !block.art_only && !line.empty();
      body += (i == 0 ? "" : "\n") + (hidden ? "<span aria-hidden=\"true\">" + line + "</span>" : line);
    }
    if (block.preformatted) {
      out += std::string(block.art_only ? "<pre aria-hidden=\"true\">" : "<pre>") + body + "</pre>\n";
    } else {
      out += "<p>" + body + "</p>\n";
    }
  }
  out += "</section>\n";
}

}  // namespace

std::string readerLine(std::string_view line_text) {
  std::string out;
  for (const char c : article::shownColumnsOf(line_text)) {
    const auto byte = static_cast<std::uint8_t>(c);
    if (byte == kBel || byte == kBs || byte == kLf) continue;
    pc::appendUtf8(out, pc::cp437ToUnicode(byte));
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

LineKind lineKind(std::string_view line_text) {
  const std::string_view shown = article::shownColumnsOf(line_text);
  bool words = false, drawing = false, gap = false;
  std::size_t blanks = 0;
  bool begun = false;
  for (const char c : shown) {
    const auto byte = static_cast<std::uint8_t>(c);
    if (isBlankByte(byte)) {
      ++blanks;
      continue;
    }
    if (begun && blanks >= kColumnGap) gap = true;
    begun = true;
    blanks = 0;
    words = words || isWordByte(byte);
    drawing = drawing || isDrawingByte(byte);
  }
  if (!begun) return LineKind::blank;
  if (!words) return LineKind::art;
  return gap || drawing ? LineKind::table : LineKind::prose;
}

std::string firstWords(const ArticleLines& lines, int first, int last) {
  for (int line = first; line <= last; ++line) {
    const LineKind kind = lineKind(lines.text(line));
    if (kind == LineKind::prose || kind == LineKind::table) return collapsedBlanks(readerLine(lines.text(line)));
  }
  return {};
}

std::string sectionName(const ArticleLines& lines, int section) {
  const article::Section s = article::kSectionTable.section(section);
  return firstWords(lines, s.startLine, s.endLine);
}

std::vector<int> linesHolding(const ArticleLines& lines, std::string_view word) {
  const auto folded = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  std::vector<int> found;
  if (word.empty()) return found;
  for (int section = 1; section <= article::kSectionCount; ++section) {
    const article::Section s = article::kSectionTable.section(section);
    for (int line = s.startLine; line <= s.endLine; ++line) {
      const std::string_view shown = article::shownColumnsOf(lines.text(line));
      const auto hit = std::search(shown.begin(), shown.end(), word.begin(), word.end(),
                                   [&folded](char a, char b) { return folded(a) == folded(b); });
      if (hit != shown.end()) found.push_back(line);
    }
  }
  return found;
}

std::string sectionHeading(int section, std::string_view name) {
  std::string heading = "Section " + std::to_string(section) + " of " + std::to_string(article::kSectionCount);
  if (!name.empty()) heading += ": " + std::string(name);
  return heading;
}

std::string htmlEscaped(std::string_view text) {
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

std::optional<ExportForm> exportFormNamed(std::string_view name) {
  if (name == "text") return ExportForm::text;
  if (name == "markdown") return ExportForm::markdown;
  if (name == "html") return ExportForm::html;
  return std::nullopt;
}

std::string issueAsText(const ArticleLines& lines) {
  std::string out;
  for (int number = 1; number <= article::kSectionCount; ++number)
    appendText(out, lines, number, article::kSectionTable.section(number));
  return out;
}

std::string issueAsMarkdown(const ArticleLines& lines) {
  std::string out;
  for (int number = 1; number <= article::kSectionCount; ++number)
    appendMarkdown(out, lines, number, article::kSectionTable.section(number));
  return out;
}

std::string issueAsHtml(const ArticleLines& lines, std::string_view title) {
  std::string out = "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>" + htmlEscaped(title) +
                    "</title>\n</head>\n<body>\n";
  for (int number = 1; number <= article::kSectionCount; ++number)
    appendHtml(out, lines, number, article::kSectionTable.section(number));
  return out + "</body>\n</html>\n";
}

}  // namespace tools::zuv_check
