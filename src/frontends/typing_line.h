// The reader's typing line beside the program, shared by the window, the
// terminal and the text front end: one line where the reader finds a word
// in the whole issue and chooses among the bookmarks. Each front end only
// shows it (what `shown` gives, at the bottom of the screen; or, told as
// lines, what `words` gives) and hands it the keys; the reading's owner,
// which knows the article, answers what the reader asked (takeRequest)
// with the lines to choose from or a line to say.
//
// Its keys are keys the program never acts on: Alt+/ (find) and Alt+Down
// (the bookmarks' list) are combinations of the enhanced keyboard, which the
// program's INT 16h function 00h passes over as it passes over Alt+Left
// (bios_key_forms.h), so no front end has a keystroke for them; Alt+B (add
// a bookmark) is a keystroke of the 84-key keyboard (ASCII 0, scan code
// 30h), which the program reads and acts on in no way but as any key does,
// stopping a Home or End run: the front ends take it, so a bookmark stops
// nothing. While the line is open every key is the line's and none reaches
// the program, but the break key (which closes the line and stops the
// program, as the reader asks) and the front end's own controls (full
// screen, sound, a picture). Emulated time goes on meanwhile: the music and
// the raster bar play on under the line, and the owner answers at the next
// sync point, which a held machine would never reach.
//
//   Alt+/      "Find: " and the word typed; Backspace, Enter finds, Esc closes
//   hits       "hit 2 of 10 — Section 4, line 120: words"; Up, Down choose,
//              Enter goes there, Backspace edits the word again, Esc closes
//   Alt+B      the owner adds a bookmark and tells so ("Bookmarked: NAME"),
//              shown until the next key, which goes on as ever
//   Alt+Down   "bookmark 1 of 3 — NAME"; Up, Down, Enter goes there, Delete
//              removes it, Esc closes
//   said       a line the owner says (no hit, a bookmark added): the next key
//              closes it, and goes no further
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "frontends/host_key.h"
#include "pc/front_end.h"
#include "pc/vga_text.h"

namespace frontends {

enum class ChoiceList { hits, bookmarks };

// What the reader asked of the line, for the reading's owner.
struct LineRequest {
  enum class Kind {
    find,           // `text` (UTF-8) in the whole issue: answered by showChoices(hits) or say
    addBookmark,    // the place being read: answered by say
    listBookmarks,  // answered by showChoices(bookmarks) or say
    goTo,           // to choice `choice` of `list`; the line has closed
    remove,         // bookmark `choice`: answered by the list left
  };
  Kind kind = Kind::find;
  std::string text;
  ChoiceList list = ChoiceList::hits;
  int choice = 0;
  friend bool operator==(const LineRequest&, const LineRequest&) = default;
};

// What the line holds, whole (not cut to the screen's row), for a front end
// that tells it in words rather than showing it on a row.
struct LineWords {
  enum class Kind {
    closed,    // never opened, or closed by the reader (Esc, the break key)
    chosen,    // closed on a choice: the reading goes there
    typing,    // `text`: the word typed so far
    finding,   // `text`: the word sought, the owner yet to answer
    choosing,  // `text`: the choice, "hit 2 of 10 — Section 4, line 120: words"
    said,      // `text`: what the owner says; the next key closes the line
    told,      // `text`: what was done; the next key goes on as ever
  };
  Kind kind = Kind::closed;
  ChoiceList list = ChoiceList::hits;  // what `choosing` chooses among
  std::string text;                    // UTF-8
  friend bool operator==(const LineWords&, const LineWords&) = default;
};

class TypingLine {
 public:
  // The widest the line is shown: the screen's row.
  static constexpr int kColumns = pc::kTextColumns;
  // What the word typed follows.
  static constexpr std::string_view kFindPrompt = "Find: ";

  // Whether the line is open: while it is, every key is its own.
  bool isOpen() const { return isShown() && mode_ != Mode::told; }
  // Whether it is shown: open, or telling what was done.
  bool isShown() const { return mode_ != Mode::closed && mode_ != Mode::chosen; }
  // Takes a host key: the line's own keys at any time, every other key
  // while it is open. False for a key that goes where it always goes (any
  // while closed; the break key and the front end's own controls while
  // open, the break key closing the line).
  bool take(const HostKey& key);
  // What the reader asked since the last take, if anything.
  std::optional<LineRequest> takeRequest();

  // The owner's answers: lines to choose from (none: said as `said`); a
  // line to say, which holds the next key (a find that found nothing, where
  // the reader's Esc must not end the issue); or what was done, which the
  // next key takes away and goes on as ever (a bookmark added).
  void showChoices(ChoiceList list, std::vector<std::string> choices, std::string_view said);
  void say(std::string words);
  void tell(std::string words);
  void close();

  // The line as shown, UTF-8, at most kColumns characters (a longer one cut,
  // its end "…"; a long word typed shows its end); empty while closed.
  std::string shown() const;
  // What it holds, whole.
  LineWords words() const;

 private:
  using Mode = LineWords::Kind;
  // The choice shown, whole: "hit 2 of 10 — NAME".
  std::string choiceText() const;
  void ask(LineRequest request) { request_ = std::move(request); }

  Mode mode_ = Mode::closed;
  std::string word_;  // UTF-8
  ChoiceList list_ = ChoiceList::hits;
  std::vector<std::string> choices_;
  int chosen_ = 0;
  std::string said_;
  std::optional<LineRequest> request_;
};

// The line over the screen's bottom row, for a front end with no row of its
// own below the screen: the frame's bottom row shows the line's glyphs in
// code page 437 all through the frame, bright white on blue, a character the
// code page lacks as the nearest it has (a dash as a box-drawing line) or
// '?'; the front end draws the frame as any other.
void putOnBottomRow(std::string_view line, pc::Frame& frame);

}  // namespace frontends
