#include "frontends/terminal/terminal_front_end.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <exception>

#include "frontends/file_progress_line.h"
#include "frontends/same_picture.h"
#include "frontends/typing_line.h"
#include "pc/cp437.h"

namespace frontends::terminal {

namespace {

// While waiting for a too small terminal to grow, look again this often.
constexpr int kGrowPollMs = 100;
// While paused, look at the terminal's size and signals this often.
constexpr std::int64_t kPausedPollNs = 250 * pc::kNsPerMs;

constexpr std::string_view kClearScreen = "\x1b[0m\x1b[2J";
// DECSC and DECRC: ESC 7 and ESC 8.
constexpr std::string_view kSaveCursorAndPen = "\x1b\x37";
constexpr std::string_view kRestoreCursorAndPen = "\x1b\x38";

std::string number(int value) { return std::to_string(value); }

// Where the 80x25 screen sits, centred, on a terminal of `size` (0-based).
int screenTop(TerminalSize size) { return std::max(size.rows - pc::kTextRows, 0) / 2; }
int screenLeft(TerminalSize size) { return std::max(size.columns - pc::kTextColumns, 0) / 2; }

// `cut`: a word wider than the terminal is cut to fit (for a screen with
// autowrap off); else it has a line of its own.
std::vector<std::string> tooSmallMessageLines(TerminalSize size, bool cut) {
  const std::string message = "zuv needs a terminal of at least 80x25 characters; this one is " + number(size.columns) +
                              "x" + number(size.rows) + ". Enlarge it to go on.";
  // Break between words so that no line is wider than the terminal.
  const std::size_t width = static_cast<std::size_t>(std::max(size.columns, 1));
  std::vector<std::string> lines(1);
  std::size_t start = 0;
  while (start < message.size()) {
    std::size_t end = message.find(' ', start);
    if (end == std::string::npos) end = message.size();
    const std::string_view word =
        std::string_view(message).substr(start, cut ? std::min(end - start, width) : end - start);
    if (!lines.back().empty() && lines.back().size() + 1 + word.size() > width) lines.emplace_back();
    if (!lines.back().empty()) lines.back() += ' ';
    lines.back() += word;
    start = end + 1;
  }
  return lines;
}

}  // namespace

std::string noteText(std::string_view note, int columns) {
  std::string out;
  int characters = 0;
  for (const char c : note) {
    const auto byte = static_cast<unsigned char>(c);
    const bool continues = (byte & 0xC0) == 0x80;
    if (!continues && characters++ == columns) break;
    out += byte < 0x20 || byte == 0x7F ? '?' : c;
  }
  return out;
}

ColourMode colourModeFor(const char* colorterm) {
  if (colorterm != nullptr && (std::strcmp(colorterm, "truecolor") == 0 || std::strcmp(colorterm, "24bit") == 0)) {
    return ColourMode::trueColour;
  }
  return ColourMode::palette256;
}

std::string tooSmallMessage(TerminalSize size) {
  std::string out;
  for (const std::string& line : tooSmallMessageLines(size, false)) out += (out.empty() ? "" : "\r\n") + line;
  return out;
}

std::string tooSmallScreen(TerminalSize size) {
  std::vector<std::string> lines = tooSmallMessageLines(size, true);
  const int rows = std::max(size.rows, 1);
  if (static_cast<int>(lines.size()) > rows) lines.resize(static_cast<std::size_t>(rows));
  const int top = (rows - static_cast<int>(lines.size())) / 2;
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const int left = (size.columns - static_cast<int>(lines[i].size())) / 2;
    out += "\x1b[" + number(top + static_cast<int>(i) + 1) + ";" + number(std::max(left, 0) + 1) + "H" + lines[i];
  }
  return out;
}

std::string pauseTitleBytes(bool shown) {
  return shown ? std::string("\x1b[22;0t\x1b]2;zuv: ") + kPausedMark + "\x07" : "\x1b[23;0t";
}

bool addressesCursor(const char* term) { return term == nullptr || std::strcmp(term, "dumb") != 0; }

bool hasScrollRegions(const char* term) {
  return term == nullptr || (std::strncmp(term, "vt52", 4) != 0 && std::strncmp(term, "vt100", 5) != 0);
}

std::string endScreenText(const pc::Frame& final_state, ColourMode mode) {
  const PaintedScreen cells = screenCells(final_state, mode);
  const std::uint32_t black = mode == ColourMode::trueColour ? 0u : nearestPaletteColour(0, 0, 0);
  const auto isBlank = [&](const PaintedCell& cell) {
    return pc::isBlankGlyph(cell.glyph) && cell.background == black;
  };

  std::array<int, pc::kTextRows> row_lengths{};
  int last_row = 0;
  for (int row = 0; row < pc::kTextRows; ++row) {
    int length = pc::kTextColumns;
    while (length > 0 && isBlank(cells[static_cast<std::size_t>(row * pc::kTextColumns + length - 1)])) --length;
    row_lengths[static_cast<std::size_t>(row)] = length;
    if (length > 0) last_row = row;
  }
  const int cursor_row = std::clamp(final_state.cursor.row, 0, pc::kTextRows - 1);
  const int cursor_column = std::clamp(final_state.cursor.column, 0, pc::kTextColumns - 1);
  last_row = std::max(last_row, cursor_row);

  std::string out;
  for (int row = 0; row <= last_row; ++row) {
    bool coloured = false;
    PaintedCell pen{0, kAnyForeground, 0};  // the pen after a reset: no colour known
    for (int column = 0; column < row_lengths[static_cast<std::size_t>(row)]; ++column) {
      const PaintedCell& cell = cells[static_cast<std::size_t>(row * pc::kTextColumns + column)];
      const bool foreground_differs = cell.foreground != kAnyForeground && cell.foreground != pen.foreground;
      if (!coloured || foreground_differs || cell.background != pen.background) {
        appendColours(out, mode, foreground_differs ? cell.foreground : kAnyForeground, cell.background);
        if (foreground_differs) pen.foreground = cell.foreground;
        pen.background = cell.background;
        coloured = true;
      }
      pc::appendUtf8(out, cell.glyph);
    }
    if (coloured) out += "\x1b[0m";
    if (row < last_row) out += "\r\n";
  }
  out += '\r';
  if (last_row > cursor_row) out += "\x1b[" + number(last_row - cursor_row) + "A";
  if (cursor_column > 0) out += "\x1b[" + number(cursor_column) + "C";
  return out;
}

std::string standardOutputText(std::string_view bytes) {
  std::string out;
  for (const char c : bytes) {
    if (c == '\r' || c == '\n' || c == '\t' || (c >= 0x20 && c <= 0x7E)) {
      out += c;
    } else {
      pc::appendUtf8(out, pc::cp437ToUnicode(static_cast<std::uint8_t>(c)));
    }
  }
  return out;
}

std::unique_ptr<TerminalFrontEnd> TerminalFrontEnd::open(int in_fd, int out_fd, const TerminalSettings& settings,
                                                         std::string* error) {
  if (!addressesCursor(std::getenv("TERM"))) {
    *error = "this terminal cannot move its cursor (TERM=dumb)";
    return nullptr;
  }
  std::unique_ptr<TerminalSession> session = TerminalSession::open(in_fd, out_fd, error);
  if (!session) return nullptr;
  const ColourMode mode = settings.colour_mode.value_or(colourModeFor(std::getenv("COLORTERM")));
  return std::unique_ptr<TerminalFrontEnd>(
      new TerminalFrontEnd(std::move(session), settings, ScreenPainter(mode, hasScrollRegions(std::getenv("TERM")))));
}

TerminalFrontEnd::TerminalFrontEnd(std::unique_ptr<TerminalSession> session, const TerminalSettings& settings,
                                   const ScreenPainter& painter)
    : session_(std::move(session)), settings_(settings), painter_(painter), audio_(audio::AudioOutput::open()) {
  frame_bytes_.reserve(64 * 1024);
  audio_->setVolume(settings_.sound.volume);
  audio_->setMuted(settings_.sound.muted);
}

void TerminalFrontEnd::setPaused(bool paused) {
  if (paused == paused_) return;
  paused_ = paused;
  audio_->setPaused(paused);
  showPauseMark();
}

// The mark on the row below the screen, where the notes go (drawNote); on
// a terminal with no row below, in its title, given back once the pause is
// over or the terminal has grown a row below.
void TerminalFrontEnd::showPauseMark() {
  const bool in_title = paused_ && (!size_ || size_->rows <= pc::kTextRows);
  if (in_title != title_holds_mark_) {
    session_->write(pauseTitleBytes(in_title));
    title_holds_mark_ = in_title;
  }
  if (paintsFrames(shown_)) drawNote();
}

void TerminalFrontEnd::takeSoundKey(HostKey::Kind kind) {
  if (!settings_.sound.take(kind)) return;
  audio_->setVolume(settings_.sound.volume);
  audio_->setMuted(settings_.sound.muted);
}

// The keys taken since the last sync point, the reader's controls among
// them; `input` is null while a pause holds time, when the break key that
// ends it waits for the next sync point.
void TerminalFrontEnd::takeKeys(pc::HostInput* input) {
  for (const HostKey& key : input_.waiting()) {
    if (paused_) {
      const KeyWhilePaused effect = whilePaused(key.kind);
      if (effect != KeyWhilePaused::staysPaused) setPaused(false);
      if (effect == KeyWhilePaused::goesOn) continue;
    }
    if (input_.lineTakes(line_, key)) continue;
    switch (key.kind) {
      case HostKey::Kind::keystroke:
      case HostKey::Kind::breakKey: program_keys_.pass(key, input); break;
      case HostKey::Kind::pauseKey: setPaused(true); break;
      case HostKey::Kind::muteKey:
      case HostKey::Kind::volumeUp:
      case HostKey::Kind::volumeDown: takeSoundKey(key.kind); break;
      case HostKey::Kind::nothing:
      case HostKey::Kind::toggleFullScreen:
      case HostKey::Kind::suspendKey:  // taken by suspendIfAsked
      case HostKey::Kind::back:        // noted by the key input, for the reading's owner
      case HostKey::Kind::findKey:
      case HostKey::Kind::bookmarkKey:
      case HostKey::Kind::bookmarksKey:  // the typing line's, taken above
      case HostKey::Kind::screenshotKey: break;
    }
  }
  input_.dropKeys();
}

// Emulated time stands still at this sync point until a key ends the
// pause; the terminal is served meanwhile: a resize repaints the screen and
// the mark, a stop and continue too, an ending signal ends the pause.
void TerminalFrontEnd::holdPaused() {
  while (paused_) {
    if (session_->endSignal() != 0) {
      setPaused(false);
      break;
    }
    input_.waitForInput(*session_, kPausedPollNs);
    input_.take(*session_);
    suspendIfAsked();  // repaints after a stop and continue
    lookAtSize();
    // A resize, or a stop and continue, cleared the terminal: the screen
    // and the mark again.
    if (shown_ == Shown::cleared && last_frame_) paint(*last_frame_);
    showPauseMark();
    takeKeys(nullptr);
  }
  pacer_.rebase();
}

TerminalFrontEnd::~TerminalFrontEnd() { finish(nullptr, -1); }

int TerminalFrontEnd::exitStatus(int program_status) const {
  // An end asked for by a signal wins over how the program went on to end
  // meanwhile: the process ends with the signal's status, as a shell expects.
  const int end_signal = session_->endSignal();
  return end_signal == 0 ? program_status : endStatusFor(end_signal);
}

void TerminalFrontEnd::lookAtSize(bool ask_again) {
  if (!drawsOnTerminal(shown_)) return;
  if (shown_ != Shown::unknown && !session_->takeResized() && !ask_again) return;
  const std::optional<TerminalSize> size = session_->size();
  const bool changed =
      size.has_value() != size_.has_value() || (size && (size->columns != size_->columns || size->rows != size_->rows));
  if (shown_ != Shown::unknown && !changed) return;
  size_ = size;
  // A terminal that does not say its size is taken to be large enough.
  const bool fits = !size_ || (size_->columns >= pc::kTextColumns && size_->rows >= pc::kTextRows);
  shown_ = nextShown(shown_, fits ? ScreenEvent::fits : ScreenEvent::tooSmall);
  // After a change of size the terminal may have moved or cut what it
  // showed: start again from a clear screen, the 80x25 screen centred on a
  // larger terminal.
  std::string bytes(kClearScreen);
  if (!fits) bytes += tooSmallScreen(*size_);
  session_->write(bytes);
  if (size_) painter_.setOrigin(screenTop(*size_), screenLeft(*size_));
  painter_.invalidate();
  note_drawn_.clear();
}

void TerminalFrontEnd::suspendIfAsked() {
  const bool suspend_key = input_.takeSuspendKey();
  if (session_->takeSuspendAsked() || suspend_key) {
    session_->suspend();
  } else if (!session_->takeContinued()) {
    return;
  } else {
    // Stopped and continued from outside: the terminal may have been reset.
    session_->takeOver();
  }
  // Whatever the terminal showed is gone; the time spent stopped is not run
  // through.
  shown_ = nextShown(shown_, ScreenEvent::lost);
  note_drawn_.clear();
  lookAtSize();
  if (paintsFrames(shown_) && last_frame_) paint(*last_frame_);
  pacer_.rebase();
}

void TerminalFrontEnd::waitToGrow() {
  const std::int64_t deadline_ns = hostMonotonicNs() + settings_.grow_wait_ms * pc::kNsPerMs;
  // Terminals send SIGWINCH when they are resized; look anyway, in case one
  // does not.
  while (shown_ == Shown::tooSmall) {
    // The program is ending anyway: waiting would only hold up its end.
    if (input_.breakTyped() || session_->endSignal() != 0) return;
    const std::int64_t left_ns = deadline_ns - hostMonotonicNs();
    if (left_ns <= 0) {
      shown_ = nextShown(shown_, ScreenEvent::waitOver);
      return;
    }
    input_.waitForInput(*session_, std::min<std::int64_t>(kGrowPollMs * pc::kNsPerMs, left_ns));
    input_.take(*session_);
    suspendIfAsked();
    lookAtSize(true);
  }
  // Real time went on while emulated time stood still.
  pacer_.rebase();
}

void TerminalFrontEnd::presentFrame(const pc::Frame& frame) {
  lookAtSize();
  if (shown_ == Shown::tooSmall) waitToGrow();
  if (!paintsFrames(shown_)) return;
  silent_music_due_ = silent_music_due_ || (frame.sound_card_used && !needs().audio);
  drawNote();
  // Without a row below the screen the typing line is over its bottom row.
  if (line_.isShown() && !rowBelowTheScreen()) {
    pc::Frame with_line = frame;
    putOnBottomRow(line_.shown(), with_line);
    showFrame(with_line);
    return;
  }
  showFrame(frame);
}

void TerminalFrontEnd::showFrame(const pc::Frame& frame) {
  if (shown_ != Shown::cleared && last_frame_ && showsSamePicture(frame, *last_frame_)) {
    shown_ = nextShown(shown_, ScreenEvent::unchanged);
    return;
  }
  paint(frame);
  last_frame_ = frame;
}

bool TerminalFrontEnd::rowBelowTheScreen() const { return size_ && size_->rows > pc::kTextRows; }

std::string TerminalFrontEnd::silentMusicNote() const {
  return settings_.program_name + ": no sound device; the music is silent";
}

void TerminalFrontEnd::showNote(std::string note) { note_.show(std::move(note), hostMonotonicNs()); }

// A note while it is shown, else a long read's progress, else that the
// music is silent. Where the terminal has no row to spare the progress goes
// into its title, xterm's title stack keeping the title it had.
void TerminalFrontEnd::drawNote() {
  const bool row_free = rowBelowTheScreen();
  if (progress_in_title_ && (row_free || progress_line_.empty())) {
    session_->write("\x1b[23;2t");
    progress_in_title_ = false;
    note_drawn_.clear();
  }
  if (!row_free) {
    if (progress_line_.empty() || progress_line_ == note_drawn_) return;
    session_->write((progress_in_title_ ? "" : "\x1b[22;2t") + std::string("\x1b]2;") + progress_line_ + "\x07");
    progress_in_title_ = true;
    note_drawn_ = progress_line_;
    return;
  }
  // While paused the row says so, and the note waits; under the note and
  // the progress, the silent music's note, which stays from when the music
  // was due.
  const std::string silent = silent_music_due_ ? silentMusicNote() : "";
  const std::string line = line_.shown();
  std::string_view wanted = !line.empty() ? std::string_view(line)
                            : paused_     ? std::string_view(kPausedMark)
                                          : note_.at(hostMonotonicNs());
  if (wanted.empty()) wanted = progress_line_;
  if (wanted.empty()) wanted = silent;
  if (wanted == note_drawn_) return;
  // Under the screen, centred where it fits, from column 1 and cut where it
  // does not. The painter's cursor and pen are saved round it (DECSC,
  // DECRC), so its idea of the terminal holds.
  const std::string text = noteText(wanted, size_->columns);
  const auto width =
      static_cast<int>(std::count_if(text.begin(), text.end(), [](char c) { return (c & 0xC0) != 0x80; }));
  // The typing line starts under the screen's first column, as it would on
  // its bottom row.
  const int column = !line.empty() ? screenLeft(*size_) + 1 : std::max((size_->columns - width) / 2, 0) + 1;
  session_->write(std::string(kSaveCursorAndPen) + "\x1b[" + number(screenTop(*size_) + pc::kTextRows + 1) + ";" +
                  number(column) + "H\x1b[0m\x1b[2K" + text + std::string(kRestoreCursorAndPen));
  note_drawn_ = wanted;
  silent_music_shown_ = silent_music_shown_ || (!silent.empty() && wanted == silent);
}

void TerminalFrontEnd::paint(const pc::Frame& frame) {
  // Written at once: the frame reaches the terminal before the front end
  // sleeps.
  frame_bytes_.clear();
  painter_.paint(frame, frame_bytes_);
  if (!frame_bytes_.empty()) session_->write(frame_bytes_);
  shown_ = nextShown(shown_, ScreenEvent::painted);
}

void TerminalFrontEnd::playAudio(std::span<const std::int16_t> samples) { audio_->push(samples); }

void TerminalFrontEnd::fileProgress(const std::optional<pc::FileProgress>& progress) {
  progress_line_ = fileProgressLine(progress);
}

void TerminalFrontEnd::holdTime(pc::EmulatedTime now) {
  if (paused_) holdPaused();
  const PacingStep step = pacer_.step(now);
  // A frame that left the screen as it was is not late if the next one is
  // emulated at once, so while nothing changes the front end goes on without
  // sleeping wherever the pacer lets it go on: each wake-up costs the host
  // tens of microseconds, and an idle reader's frames are nearly all
  // unchanged. It then sleeps at every other sync point, and a frame that
  // changed the screen is always held to its time.
  if (mayRunAhead(shown_) && mayGoOn(step, hostMonotonicNs())) return;
  input_.hold(*session_, step);
}

void TerminalFrontEnd::pollInput(pc::EmulatedTime, pc::HostInput& input) {
  program_keys_.payOwed(input);
  input_.take(*session_);
  suspendIfAsked();
  takeKeys(&input);
  if (session_->endSignal() != 0 || endsTheProgram(shown_)) input.requestClose();
}

bool TerminalFrontEnd::serveHost() {
  // The machine runs unseen to a place, which may lie ahead of where real
  // time stood (a find's hit, seconds of keys on): held to real time from
  // there, not slept up to it.
  pacer_.rebase();
  if (host_turns_.due()) {
    input_.take(*session_);
    suspendIfAsked();
    input_.dropKeys();
  }
  return session_->endSignal() != 0 || endsTheProgram(shown_);
}

void TerminalFrontEnd::programEnded(const pc::Frame& final_state, int status) { finish(&final_state, status); }

void TerminalFrontEnd::finish(const pc::Frame* final_state, int status) {
  if (shown_ == Shown::finished) return;
  if (paused_) setPaused(false);
  const Shown before = shown_;
  if (progress_in_title_) session_->write("\x1b[23;2t");
  shown_ = nextShown(shown_, ScreenEvent::finish);
  std::string after;
  if (before == Shown::gaveUp && size_) after += tooSmallMessage(*size_) + "\r\n";
  after += standardOutputText(standard_output_);
  // The screen the program left stays for the prompt after its own ends:
  // Esc, and Ctrl+Break with its "^C". Not after an end from outside.
  const bool own_end = status == 0 || (status == kBreakStatus && input_.breakTyped() && session_->endSignal() == 0);
  if (final_state != nullptr && own_end && holdsTheScreen(before))
    after += endScreenText(*final_state, painter_.mode());
  // Where the prompt would come: the line the cursor was left on.
  if (silent_music_due_ && !silent_music_shown_) after += silentMusicNote() + "\r\n";
  // Written before the terminal's modes are put back, so that the CR LF of
  // the program's lines reach it once, as DOS wrote them.
  session_->restore(after);
}

}  // namespace frontends::terminal
