#include "frontends/typing_line.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "pc/pc_keys.h"
#include "test_frames.h"

namespace frontends {
namespace {

const HostKey kFind{HostKey::Kind::findKey, {}};
const HostKey kBookmark{HostKey::Kind::bookmarkKey, {}};
const HostKey kBookmarks{HostKey::Kind::bookmarksKey, {}};
HostKey key(pc::Keystroke stroke) { return {HostKey::Kind::keystroke, stroke}; }
HostKey typed(char c) { return key({static_cast<std::uint8_t>(c), 0}); }

void type(TypingLine& line, std::string_view text) {
  for (const char c : text) EXPECT_TRUE(line.take(typed(c))) << c;
}

std::size_t columnsOf(std::string_view utf8) {
  std::size_t columns = 0;
  for (const char c : utf8) columns += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return columns;
}

// Typing the word: every key is the line's while it is open, none while it
// is closed; Backspace takes a character back (one of code page 437's
// too), Enter finds a word (not an empty one), Esc closes.
TEST(TypingLine, TypesAWordAndAsksToFindIt) {
  TypingLine line;
  EXPECT_FALSE(line.take(key(pc::kKeyDown)));
  EXPECT_FALSE(line.take(typed('a')));
  EXPECT_EQ(line.shown(), "");
  EXPECT_TRUE(line.take(kFind));
  EXPECT_EQ(line.shown(), "Find: _");
  EXPECT_TRUE(line.take(key(pc::kKeyEnter)));
  EXPECT_FALSE(line.takeRequest()) << "an empty word is not sought";
  type(line, "AdLid");
  EXPECT_TRUE(line.take(key(pc::kKeyBackspace)));
  type(line, "b");
  EXPECT_TRUE(line.take(key({0x84, 0x28})));  // ä on a German keyboard
  EXPECT_TRUE(line.take(key(pc::kKeyBackspace)));
  // Keys the program would act on go nowhere while the line is open.
  EXPECT_TRUE(line.take(key(pc::kKeyDown)));
  EXPECT_TRUE(line.take({HostKey::Kind::back, {}}));
  EXPECT_TRUE(line.take({HostKey::Kind::pauseKey, {}}));
  EXPECT_TRUE(line.take({}));  // a key whose text comes after it
  EXPECT_EQ(line.shown(), "Find: AdLib_");
  EXPECT_FALSE(line.takeRequest());
  EXPECT_TRUE(line.take(key(pc::kKeyEnter)));
  EXPECT_EQ(line.takeRequest(), (LineRequest{LineRequest::Kind::find, "AdLib", ChoiceList::hits, 0}));
  EXPECT_FALSE(line.takeRequest()) << "taken once";
  EXPECT_EQ(line.shown(), "Find: AdLib");
  EXPECT_TRUE(line.take(key(pc::kKeyEscape)));
  EXPECT_FALSE(line.isOpen());
  EXPECT_EQ(line.words(), LineWords{});
  // Opened again, the line starts afresh.
  line.take(kFind);
  type(line, "\x84");
  EXPECT_EQ(line.shown(), "Find: \u00e4_");
}

// The hits: Up and Down choose (held at either end), Enter goes to the one
// chosen and closes the line, Backspace or a letter go back to the word.
TEST(TypingLine, ChoosesAmongTheHitsAndGoesToOne) {
  TypingLine line;
  line.take(kFind);
  type(line, "AdLib");
  line.take(key(pc::kKeyEnter));
  line.takeRequest();
  line.showChoices(ChoiceList::hits, {"Section 1, line 12: one", "Section 4, line 9: two", "Section 6, line 3: three"},
                   "none");
  EXPECT_EQ(line.shown(), "hit 1 of 3 \u2014 Section 1, line 12: one");
  line.take(key(pc::kKeyUp));
  EXPECT_EQ(line.shown(), "hit 1 of 3 \u2014 Section 1, line 12: one");
  for (int i = 0; i < 3; ++i) line.take(key(pc::kKeyDown));
  EXPECT_EQ(line.shown(), "hit 3 of 3 \u2014 Section 6, line 3: three");
  line.take(key(pc::kKeyUp));
  line.take(key(pc::kKeyDelete));  // removes no hit
  EXPECT_FALSE(line.takeRequest());
  EXPECT_TRUE(line.take(key(pc::kKeyEnter)));
  EXPECT_EQ(line.takeRequest(), (LineRequest{LineRequest::Kind::goTo, "", ChoiceList::hits, 1}));
  EXPECT_FALSE(line.isOpen());
  EXPECT_EQ(line.words().kind, LineWords::Kind::chosen) << "closed on a choice, not by the reader";
  EXPECT_FALSE(line.take(key(pc::kKeyDown))) << "closed: the key is the program's";

  line.take(kFind);
  type(line, "FM");
  line.take(key(pc::kKeyEnter));
  line.showChoices(ChoiceList::hits, {"Section 2, line 1: FM"}, "none");
  line.take(key(pc::kKeyBackspace));
  EXPECT_EQ(line.shown(), "Find: F_");
  type(line, "Mx");
  line.take(key(pc::kKeyEnter));
  line.showChoices(ChoiceList::hits, {"Section 2, line 1: FM"}, "none");
  type(line, "y");
  EXPECT_EQ(line.shown(), "Find: FMxy_");
}

// The bookmarks: added and listed by the owner's answer; Delete asks to
// remove the one chosen, and the list left keeps the place; Esc closes.
TEST(TypingLine, ListsTheBookmarksAndRemovesOne) {
  TypingLine line;
  EXPECT_TRUE(line.take(kBookmark));
  EXPECT_EQ(line.takeRequest(), (LineRequest{LineRequest::Kind::addBookmark, "", ChoiceList::hits, 0}));
  EXPECT_FALSE(line.isOpen()) << "opened by the owner's answer";
  line.tell("Bookmarked: Section 5 of 8: REVIEWS \u2014 Needs: 386");
  EXPECT_EQ(line.shown(), "Bookmarked: Section 5 of 8: REVIEWS \u2014 Needs: 386");
  EXPECT_TRUE(line.isShown());
  EXPECT_FALSE(line.isOpen());
  // What was done is shown until the next key, which goes on as ever...
  EXPECT_FALSE(line.take(key(pc::kKeyLeft)));
  EXPECT_FALSE(line.isShown());
  // ...but a line said holds the next key: no Esc meant for the line ends
  // the issue.
  line.say("\"Zork\" is nowhere in the issue.");
  EXPECT_TRUE(line.isOpen());
  EXPECT_TRUE(line.take(key(pc::kKeyEscape)));
  EXPECT_FALSE(line.isShown());

  EXPECT_TRUE(line.take(kBookmarks));
  EXPECT_EQ(line.takeRequest(), (LineRequest{LineRequest::Kind::listBookmarks, "", ChoiceList::bookmarks, 0}));
  line.showChoices(ChoiceList::bookmarks, {"one", "two", "three"}, "no bookmarks");
  line.take(key(pc::kKeyDown));
  line.take(key(pc::kKeyDown));
  EXPECT_EQ(line.shown(), "bookmark 3 of 3 \u2014 three");
  line.take(key(pc::kKeyDelete));
  EXPECT_EQ(line.takeRequest(), (LineRequest{LineRequest::Kind::remove, "", ChoiceList::bookmarks, 2}));
  line.showChoices(ChoiceList::bookmarks, {"one", "two"}, "no bookmarks");
  EXPECT_EQ(line.shown(), "bookmark 2 of 2 \u2014 two");
  line.take(key(pc::kKeyDelete));
  line.showChoices(ChoiceList::bookmarks, {"one"}, "no bookmarks");
  line.take(key(pc::kKeyDelete));
  line.showChoices(ChoiceList::bookmarks, {}, "no bookmarks");
  EXPECT_EQ(line.shown(), "no bookmarks");
  line.take(key(pc::kKeyEscape));
  EXPECT_FALSE(line.isOpen());
  EXPECT_FALSE(line.take(key(pc::kKeyEscape)));
}

// The break key closes the line and goes on to the program; the front end's
// own controls act as ever.
TEST(TypingLine, TheBreakKeyAndTheFrontEndsControlsAreNotTheLines) {
  for (const HostKey::Kind kind : {HostKey::Kind::breakKey, HostKey::Kind::muteKey, HostKey::Kind::volumeUp,
                                   HostKey::Kind::toggleFullScreen, HostKey::Kind::screenshotKey}) {
    TypingLine line;
    line.take(kFind);
    EXPECT_FALSE(line.take({kind, {}})) << static_cast<int>(kind);
    EXPECT_EQ(line.isOpen(), kind != HostKey::Kind::breakKey) << static_cast<int>(kind);
  }
}

// One line of at most 80 columns: a long choice is cut at its end, a long
// word shows its end, where the reader types.
TEST(TypingLine, IsShownInAtMostEightyColumns) {
  TypingLine line;
  line.take(kFind);
  const std::string word = "0123456789abcdefghijklmnopqrstuvwxyz0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789XYZ!";
  type(line, word);
  std::string shown = line.shown();
  EXPECT_EQ(columnsOf(shown), 80u) << shown;
  EXPECT_TRUE(shown.starts_with("Find: \u2026")) << shown;
  EXPECT_TRUE(shown.ends_with("XYZ!_")) << shown;
  // Its words are whole, for a front end that tells them.
  EXPECT_EQ(line.words(), (LineWords{LineWords::Kind::typing, ChoiceList::hits, word}));
  line.take(key(pc::kKeyEnter));
  EXPECT_EQ(line.takeRequest()->text, word) << "the whole word is sought";
  const std::string words(100, 'w');
  line.showChoices(ChoiceList::hits, {"Section 4, line 120: " + words, "Section 4, line 121: short"}, "none");
  shown = line.shown();
  EXPECT_EQ(columnsOf(shown), 80u) << shown;
  EXPECT_TRUE(shown.starts_with("hit 1 of 2 \u2014 Section 4, line 120: www")) << shown;
  EXPECT_TRUE(shown.ends_with("w\u2026")) << shown;
  EXPECT_EQ(line.words().text, "hit 1 of 2 \u2014 Section 4, line 120: " + words);
  line.take(key(pc::kKeyDown));
  EXPECT_EQ(line.shown(), "hit 2 of 2 \u2014 Section 4, line 121: short");
  line.say(std::string(80, 's'));
  EXPECT_EQ(line.shown(), std::string(80, 's')) << "80 columns fit";
}

// Where the terminal has no row below the screen (and always in the
// window), the line is the frame's bottom row all through the frame: in code
// page 437 (a dash as the box-drawing line), bright white on blue, padded
// to the row's end; a write the program made to that row within the frame
// shows no more, and the other rows stay the program's.
TEST(TypingLine, PutOnTheBottomRowItIsThatRowAllThroughTheFrame) {
  pc::Frame frame = testing::blankFrame();
  testing::putText(frame, 23, 0, "the row above", 0x0E);
  testing::putText(frame, 24, 0, "the program's bottom row", 0x0E);
  const pc::Frame before = frame;
  frame.text_at_start = frame.text;
  pc::TextRowWrite row_write{200, 24, {}};
  std::copy_n(frame.text.begin() + 24 * 160, 160, row_write.cells.begin());
  frame.text_writes.push_back(row_write);
  frame.text_writes.push_back({200, 23, {}});
  putOnBottomRow("hit 1 of 2 \u2014 \u00e4\u2603\u2026", frame);
  const std::string glyphs = "hit 1 of 2 \xc4 \x84?\xaf";
  for (int column = 0; column < 80; ++column) {
    const auto cell = static_cast<std::size_t>((24 * 80 + column) * 2);
    const char expected = column < static_cast<int>(glyphs.size()) ? glyphs[static_cast<std::size_t>(column)] : ' ';
    EXPECT_EQ(frame.text[cell], static_cast<std::uint8_t>(expected)) << column;
    EXPECT_EQ(frame.text[cell + 1], 0x1F) << column;
    EXPECT_EQ(frame.text_at_start[cell], frame.text[cell]) << column;
    EXPECT_EQ(frame.text_at_start[cell + 1], 0x1F) << column;
  }
  ASSERT_EQ(frame.text_writes.size(), 1u);
  EXPECT_EQ(frame.text_writes[0].row, 23);
  EXPECT_TRUE(std::equal(frame.text.begin(), frame.text.begin() + 24 * 160, before.text.begin()));
}

}  // namespace
}  // namespace frontends
