// The headless front end: no window, no terminal, no sleeping. Emulated time
// runs as fast as the host allows; keys come from a capture script, and the
// screen, colour registers, frames and sound go to files where it asks.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "frontends/headless/capture_script.h"
#include "frontends/headless/video_recorder.h"
#include "output/wav_file.h"
#include "pc/front_end.h"

namespace frontends::headless {

class HeadlessFrontEnd final : public pc::FrontEnd {
 public:
  // echo_standard_output: also pass the program's standard output to the
  // host's, as zuv-capture does.
  HeadlessFrontEnd(CaptureScript script, bool echo_standard_output);

  void presentFrame(const pc::Frame& frame) override;
  void playAudio(std::span<const std::int16_t> samples) override;
  void pollInput(pc::EmulatedTime now, pc::HostInput& input) override;
  void holdTime(pc::EmulatedTime) override {}
  void standardOutput(std::string_view bytes) override;
  // A capture shows what the program showed, no more.
  void fileProgress(const std::optional<pc::FileProgress>&) override {}
  pc::FrontEndNeeds needs() const override { return {script_.wav_file.has_value() || video_ != nullptr}; }
  bool shown() const override { return true; }
  // No host to serve: a headless run ends only by its script.
  bool serveHost() override { return false; }
  void programEnded(const pc::Frame& final_state, int status) override;

  // Called with every frame as it is presented (for tests that look at
  // each frame's colour register writes).
  void setFrameObserver(std::function<void(const pc::Frame&)> observer) { frame_observer_ = std::move(observer); }
  // Records the script's videos with `recorder`, opened on script.videos.
  void recordVideo(std::unique_ptr<VideoRecorder> recorder) { video_ = std::move(recorder); }
  bool timedOut() const { return timed_out_; }
  const std::string& standardOutputText() const { return standard_output_; }
  // Messages about output files that could not be written.
  const std::vector<std::string>& outputErrors() const { return output_errors_; }
  // The script's outputs whose time the program never reached, at their lines.
  const std::vector<ScriptError>& missedOutputs() const { return missed_outputs_; }

 private:
  // Writes what `event` asks for from `screen_state`: the last complete frame
  // at a sync point, the final state at the end.
  void capture(const CaptureEvent& event, const pc::Frame& screen_state);

  CaptureScript script_;
  std::size_t next_key_event_ = 0;
  std::size_t next_capture_ = 0;
  pc::Frame last_frame_;
  std::optional<output::WavWriter> wav_;  // the run's sound, written as it is made
  std::function<void(const pc::Frame&)> frame_observer_;
  std::unique_ptr<VideoRecorder> video_;
  bool timed_out_ = false;
  bool echo_standard_output_;
  std::string standard_output_;
  std::vector<std::string> output_errors_;
  std::vector<ScriptError> missed_outputs_;
};

}  // namespace frontends::headless
