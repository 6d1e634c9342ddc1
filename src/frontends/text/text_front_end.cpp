#include "frontends/text/text_front_end.h"

#include "frontends/file_progress_line.h"

#include "frontends/terminal/terminal_front_end.h"
#include "frontends/web/page_input.h"

namespace frontends::text {

namespace {

constexpr std::string_view kLineEnd = "\r\n";

}  // namespace

const std::string_view kKeysText =
    "zuv: the issue as lines. Down or Up: a line. Page Down or Page Up: a page.\r\n"
    "End or Home: to the section's end or start. Right or Left: another section.\r\n"
    "Esc: the end. Alt+Left: back to before the last key.\r\n";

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
  if (told_) session_->write(newsText(news_));
}

void TextFrontEnd::presentFrame(const pc::Frame&) { tellNews(); }

void TextFrontEnd::showNote(std::string note) {
  if (!finished_) {
    session_->write(terminal::noteText(note, static_cast<int>(note.size())) + std::string(kLineEnd));
  }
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
  session_->write(line + std::string(kLineEnd));
}

void TextFrontEnd::playAudio(std::span<const std::int16_t> samples) { audio_->push(samples); }

void TextFrontEnd::suspendIfAsked() {
  const bool suspend_key = input_.takeSuspendKey();
  if (session_->takeSuspendAsked() || suspend_key) {
    session_->suspend();
    pacer_.rebase();
  } else if (session_->takeContinued()) {
    pacer_.rebase();
  }
}

void TextFrontEnd::pollInput(pc::EmulatedTime, pc::HostInput& input) {
  input_.take(*session_);
  suspendIfAsked();
  input_.pressInto(input);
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
  if (!finished_) session_->write(terminal::standardOutputText(bytes));
}

void TextFrontEnd::programEnded(const pc::Frame&, int status) {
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
