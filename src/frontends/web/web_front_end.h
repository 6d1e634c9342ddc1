// The web page front end: the machine in a browser tab, compiled with
// emscripten. Frames go to the page's 720x400 canvas, samples to its
// WebAudio worklet, the screen's characters to the page's text layer (only
// when they change), the reading's news to its narration (reading_news.h,
// at each frame the reader sees), and the page's key events come back as keystrokes
// (page_input.h). A changed frame puts only its changed lines on the canvas. The page's script (page/) holds the
// browser's side; the calls across are in page_library.js.
//
// The program runs on the page's only thread and cannot block it, so where
// the machine holds emulated time back to real time the front end sleeps
// through Asyncify: the program's stack is put aside, the browser runs its
// events and paints, and a timer resumes the program where it stopped.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "frontends/monitor_rows.h"
#include "frontends/reading_news.h"
#include "frontends/real_time_pacer.h"
#include "pc/front_end.h"
#include "render/renderer.h"

namespace frontends::web {

class WebFrontEnd final : public pc::FrontEnd {
 public:
  WebFrontEnd();

  void presentFrame(const pc::Frame& frame) override;
  void playAudio(std::span<const std::int16_t> samples) override;
  void pollInput(pc::EmulatedTime now, pc::HostInput& input) override;
  void holdTime(pc::EmulatedTime now) override;
  void standardOutput(std::string_view bytes) override;
  // A long read's progress on the line under the canvas (page/progress.js).
  void fileProgress(const std::optional<pc::FileProgress>& progress) override;
  pc::FrontEndNeeds needs() const override { return {true}; }
  bool shown() const override { return true; }
  // Gives the browser its turn every kHostTurnNs of host time; a restart the
  // page asks for meanwhile ends the run.
  bool serveHost() override;
  void programEnded(const pc::Frame& final_state, int status) override;

  // From the page: a keystroke or the break key. The page sends them only
  // while a run takes them (its life cycle, page/life_cycle.js).
  void queueKeystroke(pc::Keystroke key) { pending_.push_back({false, key}); }
  void queueBreak() { pending_.push_back({true, {}}); }
  // A key a touch gesture or a typed character stands for: it reaches the
  // machine at the next frame, and while one waits for that a new one is
  // dropped, as the PC's keyboard path drops the keys a program does not
  // take (one a pass of its loop): a long drag or a paste leaves no keys
  // that act on their own after it.
  void offerGestureKey(pc::Keystroke key) {
    if (!gesture_key_) gesture_key_ = key;
  }

  // The run the page asks for (its life cycle's asked stages): while it asks,
  // the run in progress is closed and the end screen gives way.
  enum class RunAsked { none = 0, fromTheStart = 1, atThePlace = 2, beforeLastKey = 3 };
  static RunAsked runAsked();

  // Where the reading's news comes from (null: none), told to the page at
  // each frame the reader sees; must outlive the runs.
  void tellNewsFrom(ReadingNewsSource* source) { news_source_ = source; }

  // Before a run: forget the last one, and give the browser its turn.
  void startRun();
  // Sleeps (yielding to the browser), the end screen shown, until the page
  // asks for a run; which one it asks for.
  RunAsked waitForRun();

  // The picture the canvas shows, as drawn (render::renderFrame's pixels);
  // none before the first frame.
  const render::FrameImage* shownImage() const { return drawn_ ? image_.get() : nullptr; }

 private:
  struct PendingKey {
    bool is_break;
    pc::Keystroke keystroke;
  };

  void tellNews();
  void draw(const pc::Frame& frame);
  // The picture's rows [first, end) to the canvas: the frame's lines, or in
  // the monitor's shape the rows the lines make (monitor_rows.h).
  void putRows(int first, int end);
  // The picture's rows that show one of the `changed` lines, as runs.
  void putChangedRows();
  int pictureRows() const { return monitor_ ? kMonitorRows : render::kFrameHeight; }
  void showText(const pc::Frame& frame);

  std::unique_ptr<render::FrameImage> image_;
  // The picture as the canvas takes it: bytes R, G, B, A, row by row.
  std::vector<std::uint8_t> rgba_;
  // The page's box shape: the monitor's 4:3 (every line 1.35 rows at 1x,
  // as the window draws it), or square pixels; the page says which.
  bool monitor_ = true;
  int canvas_ = 1;  // the page's canvas as last drawn: zuv_page_canvas
  std::vector<std::uint32_t> row_pixels_;
  pc::Frame last_frame_;
  render::ChangedLines changed_;
  pc::TextMemory text_shown_{};
  bool text_sent_ = false;
  pc::Frame final_state_;
  bool drawn_ = false;
  bool frame_unchanged_ = false;  // the last frame presented left the canvas as it was
  std::string progress_line_;
  std::vector<PendingKey> pending_;
  std::optional<pc::Keystroke> gesture_key_;
  bool break_sent_ = false;
  std::string standard_output_;
  ReadingNewsSource* news_source_ = nullptr;
  std::vector<ReadingNews> news_;
  RealTimePacer pacer_;
  std::int64_t last_yield_ns_ = 0;
};

}  // namespace frontends::web
