#include "tools/zuv_check/issue_page.h"

#include <nettle/base64.h>
#include <nettle/sha2.h>

#include <algorithm>
#include <vector>

#include "article/article.h"
#include "article/layout.h"
#include "pc/cp437.h"
#include "tools/zuv_check/issue_text.h"

namespace tools::zuv_check {

namespace {

constexpr std::uint8_t kCr = 13;

constexpr std::string_view kBlockStart = R"(<script id="zuv-article" type="application/octet-stream">)";
constexpr std::string_view kScriptEnd = "</script>";
constexpr std::string_view kTitleStart = "<title>";
constexpr std::string_view kTitleEnd = "</title>";
constexpr std::string_view kDescriptionStart = R"(<meta name="description" content=")";
constexpr std::string_view kPolicyStart = R"(<meta http-equiv="Content-Security-Policy" content=")";
constexpr std::string_view kAttributeEnd = "\"";
// The page's own scripts are plain <script> elements: the ones that run.
constexpr std::string_view kScriptStart = "<script>";

// Line `line` (from 1) as the reader sees it: up to its CR, cut to the
// window's columns, in UTF-8, control bytes as blanks.
std::string shownLine(std::span<const std::uint8_t> article, int line) {
  std::size_t start = 0;
  for (int n = 1; n < line && start < article.size(); ++n) {
    const auto cr = std::find(article.begin() + static_cast<std::ptrdiff_t>(start), article.end(), kCr);
    start =
        cr == article.end() ? article.size() : article::nextLineStart(static_cast<std::size_t>(cr - article.begin()));
  }
  if (start >= article.size()) return {};
  const auto first = article.begin() + static_cast<std::ptrdiff_t>(start);
  const std::string_view text(reinterpret_cast<const char*>(&*first),
                              static_cast<std::size_t>(std::find(first, article.end(), kCr) - first));
  std::string out;
  for (const char c : article::shownColumnsOf(text)) {
    const auto byte = static_cast<std::uint8_t>(c);
    if (byte < 0x20 || byte == 0x7F) {
      out += ' ';
    } else if (byte < 0x80) {
      out += c;
    } else {
      pc::appendUtf8(out, pc::cp437ToUnicode(byte));
    }
  }
  return out;
}

// The words of a line, split at blanks, in order.
std::vector<std::string> wordsOf(std::string_view line) {
  std::vector<std::string> words;
  std::size_t p = 0;
  while ((p = line.find_first_not_of(' ', p)) != std::string_view::npos) {
    const std::size_t end = std::min(line.find(' ', p), line.size());
    words.emplace_back(line.substr(p, end - p));
    p = end;
  }
  return words;
}

// A line of text, not a blank line or a rule of ====, ---- or ****.
bool hasWords(std::string_view line) {
  return std::any_of(line.begin(), line.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
           static_cast<unsigned char>(c) >= 0x80;
  });
}

// The last part of a heading set off by two blanks or more: the issue's
// name beside the section's.
std::string headingName(std::string_view heading) {
  const std::size_t end = heading.find_last_not_of(' ') + 1;
  const std::size_t gap = heading.substr(0, end).rfind("  ");
  std::string_view name = heading.substr(0, end);
  if (gap != std::string_view::npos && hasWords(name.substr(0, gap))) name = name.substr(gap);
  std::string out;
  for (const std::string& word : wordsOf(name)) out += (out.empty() ? "" : " ") + word;
  return out;
}

std::size_t characterCount(std::string_view utf8) {
  return static_cast<std::size_t>(
      std::count_if(utf8.begin(), utf8.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

std::string base64(std::span<const std::uint8_t> bytes) {
  std::string out(BASE64_ENCODE_RAW_LENGTH(bytes.size()), '\0');
  base64_encode_raw(out.data(), bytes.size(), bytes.data());
  return out;
}

std::string sha256Source(std::string_view script) {
  sha256_ctx context;
  sha256_init(&context);
  sha256_update(&context, script.size(), reinterpret_cast<const std::uint8_t*>(script.data()));
  std::uint8_t digest[SHA256_DIGEST_SIZE];
  sha256_digest(&context, sizeof digest, digest);
  return "'sha256-" + base64(digest) + "'";
}

// The page as pieces around the parts the article fills.
struct Part {
  std::size_t begin, end;  // of the content between the marks
};

Part partOf(std::string_view page, std::string_view page_name, std::string_view start, std::string_view end,
            std::string_view what) {
  const std::size_t at = page.find(start);
  const std::size_t close = at == std::string_view::npos ? at : page.find(end, at + start.size());
  if (close == std::string_view::npos)
    throw PageError(std::string(page_name) + ": not the issue's page: no " + std::string(what));
  return {at + start.size(), close};
}

// Every script the page runs is named in its policy by its hash.
void checkPolicy(std::string_view page, std::string_view page_name) {
  const Part policy_part = partOf(page, page_name, kPolicyStart, kAttributeEnd, "Content-Security-Policy");
  const std::string_view policy = page.substr(policy_part.begin, policy_part.end - policy_part.begin);
  // A script ends at the first </script> after it, whatever its text holds.
  for (std::size_t at = page.find(kScriptStart); at != std::string_view::npos;) {
    const std::size_t begin = at + kScriptStart.size();
    const std::size_t end = page.find(kScriptEnd, begin);
    if (end == std::string_view::npos) throw PageError(std::string(page_name) + ": a script is not closed");
    if (policy.find(sha256Source(page.substr(begin, end - begin))) == std::string_view::npos)
      throw PageError(std::string(page_name) +
                      ": its Content-Security-Policy does not name one of its scripts by hash, so it would not run");
    at = page.find(kScriptStart, end);
  }
}

}  // namespace

PageWords pageWordsOf(std::span<const std::uint8_t> article) {
  const article::Section first = article::kSectionTable.section(1);
  PageWords words;
  int line = first.startLine;
  for (; line <= first.endLine && words.title.empty(); ++line) {
    const std::string text = shownLine(article, line);
    if (hasWords(text)) words.title = headingName(text);
  }
  for (; line <= first.endLine; ++line) {
    const std::string text = shownLine(article, line);
    if (!hasWords(text)) continue;
    for (const std::string& word : wordsOf(text)) {
      const std::size_t room = kMostDescriptionCharacters - (words.description.empty() ? 0 : 1);
      if (characterCount(words.description) + characterCount(word) + 1 > room) {
        // The cut said with an ellipsis, which the room kept a character for.
        words.description += "\u2026";
        return words;
      }
      words.description += (words.description.empty() ? "" : " ") + word;
    }
  }
  return words;
}

std::string pageWithArticle(std::string_view page, std::string_view page_name, std::span<const std::uint8_t> article) {
  checkPolicy(page, page_name);
  const Part title = partOf(page, page_name, kTitleStart, kTitleEnd, "title");
  const Part description = partOf(page, page_name, kDescriptionStart, kAttributeEnd, "description");
  const Part block = partOf(page, page_name, kBlockStart, kScriptEnd, "article block");
  const PageWords words = pageWordsOf(article);
  // The parts, in the order the page has them.
  struct Fill {
    Part part;
    std::string text;
  };
  Fill fills[] = {
      {title, htmlEscaped(words.title)}, {description, htmlEscaped(words.description)}, {block, base64(article)}};
  std::sort(std::begin(fills), std::end(fills),
            [](const Fill& a, const Fill& b) { return a.part.begin < b.part.begin; });
  std::string out;
  std::size_t from = 0;
  for (const Fill& fill : fills) {
    out.append(page.substr(from, fill.part.begin - from));
    out += fill.text;
    from = fill.part.end;
  }
  out.append(page.substr(from));
  return out;
}

}  // namespace tools::zuv_check
