/*
 * Plays a parsed capture script against the running machine through the callbacks of pc::FrontEnd.
 * presentFrame keeps the newest frame, pollInput writes the captures and presses the keys that
 * have come due and asks for the close at `until`, and programEnded writes the end captures and
 * closes the sound file. Two indexes move forward through the sorted script, so no timed entry is
 * handled twice. A capture or sound file that fails does not stop the run: its message joins
 * output_errors_.
 */
#include "frontends/headless/headless.h"

#include <cstdio>
#include <memory>

#include "frontends/screen_text.h"
#include "output/output_file.h"
#include "output/png.h"
#include "render/renderer.h"

namespace frontends::headless {

namespace {

// The most samples a run that stops at `until` can make: the program's end
// may come a frame or so after its close is asked for.
std::uint64_t mostSamplesUntil(pc::EmulatedTime until) {
  // Allows one second past `until`: with the default of 600 s the bound covers 601 s.
  return static_cast<std::uint64_t>(
      pc::countAtTime(until.ns + pc::kNsPerSecond, pc::kAudioSampleRate, pc::kNsPerSecond));
}

std::string dacBytes(const pc::DacRegisters& registers) {
  std::string out;
  out.reserve(768);
  for (const pc::DacColour& c : registers) {
    out.push_back(static_cast<char>(c.red.value));
    out.push_back(static_cast<char>(c.green.value));
    out.push_back(static_cast<char>(c.blue.value));
  }
  return out;
}

}  // namespace

HeadlessFrontEnd::HeadlessFrontEnd(CaptureScript script, bool echo_standard_output)
    : script_(std::move(script)), echo_standard_output_(echo_standard_output) {
  if (!script_.wav_file) return;
  try {
    // If the file cannot be opened, wav_ stays empty and the run goes on; wantsAudio still answers
    // from the script, so playAudio has to cope with samples and no writer.
    wav_.emplace(output::OutputFile(*script_.wav_file), static_cast<int>(pc::kAudioSampleRate),
                 mostSamplesUntil(script_.until), output::WavLength::atMost);
  } catch (const output::OutputError& error) {
    output_errors_.push_back(error.what());
  }
}

void HeadlessFrontEnd::presentFrame(const pc::Frame& frame) {
  // Copied because timed captures are made later, in pollInput, and show this frame.
  last_frame_ = frame;
  if (video_) video_->frame(frame);
  if (frame_observer_) frame_observer_(frame);
}

void HeadlessFrontEnd::playAudio(std::span<const std::int16_t> samples) {
  if (video_) video_->samples(samples);
  if (!wav_) return;
  try {
    wav_->write(samples);
  } catch (const output::OutputError& error) {
    output_errors_.push_back(error.what());
    // Dropping the writer after a failure keeps later samples from adding a message each time.
    wav_.reset();
  }
}

void HeadlessFrontEnd::pollInput(pc::EmulatedTime now, pc::HostInput& input) {
  // Captures go before keys, so one timed together with a key shows the screen before that key.
  // The loop ends at the first capture without a time; those are left to programEnded.
  while (next_capture_ < script_.captures.size() && script_.captures[next_capture_].time &&
         *script_.captures[next_capture_].time <= now) {
    capture(script_.captures[next_capture_], last_frame_);
    ++next_capture_;
  }
  while (next_key_event_ < script_.key_events.size() && script_.key_events[next_key_event_].time <= now) {
    for (const ScriptKey& key : script_.key_events[next_key_event_].keys) {
      if (key.is_break) {
        input.pressBreak();
      } else {
        input.pressKey(key.keystroke);
      }
    }
    ++next_key_event_;
  }
  // Keys due at `until` are pressed before the close is asked for, and timed_out_ limits the
  // request to one.
  if (now >= script_.until && !timed_out_) {
    timed_out_ = true;
    input.requestClose();
  }
}

void HeadlessFrontEnd::standardOutput(std::string_view bytes) {
  standard_output_.append(bytes);
  if (!echo_standard_output_) return;
  std::fwrite(bytes.data(), 1, bytes.size(), stdout);
  std::fflush(stdout);
}

void HeadlessFrontEnd::capture(const CaptureEvent& event, const pc::Frame& screen_state) {
  try {
    switch (event.kind) {
      case CaptureKind::screen: output::writeOutputFile(event.file, screenAsText(screen_state.text)); break;
      case CaptureKind::cells:
        output::writeOutputFile(event.file, std::string_view(reinterpret_cast<const char*>(screen_state.text.data()),
                                                             screen_state.text.size()));
        break;
      case CaptureKind::dac: output::writeOutputFile(event.file, dacBytes(screen_state.dacAtEnd())); break;
      case CaptureKind::png: {
        auto image = std::make_unique<render::FrameImage>();
        render::renderFrame(screen_state, *image);
        output::OutputFile file(event.file);
        output::writePng(*image, [&file](std::span<const std::uint8_t> bytes) { file.write(bytes); });
        // Reached only when the whole image was encoded and written without an exception.
        file.commit();
        break;
      }
    }
  } catch (const std::runtime_error& error) {  // output::OutputError, or the PNG encoder's own
    output_errors_.push_back(error.what());
  }
}

void HeadlessFrontEnd::programEnded(const pc::Frame& final_state, int /*status*/) {
  // Captures whose time never came (the program ended first) are not
  // written; the end captures show the final state.
  for (const CaptureEvent& event : script_.captures) {
    if (!event.time) capture(event, final_state);
  }
  if (wav_) {
    try {
      wav_->finish();
    } catch (const output::OutputError& error) {
      output_errors_.push_back(error.what());
    }
    wav_.reset();
  }
  if (video_) {
    video_->finish();
    output_errors_.insert(output_errors_.end(), video_->errors().begin(), video_->errors().end());
  }
}

}  // namespace frontends::headless
