// The page's program: the viewer on the machine, run again whenever the
// reader hands the page an article of their own. The page's script starts
// it on the first key or click (browsers start sound only after one).
//
// The page's address is a link to the place being read: its fragment holds
// the place in its exact form, the reading so far with the format's version
// and the article's fingerprint (tools/place_text.h), and a page opened on
// such an address, or on a short form's section and line, runs those keys
// again at host speed before the reader goes on; a place made on another
// article or in a later format is refused and the issue starts afresh.
// An article the page watches and that changes is read again at the same
// place. Each article is checked as zuv-check checks it, and one saved as
// UTF-8 is first made into the CP437 bytes the viewer shows.
#include <emscripten.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "article/article.h"
#include "article/layout.h"
#include "driver/program.h"
#include "frontends/calm_view.h"
#include "frontends/headless/capture_script.h"
#include "frontends/places/reading_runs.h"
#include "frontends/web/page_input.h"
#include "frontends/web/web_front_end.h"
#include "output/output_file.h"
#include "output/png.h"
#include "pc/machine.h"
#include "tools/input_file.h"
#include "tools/issue_find.h"
#include "tools/place_text.h"
#include "tools/reading_watch.h"
#include "tools/zuv_check/article_check.h"
#include "tools/zuv_check/cp437_conversion.h"
#include "tools/zuv_check/issue_text.h"

namespace {

frontends::web::WebFrontEnd* page_front_end = nullptr;
// Where the reader is, and the fingerprint of the article the run reads.
const tools::ShownPlace* page_shown_place = nullptr;
// The bytes of the article the run reads, as the reading's watch reads them.
const std::vector<std::uint8_t>* page_article = nullptr;
std::string page_fingerprint;
// Where the page's find takes the reading at its next run, if anywhere:
// the section and its line.
std::optional<std::pair<int, int>> page_going_to;
// The point of the page's timeline its next run goes back to, if any: the
// keys of the reading it keeps.
std::optional<std::size_t> page_going_back_to;

// Larger than any article the viewer can show all of (1,048 lines of at
// most 255 characters) by far: such a file is shown, not checked, as the
// program's memory holds it only a piece at a time.
constexpr std::size_t kMostCheckedBytes = 4 * 1024 * 1024;
frontends::CalmView* page_calm_view = nullptr;
// The last screenshot's PNG (zuv_screenshot).
std::vector<std::uint8_t> screenshot;

// The names of the key the page hands in (zuv_key_names).
constexpr std::size_t kKeyNameBytes = 64;
std::array<char, 2 * kKeyNameBytes> key_names{};
// Each name ends in a NUL within its half: the page writes at most
// kKeyNameBytes bytes with it (stringToUTF8).
std::string_view keyName() { return key_names.data(); }
std::string_view codeName() { return key_names.data() + kKeyNameBytes; }

}  // namespace

extern "C" {
// The page's side (page_library.js).
// Writes the article the reader chose into the program's folder, if any.
void zuv_page_prepare_run();
// The place the page's address holds (tools/place_text.h), or "".
char* zuv_page_place();
// The address held a place the page refuses, and why: the page says so and
// takes it out of the address.
void zuv_page_place_refused(const char* why);
// The page's address from here on: the exact form's head (its version and
// the article's fingerprint) and then the reading's text as it grows, each
// call only what the reading added. A run begun holds no reading yet.
void zuv_page_reading_begun(const char* head);
void zuv_page_reading_grew(const char* added);
// The place to carry on from, kept by the page for the article's next
// start: the reading less the Esc that ended it, once a run has ended.
void zuv_page_keep_place(const char* place);
// The name the reader's article came with (a dropped file's), or
// zuv-05.txt for the issue the page carries.
char* zuv_page_article_name();
// What the page says of the article it reads: the conversion's word, the
// checker's report, and whether the page made the article into what the
// viewer reads (then in zuv-05.txt, for the reader to save).
void zuv_page_article_checked(const char* conversion, const char* report, int fit, int converted);
// A save of the article read changed where its sections start: the
// checker's word of it for the section being read, shown beside the canvas
// for a few seconds.
void zuv_page_sections_moved(const char* note);
// The viewer shows section `section`, another than it showed last, after the
// reading's first `keys` keys (the page's timeline marks the key).
void zuv_page_section_changed(int keys, int section);

// The page's calls into the program (page/keys.js, page/touch.js).
//
// A key is named as a keydown event names it (`key`, `code`): the page
// writes both into the program's own buffer (zuv_key_names) and then calls
// with numbers only. A call that passed the names as strings would leave
// them on the program's stack until a sleep under way ends, and a burst of
// them (a paste, a long swipe) would run the stack out.

// The buffer the names go into: `key` at the start, `code` at
// kKeyNameBytes, each NUL-terminated (the page cuts a longer name).
EMSCRIPTEN_KEEPALIVE char* zuv_key_names() { return key_names.data(); }
EMSCRIPTEN_KEEPALIVE int zuv_key_name_bytes() { return static_cast<int>(kKeyNameBytes); }

// A keydown event named in the buffer; whether it was a key of the PC
// keyboard, which the page then keeps from the browser.
EMSCRIPTEN_KEEPALIVE int zuv_key_event(int shift, int ctrl, int alt) {
  const frontends::HostKey press = frontends::web::pageKeyFor(keyName(), codeName(), {shift != 0, ctrl != 0, alt != 0});
  if (page_front_end) {
    if (press.kind == frontends::HostKey::Kind::keystroke) page_front_end->queueKeystroke(press.keystroke);
    if (press.kind == frontends::HostKey::Kind::breakKey) page_front_end->queueBreak();
  }
  return press.kind != frontends::HostKey::Kind::nothing;
}
// The fingerprint of the article a run would read now (the bundled one
// before the first run): the page offers to carry on a reading kept for it.
EMSCRIPTEN_KEEPALIVE const char* zuv_article_fingerprint() {
  static std::string fingerprint;
  fingerprint = tools::articleFileFingerprint(article::kArticleFileName);
  return fingerprint.c_str();
}
// The page's find: the lines of the article a run would read now that hold
// `word` (UTF-8), one a line: the section, the line in the section (as the
// short form counts it), the article's line, and the line's words (a line
// holding a word has words: tools/issue_find.h, the same find as zuv's).
EMSCRIPTEN_KEEPALIVE const char* zuv_find(const char* word) {
  static std::string hits;
  hits.clear();
  std::vector<std::uint8_t> article;
  try {
    article = tools::readInputFile(article::kArticleFileName, kMostCheckedBytes, "the page finds in up to 4 MB");
  } catch (const tools::InputError&) {
    return hits.c_str();
  }
  for (const tools::FoundLine& hit : tools::findInIssue(article, word)) {
    hits += std::to_string(hit.section) + "\t" + std::to_string(hit.line) + "\t" + std::to_string(hit.article_line) +
            "\t" + hit.words + "\n";
  }
  return hits.c_str();
}
// Takes the reading to section `section` with its line `line` at the
// window's top, by the keys a reader would press from where they are: the
// next run (the page asks for one at the place) runs the reading again with
// those keys after it. The short form of that place, for a page not yet
// started, whose address it becomes.
EMSCRIPTEN_KEEPALIVE const char* zuv_go_to(int section, int line) {
  static std::string place;
  page_going_to = {section, line};
  page_going_back_to.reset();
  place = tools::shortPlaceText(tools::articleFileFingerprint(article::kArticleFileName), section, line);
  return place.c_str();
}
// Takes the reading back to a point of the page's timeline, as Back does:
// the next run (the page asks for one at the place) runs the reading's first
// `keys` keys again, up to the sync point where the next came in.
EMSCRIPTEN_KEEPALIVE void zuv_back_to(int keys) {
  page_going_back_to = static_cast<std::size_t>(std::max(keys, 0));
  page_going_to.reset();
}
// The name of a key of the reading as a capture script names it (Right,
// PgDn, a): `code` its ASCII code times 256 plus its scan code, -1 the
// break key.
EMSCRIPTEN_KEEPALIVE const char* zuv_key_name(int code) {
  static std::string name;
  name = frontends::headless::keyName(
      {{static_cast<std::uint8_t>(code >> 8), static_cast<std::uint8_t>(code & 0xFF)}, code < 0});
  return name.c_str();
}
// A bookmark of the place the reader is at ("" before the first section is
// shown): its section, its line, and its name, the section's and the top
// line's words ("Section 5 of 8: REVIEWS ... — Needs: 386, VGA, AdLib").
EMSCRIPTEN_KEEPALIVE const char* zuv_bookmark() {
  static std::string bookmark;
  bookmark.clear();
  if (!page_shown_place || !page_article || page_shown_place->section() == 0) return bookmark.c_str();
  const tools::Bookmark mark = tools::bookmarkAt(*page_article, page_shown_place->place());
  bookmark = std::to_string(mark.section) + "\t" + std::to_string(mark.line) + "\t" + mark.name;
  return bookmark.c_str();
}
// The short form of the place the reader is at ("" before the first section
// is shown): the page's "Copy link".
EMSCRIPTEN_KEEPALIVE const char* zuv_place_link() {
  static std::string link;
  link = page_shown_place && page_shown_place->section() > 0
             ? tools::shortPlaceText(page_fingerprint, page_shown_place->section(), page_shown_place->line())
             : "";
  return link.c_str();
}
// The page's calm control (page/calm.js): 1 the calm picture, 0 the
// faithful one.
EMSCRIPTEN_KEEPALIVE void zuv_set_motion(int calm) {
  if (page_calm_view) page_calm_view->setMotion(calm != 0 ? frontends::Motion::calm : frontends::Motion::faithful);
}
// The page's #screenshot (page/screenshot.js): the picture on the canvas as
// a PNG, written as zuv-capture's `png` writes it. The bytes stay here until
// the next screenshot; their size is zuv_screenshot_size(), 0 when there is
// no picture yet or the PNG could not be made.
EMSCRIPTEN_KEEPALIVE const std::uint8_t* zuv_screenshot() {
  screenshot.clear();
  const render::FrameImage* shown = page_front_end ? page_front_end->shownImage() : nullptr;
  if (shown == nullptr) return nullptr;
  try {
    output::writePng(*shown, [](std::span<const std::uint8_t> bytes) {
      screenshot.insert(screenshot.end(), bytes.begin(), bytes.end());
    });
  } catch (const std::runtime_error&) {
    screenshot.clear();
  }
  return screenshot.data();
}
EMSCRIPTEN_KEEPALIVE int zuv_screenshot_size() { return static_cast<int>(screenshot.size()); }
// A key a touch gesture, the page's on-screen keys or its typing field
// stand for, named in the buffer (web_front_end.h: one waits at a time).
EMSCRIPTEN_KEEPALIVE void zuv_gesture_key() {
  const frontends::HostKey press = frontends::web::pageKeyFor(keyName(), codeName(), {});
  if (page_front_end && press.kind == frontends::HostKey::Kind::keystroke) {
    page_front_end->offerGestureKey(press.keystroke);
  }
}
}

namespace {

// What the page says of the article it reads, and whether it made it into
// what the viewer reads.
struct Conversion {
  std::string said;
  bool converted = false;
};

// An article saved as UTF-8 becomes CP437, and one with LF line ends gets
// CR LF, when it converts; one that is not UTF-8 (a byte from 80h up outside
// a valid sequence) is CP437 already and stays as it is.
Conversion convertIfUtf8(std::vector<std::uint8_t>& article, const std::string& name) {
  const tools::zuv_check::Cp437Conversion conversion = tools::zuv_check::convertUtf8ToCp437(article);
  for (const tools::zuv_check::Cp437Refusal& refusal : conversion.refusals) {
    if (refusal.kind == tools::zuv_check::RefusalKind::notUtf8) return {};
  }
  if (!conversion.converted()) {
    std::string refused = "The page cannot make " + name + " into what the viewer reads, and shows it as saved:";
    for (const tools::zuv_check::Cp437Refusal& refusal : conversion.refusals) {
      refused += "\nline " + std::to_string(refusal.line) + ", column " + std::to_string(refusal.column) + ": " +
                 tools::zuv_check::describeRefusal(refusal);
    }
    return {refused + "\nMend these in the file, save it and drop it on the page again.", false};
  }
  std::string changes;
  const auto add = [&changes](const std::string& change) { changes += (changes.empty() ? "" : ", ") + change; };
  if (conversion.changed > 0)
    add(std::to_string(conversion.changed) + (conversion.changed == 1 ? " character" : " characters") + " into CP437");
  if (conversion.lfMadeCrLf > 0)
    add(std::to_string(conversion.lfMadeCrLf) + (conversion.lfMadeCrLf == 1 ? " LF line end" : " LF line ends") +
        " into CR LF");
  if (conversion.lastLineEnded) add("the last line ended with CR LF");
  if (changes.empty()) return {};
  article = conversion.bytes;
  try {
    output::OutputFile file(article::kArticleFileName);
    file.write(article);
    file.commit();
  } catch (const output::OutputError& error) {
    return {"The page could not make " + name + " into what the viewer reads: " + std::string(error.what()) + ".",
            false};
  }
  return {"The page made " + name + " into what the viewer reads: " + changes + ".", true};
}

// The name the page gives the article it reads.
std::string articleName() {
  char* text = zuv_page_article_name();
  std::string name = text;
  std::free(text);
  return name;
}

// The last article checked, by its name: what a save of it moved is said.
struct Checked {
  std::string name;
  tools::zuv_check::ArticleReport report;
};
std::optional<Checked> last_checked;

// Checks the article the run reads; its bytes as the run reads them (none
// when it is too large to check). `reading`: the section the reader was in.
std::vector<std::uint8_t> checkArticle(int reading) {
  std::vector<std::uint8_t> article;
  try {
    article = tools::readInputFile(article::kArticleFileName, kMostCheckedBytes, "the page checks up to 4 MB");
  } catch (const tools::InputError& error) {
    zuv_page_article_checked("", ("The article is not checked: " + std::string(error.what()) + ".").c_str(), 0, 0);
    last_checked.reset();
    return {};
  }
  const std::string name = articleName();
  const Conversion conversion = convertIfUtf8(article, name);
  const tools::zuv_check::ArticleReport report =
      tools::zuv_check::checkArticle(article, name, tools::zuv_check::Reader::page);
  zuv_page_article_checked(conversion.said.c_str(), tools::zuv_check::formatReport(report, name).c_str(),
                           report.fitToPublish() ? 1 : 0, conversion.converted ? 1 : 0);
  if (last_checked && last_checked->name == name) {
    const std::string note = tools::zuv_check::sectionShiftNote(last_checked->report, report, reading, name);
    if (!note.empty()) zuv_page_sections_moved(note.c_str());
  }
  last_checked = Checked{name, report};
  return article;
}

// The keys to the place the page's address holds, if it holds one, checked
// against the article the run reads. An address that holds no place, or one
// refused, starts the issue afresh, the page showing why.
tools::PlaceKeys placeInAddress() {
  char* text = zuv_page_place();
  const std::string place = text;
  std::free(text);
  if (place.empty()) return {};
  try {
    return tools::keysToPlaceIn(place, article::kArticleFileName);
  } catch (const tools::PlaceError& error) {
    zuv_page_place_refused(error.what());
    return {};
  }
}

// The hooks of the page's reading around the run's own steps. They never
// sleep: kept out of line, they stay out of what Asyncify instruments (the
// reading owner's hooks, which do sleep, are: tools/zuv_web/CMakeLists.txt).

// Where a run starts: the first at the place the address holds; one asked
// for a find's hit or a bookmark at the reading so far (less the Esc that
// ended it) and then the keys from where it stood (`shown`) to there; one
// asked for a point of the timeline at the reading's keys before it, as
// Back goes back.
[[gnu::noinline]] void placeTheRun(frontends::places::PlaceOptions& options,
                                   const std::optional<tools::ShownPlace>& shown, bool first_run) {
  page_fingerprint = tools::articleFileFingerprint(article::kArticleFileName);
  if (first_run) {
    tools::PlaceKeys keys = placeInAddress();
    options.replay = std::move(keys.keys);
    options.replay_until = keys.reached;
  } else if (page_going_to && shown) {
    options = tools::goingTo(options, shown->place(), page_going_to->first, page_going_to->second);
  } else if (page_going_back_to) {
    options = frontends::places::beforeKey(std::move(options.replay), *page_going_back_to);
  }
  page_going_to.reset();
  page_going_back_to.reset();
}

// The page's address from the run's start: its head, then the keys run
// again, then each key the reader adds.
[[gnu::noinline]] void beginTheAddress(frontends::places::PlaceOptions& options,
                                       frontends::places::ReadingText& address) {
  address = {};
  zuv_page_reading_begun(tools::exactPlaceText(page_fingerprint, {}).c_str());
  const auto grow = [&address](const std::vector<frontends::headless::KeyEvent>& reading) {
    const std::size_t had = address.text().size();
    address.grow(reading);
    if (address.text().size() > had) zuv_page_reading_grew(address.text().c_str() + had);
  };
  grow(options.replay);
  options.reading_grew = grow;
}

// The section changes of a run, for the page's timeline: each section the
// viewer shows that is another than it showed last, with the keys that had
// reached the machine then, the reading run again unseen included (its
// marks are those of its first reading); passed on to `also`.
class SectionChanges final : public driver::ProgramWatcher {
 public:
  explicit SectionChanges(driver::ProgramWatcher& also) : also_(also) {}
  // A run begins on `reading`, nothing shown yet.
  void follow(const frontends::places::PlaceFrontEnd& reading) {
    reading_ = &reading;
    section_ = 0;
    counted_events_ = 0;
    counted_keys_ = 0;
  }
  void sectionShown(int section, int top_line) override {
    if (section != section_) zuv_page_section_changed(static_cast<int>(keysRead()), section);
    section_ = section;
    also_.sectionShown(section, top_line);
  }
  void lineScrolledIn(int line) override { also_.lineScrolledIn(line); }

 private:
  // Counted as the reading grows (only at its end), so that a change costs
  // the same at any length of reading.
  std::size_t keysRead() {
    const std::vector<frontends::headless::KeyEvent>& reading = reading_->reading();
    if (reading.empty()) return 0;
    for (; counted_events_ + 1 < reading.size(); ++counted_events_)
      counted_keys_ += reading[counted_events_].keys.size();
    return counted_keys_ + reading.back().keys.size();
  }

  driver::ProgramWatcher& also_;
  const frontends::places::PlaceFrontEnd* reading_ = nullptr;
  int section_ = 0;
  std::size_t counted_events_ = 0;  // the events before the last, counted
  std::size_t counted_keys_ = 0;    // and their keys
};

// The place the page keeps for the article's next start, once a run ends.
[[gnu::noinline]] void keepThePlace(const std::vector<frontends::headless::KeyEvent>& reading) {
  zuv_page_keep_place(tools::exactPlaceText(page_fingerprint, tools::readingToCarryOn(reading)).c_str());
}

}  // namespace

// The article the run reads, for the views of it as text; empty when it
// cannot be read.
std::vector<std::uint8_t> articleForText() {
  try {
    return tools::readInputFile(article::kArticleFileName, kMostCheckedBytes, "the page reads up to 4 MB as text");
  } catch (const tools::InputError&) {
    return {};
  }
}

// "Save the issue as text" (page/save_text.js): the whole issue in the
// article the run reads, as the reader reads it, made by the function that
// makes `zuv-check --export text` (tools/zuv_check/issue_text.h); "" when
// the article cannot be read. The text holds until the next call.
extern "C" EMSCRIPTEN_KEEPALIVE const char* zuv_issue_as_text() {
  static std::string text;
  const std::vector<std::uint8_t> article = articleForText();
  text = article.empty() ? std::string() : tools::zuv_check::issueAsText(tools::zuv_check::mapLines(article));
  return text.c_str();
}

// The text view (page/text_view.js): section `section` (1..8) of the article
// the run reads, as lines of text: its first line's number, its window's
// rows and its header's rows, then its heading ("Section 3 of 8: NAME"),
// then each of its lines as readerLine gives it after one letter for what
// the line is (lineKind: b blank, a art, t table, p prose). The text holds
// until the next call.
extern "C" EMSCRIPTEN_KEEPALIVE const char* zuv_section_as_lines(int section) {
  static std::string text;
  text.clear();
  if (section < 1 || section > article::kSectionCount) return text.c_str();
  const std::vector<std::uint8_t> article = articleForText();
  const tools::zuv_check::ArticleLines lines = tools::zuv_check::mapLines(article);
  const article::Section s = article::kSectionTable.section(section);
  text = std::to_string(s.startLine) + ' ' + std::to_string(article::windowRows(s)) + ' ' +
         std::to_string(s.headerRows) + '\n' +
         tools::zuv_check::sectionHeading(section, tools::zuv_check::sectionName(lines, section));
  for (int line = s.startLine; line <= s.endLine; ++line) {
    text += '\n';
    text += "batp"[static_cast<int>(tools::zuv_check::lineKind(lines.text(line)))];
    text += tools::zuv_check::readerLine(lines.text(line));
  }
  return text.c_str();
}

int main() {
  frontends::web::WebFrontEnd front_end;
  page_front_end = &front_end;
  // The picture the reader chooses on the page: faithful until the page
  // says otherwise.
  frontends::CalmView calm_view(front_end, frontends::Motion::faithful);
  page_calm_view = &calm_view;
  pc::MachineConfig config;
  config.sound = true;
  // The narration is told the reading's news (tools/reading_watch.h) at
  // each frame the reader sees: of a reading run again unseen up to its
  // place, where it stands once the place is on the screen. Where the reader
  // is (the page's links, bookmarks and find) is followed beside it.
  std::vector<std::uint8_t> article;
  tools::ReadingWatch watch([&article] { return article; });
  front_end.tellNewsFrom(&watch);
  SectionChanges section_changes(watch);
  std::optional<tools::ShownPlace> shown_place;
  const auto run = [&config, &shown_place, &section_changes](frontends::places::PlaceFrontEnd& reading) {
    section_changes.follow(reading);
    return driver::runProgram(config, reading, {}, &*shown_place);
  };
  // The address's reading grows by the key, as the reading does.
  frontends::places::ReadingText address;
  bool first_run = true;
  frontends::places::ReadingOwner owner;
  owner.before_run = [&](frontends::places::PlaceOptions& options) {
    // The article the reader handed over is in place first: the place is
    // checked against it.
    zuv_page_prepare_run();
    placeTheRun(options, shown_place, std::exchange(first_run, false));
    article = checkArticle(watch.section());
    shown_place.emplace(&section_changes);
    page_shown_place = &*shown_place;
    page_article = &article;
    front_end.startRun();
    beginTheAddress(options, address);
  };
  // The page's reading never ends: after each run the page waits for the
  // reader's next article, and reads it from the start, at the place, or
  // just before the reading's last key (Back).
  owner.after_run = [&front_end](const frontends::places::PlaceFrontEnd& ended) {
    keepThePlace(ended.reading());
    using Asked = frontends::web::WebFrontEnd::RunAsked;
    switch (front_end.waitForRun()) {
      case Asked::atThePlace: return frontends::places::NextRun::atPlace;
      case Asked::beforeLastKey: return frontends::places::NextRun::beforeLastKey;
      default: return frontends::places::NextRun::fromStart;
    }
  };
  frontends::places::runReading(calm_view, run, {}, owner);
}
