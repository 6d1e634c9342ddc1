#include "frontends/text/text_front_end.h"

#include "frontends/file_progress_line.h"
#include "frontends/reader_controls.h"

#include "frontends/terminal/terminal_front_end.h"
#include "frontends/web/page_input.h"

namespace frontends::text {

namespace {

constexpr std::string_view kLineEnd = "\r\n";

// Text as a line may hold it: control bytes as '?'.
std::string plainText(std::string_view text) { return terminal::noteText(text, static_cast<int>(text.size())); }

}  // namespace

const std::string_view kKeysText =
    "zuv: the issue as lines. Down or Up: a line. Page Down or Page Up: a page.\r\n"
    "End or Home: to the section's end or start. Right or Left: another section.\r\n"
    "Esc: the end. Alt+Left: back to before the last key.\r\n"
    "Alt+/: find a word. Alt+B: bookmark the place. Alt+Down: the bookmarks.\r\n";

std::string lineText(const LineWords& before, const LineWords& after) {
  using Kind = LineWords::Kind;
  if (after == before) return {};
  const bool was_typing = before.kind == Kind::typing;
  // A character typed on: echoed, as a line-oriented terminal echoes it.
  if (was_typing && after.kind == Kind::typing && after.text.starts_with(before.text)) {
    return plainText(std::string_view(after.text).substr(before.text.size()));
  }
  // Anything else ends the word's line first.
  std::string out(was_typing ? kLineEnd : "");
  switch (after.kind) {
    case Kind::typing: return out + std::string(TypingLine::kFindPrompt) + plainText(after.text);
    case Kind::finding:
      if (was_typing && before.text == after.text) return out;
      return out + std::string(TypingLine::kFindPrompt) + plainText(after.text) + std::string(kLineEnd);
    case Kind::choosing:
    case Kind::said:
    case Kind::told: return out + plainText(after.text) + std::string(kLineEnd);
    case Kind::closed:
      // Closed by the reader while open; a line said or told closes with
      // the next key, which says nothing more.
      if (was_typing || before.kind == Kind::finding || before.kind == Kind::choosing) {
        const bool bookmarks = before.kind == Kind::choosing && before.list == ChoiceList::bookmarks;
        return out + (bookmarks ? "Bookmarks closed." : "Find closed.") + std::string(kLineEnd);
      }
      return out;
    case Kind::chosen: return out;
  }
  return out;
}

std::string newsText(const std::vector<ReadingNews>& news) {
  std::string out;
  for (const ReadingNews& item : news) {
    if (item.kind == ReadingNews::Kind::sectionShown) out += kLineEnd;
    out += item.text;
    out += kLineEnd;
  }
  return out;
}

std::unique_ptr<TextFrontEnd> TextFrontEnd::open(int in_fd, int out_fd, ReadingNewsSource& news, std::string* error) {
  std::unique_ptr<terminal::TerminalSession> session =
      terminal::TerminalSession::open(in_fd, out_fd, error, terminal::ScreenUse::lines);
  if (!session) return nullptr;
  return std::unique_ptr<TextFrontEnd>(new TextFrontEnd(std::move(session), news));
}

TextFrontEnd::TextFrontEnd(std::unique_ptr<terminal::TerminalSession> session, ReadingNewsSource& news)
    : session_(std::move(session)), source_(news), audio_(audio::AudioOutput::open()) {
  session_->write(kKeysText);
}

TextFrontEnd::~TextFrontEnd() { finish(-1); }

int TextFrontEnd::exitStatus(int program_status) const {
  const int end_signal = session_->endSignal();
  return end_signal == 0 ? program_status : terminal::endStatusFor(end_signal);
}

void TextFrontEnd::tellNews() {
  news_.clear();
  source_.takeNews(news_);
  told_ = !news_.empty();
  if (told_) writeLines(newsText(news_));
}

void TextFrontEnd::writeLines(std::string_view lines) {
  if (line_.isOpen()) {
    held_ += lines;
  } else {
    session_->write(lines);
  }
}

void TextFrontEnd::tellLine() {
  const LineWords now = line_.words();
  if (now != line_told_) session_->write(lineText(line_told_, now));
  line_told_ = now;
  if (!line_.isOpen() && !held_.empty()) {
    session_->write(held_);
    held_.clear();
  }
}

// The owner answers between sync points: its answer is told first, then
// the news.
void TextFrontEnd::presentFrame(const pc::Frame&) {
  tellLine();
  tellNews();
}

void TextFrontEnd::showNote(std::string note) {
  if (!finished_) writeLines(plainText(note) + std::string(kLineEnd));
}

void TextFrontEnd::fileProgress(const std::optional<pc::FileProgress>& progress) {
  const std::string line = fileProgressLine(progress);
  if (line.empty()) {
    progress_tenth_ = -1;
    return;
  }
  const int tenth = progress->size == 0 ? 10 : static_cast<int>(progress->position * 10 / progress->size);
  if (tenth == progress_tenth_ || finished_) return;
  progress_tenth_ = tenth;
  writeLines(line + std::string(kLineEnd));
}

void TextFrontEnd::playAudio(std::span<const std::int16_t> samples) { audio_->push(samples); }

void TextFrontEnd::suspendIfAsked() {
  const bool suspend_key = input_.takeSuspendKey();
  if (session_->takeSuspendAsked() || suspend_key) {
    session_->suspend();
  } else if (!session_->takeContinued()) {
    return;
  }
  pacer_.rebase();
  // The shell may have written its lines meanwhile: a word being typed is
  // written again whole, on a line of its own.
  if (line_told_.kind == LineWords::Kind::typing) {
    session_->write(kLineEnd);
    line_told_ = {};
    tellLine();
  }
}

void TextFrontEnd::pollInput(pc::EmulatedTime, pc::HostInput& input) {
  input_.take(*session_);
  suspendIfAsked();
  // Keystrokes and the break key, but those the typing line takes, each
  // change of it told as it comes; the reader's controls, which only the
  // screen's front ends act on, go nowhere.
  KeysForTheProgram program_keys;
  for (const HostKey& key : input_.waiting()) {
    const bool taken = input_.lineTakes(line_, key);
    tellLine();
    if (!taken) program_keys.pass(key, &input);
  }
  input_.dropKeys();
  if (session_->endSignal() != 0) input.requestClose();
}

bool TextFrontEnd::serveHost() {
  if (host_turns_.due()) {
    input_.take(*session_);
    suspendIfAsked();
    input_.dropKeys();
  }
  return session_->endSignal() != 0;
}

void TextFrontEnd::holdTime(pc::EmulatedTime now) {
  const PacingStep step = pacer_.step(now);
  // Nothing is drawn at a sync point that told nothing: the machine may go
  // on without sleeping wherever the pacer lets it, as the terminal's does
  // while its screen stays as it was.
  if (!told_ && mayGoOn(step, hostMonotonicNs())) return;
  input_.hold(*session_, step);
}

void TextFrontEnd::standardOutput(std::string_view bytes) {
  standard_output_.append(bytes);
  if (!finished_) writeLines(terminal::standardOutputText(bytes));
}

void TextFrontEnd::programEnded(const pc::Frame&, int status) {
  // A line still open (an end from outside) closes first, and gives back
  // what it held.
  line_.close();
  tellLine();
  tellNews();
  finish(status);
}

void TextFrontEnd::finish(int status) {
  if (finished_) return;
  finished_ = true;
  if (status >= 0) {
    const bool stopped_by_break = input_.breakTyped() && session_->endSignal() == 0;
    session_->write(std::string(kLineEnd) + web::endStatusLine(status, stopped_by_break, standard_output_) +
                    std::string(kLineEnd));
  }
  session_->restore();
}

}  // namespace frontends::text
