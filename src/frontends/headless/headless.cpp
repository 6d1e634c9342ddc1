#include "frontends/headless/headless.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>

#include "frontends/headless/wav_file.h"
#include "pc/cp437.h"
#include "render/png.h"
#include "render/renderer.h"

namespace frontends {

namespace {

bool writeBytes(const std::string& path, std::string_view bytes, std::string* error) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  file.close();
  if (!file) {
    *error = path + ": " + std::strerror(errno);
    return false;
  }
  return true;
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

std::string screenAsText(const pc::TextMemory& text) {
  std::string out;
  out.reserve(25 * 81 * 3);
  for (int row = 0; row < pc::kTextRows; ++row) {
    for (int column = 0; column < pc::kTextColumns; ++column) {
      pc::appendUtf8(out, pc::cp437ToUnicode(text[static_cast<std::size_t>((row * pc::kTextColumns + column) * 2)]));
    }
    out.push_back('\n');
  }
  return out;
}

HeadlessFrontEnd::HeadlessFrontEnd(CaptureScript script, bool echo_standard_output)
    : script_(std::move(script)), echo_standard_output_(echo_standard_output) {}

void HeadlessFrontEnd::presentFrame(const pc::Frame& frame) {
  last_frame_ = frame;
  if (frame_observer_) frame_observer_(frame);
}

void HeadlessFrontEnd::playAudio(std::span<const std::int16_t> samples) {
  audio_.insert(audio_.end(), samples.begin(), samples.end());
}

void HeadlessFrontEnd::pollInput(pc::EmulatedTime now, pc::HostInput& input) {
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
  std::string error;
  bool ok = true;
  switch (event.kind) {
    case CaptureKind::screen: ok = writeBytes(event.file, screenAsText(screen_state.text), &error); break;
    case CaptureKind::cells:
      ok = writeBytes(event.file,
                      std::string_view(reinterpret_cast<const char*>(screen_state.text.data()), screen_state.text.size()),
                      &error);
      break;
    case CaptureKind::dac: ok = writeBytes(event.file, dacBytes(screen_state.dacAtEnd()), &error); break;
    case CaptureKind::png: {
      auto image = std::make_unique<render::FrameImage>();
      render::renderFrame(screen_state, *image);
      ok = render::writePng(event.file, *image, &error);
      break;
    }
  }
  if (!ok) output_errors_.push_back(error);
}

void HeadlessFrontEnd::programEnded(const pc::Frame& final_state, int /*status*/) {
  // Captures whose time never came (the program ended first) are not
  // written; the end captures show the final state.
  for (const CaptureEvent& event : script_.captures) {
    if (!event.time) capture(event, final_state);
  }
  if (script_.wav_file) {
    std::string error;
    if (!writeWav(*script_.wav_file, audio_, static_cast<int>(pc::kAudioSampleRate), &error)) {
      output_errors_.push_back(error);
    }
  }
}

}  // namespace frontends
