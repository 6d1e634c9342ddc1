// Recording a headless run as videos: which machine frames and which samples
// go into each file that the capture script names, all on emulated time.
//
// At the VGA's own rate (the default) video frame j of a stretch is machine
// frame k0 + j, where k0 is the frame on screen when the stretch starts, and
// the stretch's time 0 is that frame's start. With a fixed output rate F
// (--fps), time 0 is the stretch's start T and video frame j is the machine
// frame on screen at T + j / F: a frame is shown whole, repeated or skipped,
// never blended. Either way a stretch holds the frames whose instants fall
// before its stop, and the samples from its time 0 to the end of its last
// frame, so sound and picture stay aligned to the sample. A recording of the
// whole run from time 0 holds the samples of the `wav` output, then the end
// hold: the end screen (blinking on the frame clock) over silence.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "frontends/headless/capture_script.h"
#include "output/video_file.h"
#include "pc/front_end.h"

namespace frontends::headless {

struct VideoOptions {
  int fps = 0;  // 0: one video frame per machine frame, at the VGA's rate
  int scale = 1;
  bool aspect_4_3 = false;
  bool show_progress = false;  // a progress line on standard error
};

inline constexpr int kMaxVideoFps = 240;
inline constexpr int kMaxVideoScale = 8;

// "--fps takes frames a second, 1 to 240, e.g. 60 or 30"
class VideoOptionError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Sets the option `name` (fps, scale or aspect) from `value`; throws
// VideoOptionError saying what it takes.
void setVideoOption(std::string_view name, std::string_view value, VideoOptions& options);

// One frame of VGA text mode: 9 dots x 100 x 449 character clocks at
// 28.322 MHz, 4041/283220 s (70.086 Hz), in lowest terms.
output::Rational vgaFramePeriod();

class VideoRecorder {
 public:
  // Opens every file the stretches name, so that a name that cannot be
  // written fails before the run; throws output::VideoError or output::OutputError.
  VideoRecorder(const std::vector<VideoStretch>& stretches, const VideoOptions& options);
  ~VideoRecorder();
  VideoRecorder(const VideoRecorder&) = delete;
  VideoRecorder& operator=(const VideoRecorder&) = delete;

  // The machine frame just scanned out, then the samples rendered up to the
  // same sync point.
  void frame(const pc::Frame& frame);
  void samples(std::span<const std::int16_t> samples);
  // The program has ended in `final_state` (its end screen, at
  // final_state.start): every stretch still recording goes on showing the
  // end screen, with silence, until `end_hold` after the end or its stop,
  // and is completed. Returns the stretches whose start never came, which
  // are not written.
  std::vector<const VideoStretch*> finish(const pc::Frame& final_state, std::int64_t end_hold_ns);

  // "PATH: reason" for each recording that failed.
  const std::vector<std::string>& errors() const { return errors_; }

 private:
  struct Recording;
  pc::EmulatedTime instant(const Recording& recording, std::int64_t j) const;
  void fail(Recording& recording, const std::string& message);
  void complete(Recording& recording);
  void holdEndScreen(Recording& recording, const pc::Frame& final_state, pc::EmulatedTime hold_until);
  void showProgress(pc::EmulatedTime now);

  VideoOptions options_;
  std::vector<Recording> recordings_;
  std::unique_ptr<render::FrameImage> image_;
  std::int64_t samples_seen_ = 0;
  std::vector<std::string> errors_;
  std::chrono::steady_clock::time_point last_progress_{};
};

}  // namespace frontends::headless
