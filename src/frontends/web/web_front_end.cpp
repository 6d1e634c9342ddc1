#include "frontends/web/web_front_end.h"

#include <emscripten.h>

#include <algorithm>

#include "frontends/file_progress_line.h"
#include "frontends/same_picture.h"
#include "frontends/screen_text.h"
#include "frontends/web/page_input.h"
#include "pc/vga_timing.h"

// The page's side (page_library.js).
extern "C" {
void zuv_page_show_lines(const std::uint8_t* rgba, int first_line, int line_count);
void zuv_page_show_text(const char* utf8_lines);
void zuv_page_play_audio(const std::int16_t* samples, int count);
void zuv_page_program_ended(const char* status_line);
void zuv_page_file_progress(const char* line);
void zuv_page_news(int kind, int section, const char* text, int worded, int line);
int zuv_page_run_asked();
// Whether the reader has paused the reading (page/pause.js).
int zuv_page_paused();

// The page's questions once the module is ready (page/life_cycle.js): the
// size of the frames it is handed, of the screen's text grid, and the rate
// of the samples.
EMSCRIPTEN_KEEPALIVE int zuv_frame_width() { return render::kFrameWidth; }
EMSCRIPTEN_KEEPALIVE int zuv_text_columns() { return pc::kTextColumns; }
EMSCRIPTEN_KEEPALIVE int zuv_text_rows() { return pc::kTextRows; }
EMSCRIPTEN_KEEPALIVE int zuv_frame_height() { return render::kFrameHeight; }
EMSCRIPTEN_KEEPALIVE int zuv_sample_rate() { return static_cast<int>(pc::kAudioSampleRate); }
}

namespace frontends::web {

namespace {

// Longest the program runs without giving the browser its turn: as long as
// while it runs unseen, well within the 50 ms that makes a task long.
constexpr std::int64_t kMaxBusyNs = kHostTurnNs;
// How often a paused page looks whether it may go on.
constexpr unsigned kPausedWakeMs = 50;
// Longest the end screen waits before it looks for a new article; it wakes
// sooner for each blink change, which it draws on the frame clock.
constexpr std::int64_t kEndScreenCheckNs = 50 * pc::kNsPerMs;
// Frames per blink phase (pc::Frame::blinkVisible).
constexpr std::int64_t kBlinkFrames = 16;

}  // namespace

WebFrontEnd::WebFrontEnd()
    : image_(std::make_unique<render::FrameImage>()),
      rgba_(static_cast<std::size_t>(render::kFrameWidth) * render::kFrameHeight * 4) {}

void WebFrontEnd::startRun() {
  drawn_ = false;
  text_sent_ = false;
  pending_.clear();
  gesture_keys_.clear();
  break_sent_ = false;
  standard_output_.clear();
  pacer_.rebase();
  // The browser's turn between the article's check and the run.
  emscripten_sleep(0);
  last_yield_ns_ = hostMonotonicNs();
}

void WebFrontEnd::putLines(int first, int count) {
  const auto begin = static_cast<std::size_t>(first) * render::kFrameWidth;
  const auto end = begin + static_cast<std::size_t>(count) * render::kFrameWidth;
  std::uint8_t* out = rgba_.data() + begin * 4;
  for (std::size_t i = begin; i < end; ++i) {
    const std::uint32_t pixel = image_->pixels[i];
    out[0] = static_cast<std::uint8_t>(pixel >> 16);
    out[1] = static_cast<std::uint8_t>(pixel >> 8);
    out[2] = static_cast<std::uint8_t>(pixel);
    out[3] = 0xFF;
    out += 4;
  }
  zuv_page_show_lines(rgba_.data(), first, count);
}

void WebFrontEnd::draw(const pc::Frame& frame) {
  if (!drawn_) {
    render::renderFrame(frame, *image_);
    putLines(0, render::kFrameHeight);
    return;
  }
  // The image holds the last frame drawn; each run of changed lines goes to
  // the canvas as one rectangle.
  render::renderChanges(frame, last_frame_, *image_, changed_);
  for (int line = 0; line < render::kFrameHeight;) {
    if (!changed_[static_cast<std::size_t>(line)]) {
      ++line;
      continue;
    }
    int end = line + 1;
    while (end < render::kFrameHeight && changed_[static_cast<std::size_t>(end)]) ++end;
    putLines(line, end - line);
    line = end;
  }
}

void WebFrontEnd::showText(const pc::Frame& frame) {
  if (text_sent_ && sameCharacters(frame.text, text_shown_)) return;
  text_shown_ = frame.text;
  text_sent_ = true;
  zuv_page_show_text(screenAsText(frame.text).c_str());
}

void WebFrontEnd::fileProgress(const std::optional<pc::FileProgress>& progress) {
  std::string line = fileProgressLine(progress);
  if (line == progress_line_) return;
  progress_line_ = std::move(line);
  zuv_page_file_progress(progress_line_.c_str());
}

void WebFrontEnd::tellNews() {
  if (news_source_ == nullptr) return;
  news_.clear();
  news_source_->takeNews(news_);
  for (const ReadingNews& item : news_) {
    zuv_page_news(static_cast<int>(item.kind), item.section, item.text.c_str(), item.worded ? 1 : 0, item.line);
  }
}

void WebFrontEnd::presentFrame(const pc::Frame& frame) {
  tellNews();
  // The canvas keeps what it shows: idle reading draws only on a blink.
  frame_unchanged_ = drawn_ && showsSamePicture(frame, last_frame_);
  if (frame_unchanged_) return;
  draw(frame);
  showText(frame);
  last_frame_ = frame;
  drawn_ = true;
}

void WebFrontEnd::playAudio(std::span<const std::int16_t> samples) {
  zuv_page_play_audio(samples.data(), static_cast<int>(samples.size()));
}

WebFrontEnd::RunAsked WebFrontEnd::runAsked() { return static_cast<RunAsked>(zuv_page_run_asked()); }

void WebFrontEnd::pollInput(pc::EmulatedTime, pc::HostInput& input) {
  if (runAsked() != RunAsked::none) {
    input.requestClose();
    return;
  }
  for (const PendingKey& key : pending_) {
    if (key.is_break) {
      input.pressBreak();
      break_sent_ = true;
    } else {
      input.pressKey(key.keystroke);
    }
  }
  pending_.clear();
  if (!gesture_keys_.empty()) {
    input.pressKey(gesture_keys_.front());
    gesture_keys_.pop_front();
  }
}

void WebFrontEnd::holdTime(pc::EmulatedTime now) {
  if (zuv_page_paused() != 0) {
    // Paused: emulated time stands still at this sync point, the browser
    // served meanwhile, until the page goes on (or asks for another run).
    while (zuv_page_paused() != 0 && runAsked() == RunAsked::none) emscripten_sleep(kPausedWakeMs);
    pacer_.rebase();
  }
  bool slept = false;
  const PacingStep step = pacer_.step(now);
  // As the window does: after a frame that left the canvas as it was, the
  // next is emulated at once wherever the pacer lets the machine go on, so
  // that an idle reader's program is put aside and resumed at every other
  // frame.
  const std::int64_t host_now_ns = hostMonotonicNs();
  if (frame_unchanged_ && mayGoOn(step, host_now_ns) && host_now_ns < step.due_ns) return;
  RealTimePacer::hold(step, [&slept](std::int64_t until_ns) {
    // The page's keys do not cut the sleep short: they wait in the queue for
    // the next poll.
    emscripten_sleep(static_cast<unsigned>((until_ns - hostMonotonicNs() + pc::kNsPerMs - 1) / pc::kNsPerMs));
    slept = true;
    return false;
  });
  if (!slept) {
    // A host too slow to keep up still lets the browser paint and take keys.
    if (hostMonotonicNs() - last_yield_ns_ <= kMaxBusyNs) return;
    emscripten_sleep(0);
  }
  last_yield_ns_ = hostMonotonicNs();
}

bool WebFrontEnd::serveHost() {
  if (hostMonotonicNs() - last_yield_ns_ >= kHostTurnNs) {
    emscripten_sleep(0);
    last_yield_ns_ = hostMonotonicNs();
  }
  return runAsked() != RunAsked::none;
}

void WebFrontEnd::standardOutput(std::string_view bytes) { standard_output_ += bytes; }

void WebFrontEnd::programEnded(const pc::Frame& final_state, int status) {
  // A run closed for the next one leaves no end screen: the next run follows.
  if (runAsked() != RunAsked::none) return;
  final_state_ = final_state;
  drawn_ = false;  // drawn whatever the canvas shows
  presentFrame(final_state);
  zuv_page_program_ended(endStatusLine(status, break_sent_, standard_output_).c_str());
}

WebFrontEnd::RunAsked WebFrontEnd::waitForRun() {
  // The end screen stays as the adapter goes on showing it, the cursor and
  // blinking characters in their 16-frame rhythm, each change drawn at the
  // start of its frame; the page is idle but for this.
  const std::int64_t ended_ns = hostMonotonicNs();
  const std::int64_t first_frame = final_state_.number;
  RunAsked asked = RunAsked::none;
  while ((asked = runAsked()) == RunAsked::none) {
    const std::int64_t now_ns = hostMonotonicNs();
    const std::int64_t frames_since = pc::beamAt(pc::EmulatedTime{now_ns - ended_ns}).frame;
    const std::int64_t next_change = ((first_frame + frames_since) / kBlinkFrames + 1) * kBlinkFrames - first_frame;
    const std::int64_t wake_ns = std::min(ended_ns + pc::frameStartTime(next_change).ns, now_ns + kEndScreenCheckNs);
    emscripten_sleep(static_cast<unsigned>((wake_ns - now_ns + pc::kNsPerMs - 1) / pc::kNsPerMs));
    pc::Frame frame = final_state_;
    frame.number += pc::beamAt(pc::EmulatedTime{hostMonotonicNs() - ended_ns}).frame;
    presentFrame(frame);
  }
  return asked;
}

}  // namespace frontends::web
