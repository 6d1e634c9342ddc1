#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "article/layout.h"
#include "frontends/headless/capture_script.h"
#include "pc/pc_keys.h"
#include "run_viewer.h"
#include "tools/place_text.h"

namespace tools {
namespace {

using testing_support::readFile;
using testing_support::TempDir;
using testing_support::writeFile;

// The bundled issue in a folder of its own, for zuv-capture to run there,
// with the article's lines (from 1) as the file has them.
class IssueFolder {
 public:
  IssueFolder() : article_(readFile(std::filesystem::path(ZUV_ISSUE_DIR) / "zuv-05.txt")), lines_(1) {
    writeFile(dir_ / "zuv-05.txt", article_);
    std::istringstream in(article_);
    for (std::string line; std::getline(in, line);) lines_.push_back(line.substr(0, line.find('\r')));
  }

  const TempDir& dir() const { return dir_; }

  // zuv-capture's exit status on `script`, written to the folder, run at
  // `speed` (ZUV_SPEED) when one is given.
  int capture(const std::string& script, std::string_view speed = {}) const {
    writeFile(dir_ / "place.zuv", script);
    const std::string setting = speed.empty() ? std::string() : "ZUV_SPEED=" + std::string(speed) + " ";
    const std::string command =
        "cd '" + dir_.path().string() + "' && " + setting + "'" + ZUV_CAPTURE_PROGRAM + "' place.zuv >/dev/null 2>&1";
    return WEXITSTATUS(std::system(command.c_str()));
  }

  // Whether the screen the script wrote to shot.txt has line `line` of
  // section `section` at its window's top (a line past the last page: the
  // last page's), in the window's first row after the scroll marker in
  // column 1.
  testing::AssertionResult showsAtTop(int section, int line) const {
    const article::Section shown = article::kSectionTable.section(section);
    std::istringstream shot(readFile(dir_ / "shot.txt"));
    std::string row;
    for (int r = 0; r <= shown.headerRows; ++r) std::getline(shot, row);
    // Section 2 fits its window whole: its top stays its first line.
    const int top = std::min(shown.startLine + line - 1, article::highestTopLine(shown));
    const std::string& expected = lines_[static_cast<std::size_t>(top)];
    if (row.find(expected.substr(1, 60)) != std::string::npos) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "the window's first row is \"" << row << "\", not line " << top;
  }

 private:
  TempDir dir_;
  std::string article_;
  std::vector<std::string> lines_;
};

TEST(PlaceText, BothFormsReadBackWithTheirVersionAndFingerprint) {
  const std::string bytes = "a";
  EXPECT_EQ(articleFingerprint({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}), "e40c292c");

  const Place short_form = placeFromText("#" + shortPlaceText("e40c292c", 4, 120));
  EXPECT_EQ(short_form.format, kPlaceFormat);
  EXPECT_EQ(short_form.fingerprint, "e40c292c");
  EXPECT_EQ(short_form.section, 4);
  EXPECT_EQ(short_form.line, 120);
  EXPECT_NO_THROW(checkPlaceArticle(short_form, "e40c292c"));
  EXPECT_THROW(checkPlaceArticle(short_form, "e40c292d"), PlaceError);
  // Typed by hand: no fingerprint, nothing to check; the line defaults to 1.
  const Place typed = placeFromText("s=2");
  EXPECT_NO_THROW(checkPlaceArticle(typed, "e40c292d"));
  EXPECT_EQ(typed.line, 1);

  const std::vector<frontends::headless::KeyEvent> reading = {
      {pc::EmulatedTime{7 * pc::kNsPerSecond}, {{pc::kKeyRight}}},
      {pc::EmulatedTime{9 * pc::kNsPerSecond}, {{pc::kKeyDown}, {pc::kKeyEscape}}},
  };
  const Place exact = placeFromText(exactPlaceText("e40c292c", reading));
  EXPECT_EQ(exact.section, 0);
  ASSERT_EQ(exact.reading.size(), 2u);
  EXPECT_EQ(exact.reading[1].time, reading[1].time);
  EXPECT_EQ(exact.reading[1].keys[1].keystroke, pc::kKeyEscape);
  const PlaceKeys keys = keysToPlace(exact);
  EXPECT_EQ(keys.reached, reading[1].time);
}

TEST(PlaceText, RefusesWhatIsNoPlaceAndLaterFormatsInOneLine) {
  const struct {
    const char* text;
    const char* refusal;
  } cases[] = {
      {"", "it is empty"},
      {"s=9", "s=9 is no section (1 to 8)"},
      {"s=0&l=3", "s=0 is no section"},
      {"s=1&l=0", "l=0 is no line"},
      {"s=1&l=2x", "l=2x is no line"},
      {"s=1&l=99999999999", "is no line"},
      {"l=4", "gives no section (s) and no reading (r)"},
      {"s=1&q=2", "'q' is not a part of a place"},
      {"s", "'s' is not NAME=VALUE"},
      {"a=XYZ&s=1", "a=XYZ is not 8 hex digits"},
      {"v=0&s=1", "v=0 is no format"},
      {"v=2&s=1", "the place is of a later format (v=2) than this zuv reads (v=1)"},
      {"v=2&zz=what", "of a later format (v=2)"},
      {"s=1&r=1~0050", "both a reading (r) and a section and line (s, l)"},
      {"r=39c~004", "the address's reading is broken at key event 1"},
  };
  for (const auto& c : cases) {
    try {
      placeFromText(c.text);
      ADD_FAILURE() << c.text << " was taken";
    } catch (const PlaceError& error) {
      EXPECT_NE(std::string(error.what()).find(c.refusal), std::string::npos) << c.text << ": " << error.what();
      EXPECT_EQ(std::string(error.what()).find('\n'), std::string::npos);
    }
  }
}

// The short form's keys, run by zuv-capture on the bundled issue at either
// speed, put the section's line at the window's top (a line past the last
// page: the last page).
TEST(PlaceText, ShortFormReachesItsLineInItsSectionAtEitherSpeed) {
  const IssueFolder issue;
  const struct {
    int section;
    int line;
  } cases[] = {{1, 1}, {1, 10}, {4, 120}, {2, 3}, {8, 5000}, {6, 17}};
  for (const char* speed : {"pc486", "host"}) {
    for (const auto& c : cases) {
      const Place place = placeFromText(
          shortPlaceText(articleFileFingerprint((issue.dir() / "zuv-05.txt").string()), c.section, c.line));
      const PlaceKeys keys = keysToPlace(place);
      const double shot_s = static_cast<double>(keys.reached.ns) / pc::kNsPerSecond + 8;
      const std::string script = "place " + shortPlaceText(place.fingerprint, c.section, c.line) + "\nat " +
                                 std::to_string(shot_s) + " screen shot.txt\nuntil " + std::to_string(shot_s + 1) +
                                 "\n";
      ASSERT_EQ(issue.capture(script, speed), 124) << speed << ": " << script;
      EXPECT_TRUE(issue.showsAtTop(c.section, c.line)) << speed << " s=" << c.section << " l=" << c.line;
    }
  }
}

// From wherever the viewer stands (each section keeps its own top line),
// the keys to a section and line reach it: up a page at a time and line by
// line, to another section with its kept top, and across the issue.
TEST(PlaceText, KeysFromAPlaceReachAnotherWhereverEachSectionStands) {
  const IssueFolder issue;
  const struct {
    int from_section, from_line, section, line;
  } cases[] = {{4, 300, 4, 11}, {4, 300, 2, 3}, {4, 300, 1, 1}, {1, 1, 8, 5}};
  for (const auto& c : cases) {
    Place start;
    start.section = c.from_section;
    start.line = c.from_line;
    const PlaceKeys there = keysToPlace(start);
    ViewerPlace from;
    from.section = c.from_section;
    from.tops[static_cast<std::size_t>(c.from_section)] =
        static_cast<std::int16_t>(article::kSectionTable.section(c.from_section).startLine + c.from_line - 1);
    const PlaceKeys on = keysFrom(keyReadAfter(there.reached), from, c.section, c.line);
    std::vector<frontends::headless::KeyEvent> keys = there.keys;
    keys.insert(keys.end(), on.keys.begin(), on.keys.end());
    const pc::EmulatedTime shot_at{on.reached.ns + 2 * pc::kNsPerSecond};
    const std::string script =
        frontends::headless::readingScript(keys, pc::EmulatedTime{shot_at.ns + pc::kNsPerSecond}) + "at " +
        std::to_string(static_cast<double>(shot_at.ns) / pc::kNsPerSecond) + " screen shot.txt\n";
    ASSERT_EQ(issue.capture(script), 124) << script;
    EXPECT_TRUE(issue.showsAtTop(c.section, c.line))
        << c.from_section << "," << c.from_line << " to " << c.section << "," << c.line;
  }
}

// A link carries the article's fingerprint: on an article with one byte
// changed it is refused, with its line, before the run.
TEST(PlaceText, APlaceOnAnotherArticleIsRefusedBeforeTheRun) {
  TempDir dir;
  std::string article = readFile(std::filesystem::path(ZUV_ISSUE_DIR) / "zuv-05.txt");
  writeFile(dir / "zuv-05.txt", article);
  const std::string place = shortPlaceText(articleFileFingerprint((dir / "zuv-05.txt").string()), 3, 2);
  article[article.size() / 2] ^= 1;
  writeFile(dir / "zuv-05.txt", article);
  writeFile(dir / "place.zuv", "place " + place + "\nuntil 30\n");
  const std::string command =
      "cd '" + dir.path().string() + "' && '" + ZUV_CAPTURE_PROGRAM + "' place.zuv 2>said.txt >/dev/null";
  EXPECT_EQ(WEXITSTATUS(std::system(command.c_str())), 125);
  EXPECT_NE(readFile(dir / "said.txt").find("place.zuv:1: the place was made on another article"), std::string::npos)
      << readFile(dir / "said.txt");
  const std::string zuv =
      "cd '" + dir.path().string() + "' && '" + ZUV_PROGRAM + "' --place '" + place + "' 2>said.txt >/dev/null";
  EXPECT_EQ(WEXITSTATUS(std::system(zuv.c_str())), 125);
  EXPECT_NE(readFile(dir / "said.txt").find("zuv: --place: the place was made on another article"), std::string::npos)
      << readFile(dir / "said.txt");
}

}  // namespace
}  // namespace tools
