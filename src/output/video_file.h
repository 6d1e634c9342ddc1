// One video file of rendered frames and the machine's sound, encoded in
// process with FFmpeg's libraries and written through an OutputFile (so a
// failed recording never leaves half a file at its path). The encoding is
// done by the video encoder module (video_encoder.h), loaded when the first
// video file is opened: from the program's own folder, or in an installed
// tree from the module folder beside bin/.
//
// The format follows the file's extension (in any case):
//   .mp4   H.264 (libx264, 4:4:4, constant quality) with AAC
//   .webm  VP9 (libvpx, profile 1: 4:4:4, screen-content tuning) with Opus
//          (resampled to 48 kHz, the only rate Opus codes)
//   .mkv   FFV1 on the RGB pixels and FLAC on the 16-bit samples: lossless
//   .webp  animated WebP, lossless, picture only
//   .apng  animated PNG, picture only
// Text is one-pixel detail in saturated colours, which 4:2:0 chroma would
// smear over two pixels; so the lossy codecs keep full chroma (High 4:4:4
// Predictive for H.264, profile 1 for VP9).
//
// Frames come one after another, each lasting one frame period; frame n
// starts at n periods. Samples come in order, mono at pc::kAudioSampleRate,
// sample n at n / rate seconds. Encoders run on one thread, so the same input
// gives the same bytes.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>

#include "render/renderer.h"

namespace output {

// "PATH: reason".
class VideoError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct Rational {
  std::int64_t numerator;
  std::int64_t denominator;
};

struct VideoSettings {
  Rational frame_period_s;  // seconds a frame
  int scale = 1;            // whole factor, each pixel a scale x scale block
  bool aspect_4_3 = false;  // shown at 4:3 by the sample aspect ratio
};

struct VideoEncoderCalls;  // video_encoder.h

class VideoFile {
 public:
  // Opens the encoders and writes the container's header; throws VideoError
  // (unknown extension, encoder or the video encoder module missing) or
  // OutputError (unwritable path).
  VideoFile(const std::string& path, const VideoSettings& settings);
  ~VideoFile();  // without finish(): nothing is left at the path
  VideoFile(const VideoFile&) = delete;
  VideoFile& operator=(const VideoFile&) = delete;

  // These throw VideoError or OutputError; after a throw the file is lost.
  void addFrame(const render::FrameImage& image);
  void addSamples(std::span<const std::int16_t> samples);
  // Flushes the encoders, writes the trailer and puts the file at its path.
  void finish();

 private:
  const VideoEncoderCalls& calls_;
  std::unique_ptr<void, void (*)(void*)> encoder_;  // the module's, freed by its close call
};

}  // namespace output
