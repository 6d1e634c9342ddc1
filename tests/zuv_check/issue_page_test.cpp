// The issue's page for another article: its block, title and description
// the article's, every other byte the page's own, and a page that is not
// the issue's refused.

#include "tools/zuv_check/issue_page.h"

#include <nettle/base64.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "fixture_lines.h"

namespace {

using testing_support::FixtureLines;
using testing_support::joined;
using testing_support::lineAt;
using testing_support::validLines;

// The parts of the issue's page the article fills, around the page's own
// script; its hash (from Python's hashlib) in the policy.
std::string fixturePage(const std::string& script, const std::string& policy_hash) {
  return "<!doctype html>\n<head>\n<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
         "script-src 'sha256-" +
         policy_hash +
         "' 'wasm-unsafe-eval'\">\n<title>ZUV issue #5 (August 1995)</title>\n"
         "<meta name=\"description\" content=\"The bundled issue\">\n</head>\n<body>\n"
         "<script id=\"zuv-article\" type=\"application/octet-stream\">T0xE</script>\n<script>" +
         script + "</script>\n</body>\n";
}
const std::string kScript = "run();";
const std::string kScriptHash = "vUOElbTHLp1UxxGV/I6teJfpCV5vgaasYjEhPKN2fqQ=";

// An article whose section 1 (lines 27..62) opens as issues do: a rule, the
// heading with the section's name and the issue's, a rule, then the text.
FixtureLines issueSix() {
  FixtureLines lines = validLines(960);
  lineAt(lines, 27) = " ======\r\n";
  lineAt(lines, 28) = "  EDITORIAL                    ZUV issue #6 & \"more\", 3 Oct '95\r\n";
  lineAt(lines, 29) = " ======\r\n";
  lineAt(lines, 30) = "\r\n";
  lineAt(lines, 31) = "  Welcome <back>!  Caf\x82 time.\r\n";
  return lines;
}

TEST(IssuePage, TakesTheArticleItsTitleAndItsFirstWords) {
  const FixtureLines lines = issueSix();
  const std::vector<std::uint8_t> article = joined(lines);
  const std::string page = tools::zuv_check::pageWithArticle(fixturePage(kScript, kScriptHash), "page.html", article);

  const tools::zuv_check::PageWords words = tools::zuv_check::pageWordsOf(article);
  EXPECT_EQ(words.title, "ZUV issue #6 & \"more\", 3 Oct '95");
  EXPECT_THAT(words.description, testing::StartsWith("Welcome <back>! Caf\u00e9 time. line 32 line 33"));
  // Cut at a word, the ellipsis within the 160 characters.
  const auto characters = std::count_if(words.description.begin(), words.description.end(),
                                        [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; });
  EXPECT_GT(characters, 150);
  EXPECT_LE(characters, 160);
  EXPECT_THAT(words.description, testing::EndsWith(" line\u2026"));

  std::string expected = fixturePage(kScript, kScriptHash);
  const auto replace = [&expected](const std::string& old_text, const std::string& new_text) {
    expected.replace(expected.find(old_text), old_text.size(), new_text);
  };
  replace("ZUV issue #5 (August 1995)", "ZUV issue #6 &amp; &quot;more&quot;, 3 Oct &#39;95");
  const std::string after_time = words.description.substr(words.description.find(" time.") + 6);
  replace("The bundled issue", "Welcome &lt;back&gt;! Caf\u00e9 time." + after_time);
  // The article's own bytes, as base64 (decoded by nettle's decoder).
  const std::size_t block = page.find("application/octet-stream\">") + 26;
  const std::string encoded = page.substr(block, page.find("</script>", block) - block);
  std::vector<std::uint8_t> decoded(BASE64_DECODE_LENGTH(encoded.size()));
  base64_decode_ctx context;
  base64_decode_init(&context);
  std::size_t decoded_size = decoded.size();
  ASSERT_EQ(base64_decode_update(&context, &decoded_size, decoded.data(), encoded.size(), encoded.data()), 1);
  ASSERT_EQ(base64_decode_final(&context), 1);
  decoded.resize(decoded_size);
  EXPECT_EQ(decoded, article);
  replace("T0xE", encoded);
  EXPECT_TRUE(page == expected) << "differs from byte "
                                << std::mismatch(page.begin(), page.end(), expected.begin(), expected.end()).first -
                                       page.begin();
}

// A page that is not the issue's, or whose policy would stop its script,
// gives no page: the error names what it lacks.
TEST(IssuePage, RefusesAPageThatIsNotTheIssues) {
  const std::vector<std::uint8_t> article = joined(issueSix());
  const std::string page = fixturePage(kScript, kScriptHash);
  const auto without = [&page](const std::string& part) {
    std::string cut = page;
    cut.erase(cut.find(part), part.size());
    return cut;
  };
  const struct {
    std::string page;
    const char* error;
  } cases[] = {
      {without("<script id=\"zuv-article\" type=\"application/octet-stream\">T0xE</script>"),
       "page.html: not the issue's page: no article block"},
      {without("<title>ZUV issue #5 (August 1995)</title>"), "page.html: not the issue's page: no title"},
      {without("<meta name=\"description\" content=\"The bundled issue\">"),
       "page.html: not the issue's page: no description"},
      {fixturePage("run(2);", kScriptHash),
       "page.html: its Content-Security-Policy does not name one of its scripts by hash, so it would not run"},
      {"<p>hello</p>", "page.html: not the issue's page: no Content-Security-Policy"},
      {fixturePage("run(\"<script>\");", "ftmiufr15ZZa24rQeoMnZlsSn8iyp/tp+ieo4fW/lrg="), ""},
  };
  for (const auto& c : cases) {
    try {
      tools::zuv_check::pageWithArticle(c.page, "page.html", article);
      EXPECT_STREQ(c.error, "") << "taken";
    } catch (const tools::zuv_check::PageError& error) {
      EXPECT_EQ(error.what(), std::string(c.error));
    }
  }
}

}  // namespace
