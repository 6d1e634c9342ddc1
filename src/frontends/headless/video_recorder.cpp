/*
 * Cuts the machine's frames and sound into video files, with one Recording for each stretch. frame
 * starts a recording when its stretch begins, writes the video frames that fall within the machine
 * frame, and fixes the last sample when the stretch ends; samples passes on the part of each chunk
 * between first_sample and end_sample. Both count from the start of the run, which keeps picture
 * and sound together. The frame that starts a recording has to arrive before the sound of its
 * time, since samples seen earlier are passed over. finish closes what is still open.
 */
#include "frontends/headless/video_recorder.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <limits>
#include <numeric>

#include "pc/front_end.h"
#include "pc/vga_timing.h"
#include "render/renderer.h"

namespace frontends::headless {

namespace {

// Samples the machine has rendered by time t.
std::int64_t samplesBy(pc::EmulatedTime t) { return pc::countAtTime(t.ns, pc::kAudioSampleRate, pc::kNsPerSecond); }

std::optional<int> wholeNumber(std::string_view text, int low, int high) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size() || value < low || value > high) return std::nullopt;
  return value;
}

constexpr auto kProgressInterval = std::chrono::milliseconds(200);

}  // namespace

void setVideoOption(std::string_view name, std::string_view value, VideoOptions& options) {
  if (name == "fps") {
    // 0 is refused here because inside VideoOptions it means the VGA's own frame rate.
    const auto fps = wholeNumber(value, 1, kMaxVideoFps);
    if (!fps)
      throw VideoOptionError("--fps takes frames a second, 1 to " + std::to_string(kMaxVideoFps) + ", e.g. 60 or 30");
    options.fps = *fps;
  } else if (name == "scale") {
    const auto scale = wholeNumber(value, 1, kMaxVideoScale);
    if (!scale) throw VideoOptionError("--scale takes a whole factor, 1 to " + std::to_string(kMaxVideoScale));
    options.scale = *scale;
  } else if (name == "aspect") {
    if (value != "4:3" && value != "1:1") throw VideoOptionError("--aspect takes 4:3 or 1:1");
    options.aspect_4_3 = value == "4:3";
  } else {
    throw VideoOptionError("unknown video option --" + std::string(name));
  }
}

// Seconds per frame as dots per frame over dots per second, in lowest terms: 6 dots at 4 a second
// would give 3/2.
output::Rational vgaFramePeriod() {
  const std::int64_t dots = pc::kDotsPerCharacter * pc::kCharacterClocksPerFrame;
  const std::int64_t common = std::gcd(dots, pc::kDotClockHz);
  return {dots / common, pc::kDotClockHz / common};
}

// A recording waits with an open file, runs once `started`, and after frames_done keeps the file
// only until the sound reaches end_sample. frame, samples and finish skip one whose file is empty.
struct VideoRecorder::Recording {
  VideoStretch stretch;
  std::unique_ptr<output::VideoFile> file;  // none once written or failed
  bool started = false;
  bool frames_done = false;
  std::int64_t first_frame = 0;  // at the VGA's rate: the machine frame of video frame 0
  pc::EmulatedTime origin;       // at a fixed rate: the instant of video frame 0
  std::int64_t frames = 0;       // video frames written
  std::int64_t first_sample = 0;
  std::int64_t end_sample = std::numeric_limits<std::int64_t>::max();

  pc::EmulatedTime stop() const {
    return stretch.stop.value_or(pc::EmulatedTime{std::numeric_limits<std::int64_t>::max()});
  }
};

VideoRecorder::VideoRecorder(const std::vector<VideoStretch>& stretches, const VideoOptions& options)
    : options_(options), image_(std::make_unique<render::FrameImage>()) {
  output::VideoSettings settings;
  settings.frame_period_s = options.fps == 0 ? vgaFramePeriod() : output::Rational{1, options.fps};
  settings.scale = options.scale;
  settings.aspect_4_3 = options.aspect_4_3;
  recordings_.reserve(stretches.size());
  for (const VideoStretch& stretch : stretches) {
    Recording recording;
    recording.stretch = stretch;
    recording.file = std::make_unique<output::VideoFile>(stretch.file, settings);
    recordings_.push_back(std::move(recording));
  }
}

// Has to be here, where Recording is a complete type, for the recordings to be destroyed.
VideoRecorder::~VideoRecorder() = default;

pc::EmulatedTime VideoRecorder::instant(const Recording& recording, std::int64_t j) const {
  if (options_.fps == 0) return pc::frameStartTime(recording.first_frame + j);
  // Worked out from j each time, not by adding a rounded period, so errors do not pile up: at 60
  // fps frame 1 is at 16666666 ns and frame 60 at exactly 1 s. The 128-bit product cannot
  // overflow.
  return recording.origin + static_cast<std::int64_t>(static_cast<pc::Int128>(j) * pc::kNsPerSecond / options_.fps);
}

void VideoRecorder::frame(const pc::Frame& frame) {
  const pc::EmulatedTime shown_from = pc::frameStartTime(frame.number);
  const pc::EmulatedTime shown_until = pc::frameStartTime(frame.number + 1);
  bool rendered = false;
  for (Recording& recording : recordings_) {
    if (!recording.file || recording.frames_done) continue;
    if (!recording.started) {
      if (recording.stretch.start >= shown_until) continue;
      recording.started = true;
      recording.first_frame = frame.number;
      // At the VGA's rate the video begins with the machine frame in which the stretch starts, at
      // a fixed rate at the exact start. instant reads first_frame and origin, so both are set
      // before first_sample.
      recording.origin = options_.fps == 0 ? shown_from : recording.stretch.start;
      recording.first_sample = samplesBy(instant(recording, 0));
    }
    try {
      // Writes a video frame for each instant before this machine frame ends, which may be none or
      // several at a fixed rate. The image is rendered at most once and shared by the recordings.
      for (pc::EmulatedTime t = instant(recording, recording.frames); t < shown_until && t < recording.stop();
           t = instant(recording, recording.frames)) {
        if (!rendered) {
          render::renderFrame(frame, *image_);
          rendered = true;
        }
        recording.file->addFrame(*image_);
        ++recording.frames;
      }
    } catch (const std::exception& error) {
      fail(recording, error.what());
      continue;
    }
    const pc::EmulatedTime next = instant(recording, recording.frames);
    if (next >= recording.stop()) {
      recording.frames_done = true;
      // The sound runs to the end of the last video frame, not to the stop: at 10 fps from 0 to
      // 0.25 s, frames at 0, 0.1 and 0.2 s take the sound to 0.3 s.
      recording.end_sample = samplesBy(next);
    }
  }
  if (options_.show_progress) showProgress(shown_until);
}

void VideoRecorder::samples(std::span<const std::int16_t> samples) {
  const std::int64_t chunk_start = samples_seen_;
  samples_seen_ += static_cast<std::int64_t>(samples.size());
  for (Recording& recording : recordings_) {
    if (!recording.file || !recording.started) continue;
    // For a chunk of samples 1000 to 1999 and a first_sample of 1200, this passes on 800 samples
    // from offset 200.
    const std::int64_t from = std::max(recording.first_sample, chunk_start);
    const std::int64_t to = std::min(recording.end_sample, samples_seen_);
    try {
      if (to > from) {
        recording.file->addSamples(
            samples.subspan(static_cast<std::size_t>(from - chunk_start), static_cast<std::size_t>(to - from)));
      }
    } catch (const std::exception& error) {
      fail(recording, error.what());
      continue;
    }
    if (recording.frames_done && samples_seen_ >= recording.end_sample) complete(recording);
  }
}

std::vector<const VideoStretch*> VideoRecorder::finish(const pc::Frame& final_state, std::int64_t end_hold_ns) {
  std::vector<const VideoStretch*> never_started;
  for (Recording& recording : recordings_) {
    if (!recording.file) continue;
    if (recording.started) {
      if (!recording.frames_done && end_hold_ns > 0)
        holdEndScreen(recording, final_state, final_state.start + end_hold_ns);
      // Checked again because holdEndScreen may have failed and dropped the file.
      if (recording.file) complete(recording);
    } else {
      never_started.push_back(&recording.stretch);
      recording.file.reset();
    }
  }
  if (options_.show_progress) std::fputs("\r\033[K", stderr);
  return never_started;
}

// The frames after the program's end show its end screen as the machine
// would scan it out, the cursor and blinking text keeping their 16-frame
// rhythm; the sound is silence to the end of the last frame.
void VideoRecorder::holdEndScreen(Recording& recording, const pc::Frame& final_state, pc::EmulatedTime hold_until) {
  pc::Frame shown = final_state;
  // The final colours are moved to the start of the frame; otherwise each held frame would carry
  // the last frame's colour writes again.
  shown.dac_writes.clear();
  shown.dac_at_start = final_state.dacAtEnd();
  try {
    for (pc::EmulatedTime t = instant(recording, recording.frames); t < hold_until && t < recording.stop();
         t = instant(recording, recording.frames)) {
      shown.number = pc::beamAt(t).frame;
      shown.start = t;
      render::renderFrame(shown, *image_);
      recording.file->addFrame(*image_);
      ++recording.frames;
    }
    const std::int64_t end_sample = samplesBy(instant(recording, recording.frames));
    // Silence begins where the machine's sound stopped; if that already reaches past the last
    // frame, none is added.
    const std::int64_t from = std::max(recording.first_sample, samples_seen_);
    if (end_sample > from) {
      const std::vector<std::int16_t> silence(static_cast<std::size_t>(end_sample - from), 0);
      recording.file->addSamples(silence);
    }
  } catch (const std::exception& error) {
    fail(recording, error.what());
  }
}

void VideoRecorder::fail(Recording& recording, const std::string& message) {
  errors_.push_back(message);
  recording.file.reset();
}

void VideoRecorder::complete(Recording& recording) {
  try {
    recording.file->finish();
    recording.file.reset();
  } catch (const std::exception& error) {
    fail(recording, error.what());
  }
}

void VideoRecorder::showProgress(pc::EmulatedTime now) {
  const auto host_now = std::chrono::steady_clock::now();
  // Limits output to one update in 200 ms of host time; the carriage return and erase code below
  // overwrite the previous one.
  if (host_now - last_progress_ < kProgressInterval) return;
  last_progress_ = host_now;
  int recording = 0;
  for (const Recording& r : recordings_) recording += r.file && r.started ? 1 : 0;
  std::fprintf(stderr, "\rzuv-capture: %.1f s of emulated time, recording %d video%s\033[K",
               static_cast<double>(now.ns) / static_cast<double>(pc::kNsPerSecond), recording,
               recording == 1 ? "" : "s");
  std::fflush(stderr);
}

}  // namespace frontends::headless
