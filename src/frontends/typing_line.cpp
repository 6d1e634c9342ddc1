#include "frontends/typing_line.h"

#include <algorithm>
#include <span>
#include <utility>

#include "pc/cp437.h"
#include "pc/pc_keys.h"

namespace frontends {

namespace {

constexpr std::string_view kCursor = "_";
constexpr std::string_view kCut = "\u2026";

// The characters of UTF-8 text.
std::vector<char32_t> charactersOf(std::string_view utf8) {
  std::vector<char32_t> characters;
  while (!utf8.empty()) {
    const std::optional<pc::DecodedUtf8> decoded = pc::decodeUtf8(utf8);
    if (!decoded) {
      characters.push_back(U'?');
      utf8.remove_prefix(1);
      continue;
    }
    characters.push_back(decoded->character);
    utf8.remove_prefix(decoded->length);
  }
  return characters;
}

std::string utf8Of(const std::vector<char32_t>& characters, std::size_t first, std::size_t end) {
  std::string text;
  for (std::size_t i = first; i < end; ++i) pc::appendUtf8(text, characters[i]);
  return text;
}

// `text` in at most kColumns characters, its end cut with "…".
std::string cutToTheLine(std::string_view text) {
  const std::vector<char32_t> characters = charactersOf(text);
  constexpr auto kColumns = static_cast<std::size_t>(TypingLine::kColumns);
  if (characters.size() <= kColumns) return std::string(text);
  return utf8Of(characters, 0, kColumns - 1) + std::string(kCut);
}

bool isCharacter(const pc::Keystroke& key) { return key.ascii >= 0x20 && key.ascii != 0x7F; }

}  // namespace

bool TypingLine::take(const HostKey& key) {
  switch (key.kind) {
    case HostKey::Kind::findKey:
      mode_ = Mode::typing;
      word_.clear();
      return true;
    case HostKey::Kind::bookmarkKey: ask({LineRequest::Kind::addBookmark, {}, ChoiceList::hits, 0}); return true;
    case HostKey::Kind::bookmarksKey:
      ask({LineRequest::Kind::listBookmarks, {}, ChoiceList::bookmarks, 0});
      return true;
    case HostKey::Kind::breakKey: close(); return false;
    case HostKey::Kind::keystroke: break;
    case HostKey::Kind::back:
    case HostKey::Kind::pauseKey:
    case HostKey::Kind::nothing:
      if (mode_ == Mode::told) close();
      return isOpen();
    case HostKey::Kind::toggleFullScreen:
    case HostKey::Kind::suspendKey:
    case HostKey::Kind::muteKey:
    case HostKey::Kind::volumeUp:
    case HostKey::Kind::volumeDown:
    case HostKey::Kind::screenshotKey: return false;
  }
  const pc::Keystroke stroke = key.keystroke;
  const bool escape = stroke.ascii == pc::kKeyEscape.ascii;
  const bool enter = stroke.ascii == pc::kKeyEnter.ascii;
  const bool backspace = stroke.ascii == pc::kKeyBackspace.ascii;
  switch (mode_) {
    case Mode::closed:
    case Mode::chosen: return false;
    case Mode::told: close(); return false;
    case Mode::said: close(); return true;
    case Mode::finding:
      if (escape) close();
      return true;
    case Mode::typing:
      if (escape) {
        close();
      } else if (enter && !word_.empty()) {
        mode_ = Mode::finding;
        ask({LineRequest::Kind::find, word_, ChoiceList::hits, 0});
      } else if (backspace) {
        std::vector<char32_t> characters = charactersOf(word_);
        if (!characters.empty()) characters.pop_back();
        word_ = utf8Of(characters, 0, characters.size());
      } else if (isCharacter(stroke)) {
        pc::appendUtf8(word_, pc::cp437ToUnicode(stroke.ascii));
      }
      return true;
    case Mode::choosing: {
      const int last = static_cast<int>(choices_.size()) - 1;
      if (escape) {
        close();
      } else if (stroke == pc::kKeyUp) {
        chosen_ = std::max(chosen_ - 1, 0);
      } else if (stroke == pc::kKeyDown) {
        chosen_ = std::min(chosen_ + 1, last);
      } else if (enter) {
        close();
        mode_ = Mode::chosen;
        ask({LineRequest::Kind::goTo, {}, list_, chosen_});
      } else if (stroke == pc::kKeyDelete && list_ == ChoiceList::bookmarks) {
        ask({LineRequest::Kind::remove, {}, list_, chosen_});
      } else if (list_ == ChoiceList::hits && (backspace || isCharacter(stroke))) {
        // The word again, to mend it.
        mode_ = Mode::typing;
        return take(key);
      }
      return true;
    }
  }
  return true;
}

std::optional<LineRequest> TypingLine::takeRequest() { return std::exchange(request_, std::nullopt); }

void TypingLine::showChoices(ChoiceList list, std::vector<std::string> choices, std::string_view said) {
  if (choices.empty()) {
    say(std::string(said));
    return;
  }
  // A list shown again after a removal keeps its place, as near as it can.
  chosen_ = mode_ == Mode::choosing && list == list_ ? std::min(chosen_, static_cast<int>(choices.size()) - 1) : 0;
  mode_ = Mode::choosing;
  list_ = list;
  choices_ = std::move(choices);
}

void TypingLine::say(std::string words) {
  mode_ = Mode::said;
  said_ = std::move(words);
}

void TypingLine::tell(std::string words) {
  mode_ = Mode::told;
  said_ = std::move(words);
}

void TypingLine::close() {
  mode_ = Mode::closed;
  choices_.clear();
}

std::string TypingLine::choiceText() const {
  return std::string(list_ == ChoiceList::hits ? "hit " : "bookmark ") + std::to_string(chosen_ + 1) + " of " +
         std::to_string(choices_.size()) + " \u2014 " + choices_[static_cast<std::size_t>(chosen_)];
}

LineWords TypingLine::words() const {
  switch (mode_) {
    case Mode::closed:
    case Mode::chosen: return {mode_, list_, {}};
    case Mode::typing:
    case Mode::finding: return {mode_, list_, word_};
    case Mode::choosing: return {mode_, list_, choiceText()};
    case Mode::said:
    case Mode::told: return {mode_, list_, said_};
  }
  return {};
}

std::string TypingLine::shown() const {
  switch (mode_) {
    case Mode::closed:
    case Mode::chosen: return {};
    case Mode::said:
    case Mode::told: return cutToTheLine(said_);
    case Mode::typing:
    case Mode::finding: {
      // The end of a long word shows, where the reader types.
      const std::string_view cursor = mode_ == Mode::typing ? kCursor : "";
      const std::vector<char32_t> word = charactersOf(word_);
      const std::size_t room = kColumns - kFindPrompt.size() - cursor.size();
      if (word.size() <= room) return std::string(kFindPrompt) + word_ + std::string(cursor);
      return std::string(kFindPrompt) + std::string(kCut) + utf8Of(word, word.size() - room + 1, word.size()) +
             std::string(cursor);
    }
    case Mode::choosing: return cutToTheLine(choiceText());
  }
  return {};
}

namespace {

void putOnBottomRow(const std::vector<char32_t>& characters, std::span<std::uint8_t> row) {
  constexpr std::uint8_t kWhiteOnBlue = 0x1F;
  for (std::size_t column = 0; column < static_cast<std::size_t>(pc::kTextColumns); ++column) {
    std::uint8_t glyph = ' ';
    if (column < characters.size()) {
      const char32_t c = characters[column];
      if (c == U'\u2014' || c == U'\u2013') {
        glyph = 0xC4;  // the box-drawing line: code page 437 has no dash
      } else if (c == U'\u2026') {
        glyph = 0xAF;  // », for the rest that does not fit
      } else {
        glyph = pc::unicodeToCp437(c).value_or(static_cast<std::uint8_t>('?'));
      }
    }
    row[column * pc::kBytesPerCell] = glyph;
    row[column * pc::kBytesPerCell + 1] = kWhiteOnBlue;
  }
}

}  // namespace

void putOnBottomRow(std::string_view line, pc::Frame& frame) {
  const std::vector<char32_t> characters = charactersOf(line);
  constexpr std::size_t kRowBytes = pc::kTextColumns * pc::kBytesPerCell;
  constexpr std::size_t kBottomRow = (pc::kTextRows - 1) * kRowBytes;
  putOnBottomRow(characters, std::span(frame.text).subspan(kBottomRow, kRowBytes));
  putOnBottomRow(characters, std::span(frame.text_at_start).subspan(kBottomRow, kRowBytes));
  std::erase_if(frame.text_writes, [](const pc::TextRowWrite& write) { return write.row == pc::kTextRows - 1; });
}

}  // namespace frontends
