// The door between a program that records videos and its video encoder: a
// module (zuv-video-encoder.so, video_encoder.cpp) that holds everything that
// uses FFmpeg's libraries and is loaded only when the first video file is
// opened, so that a run that records no video never maps them (some 140
// shared libraries, over 20 MB resident).
//
// Only plain data and C calls cross the door: no exception, no class with a
// virtual table or type information. Each side has its own copies of the
// classes it uses; a failure inside the module comes back as its kind and
// its message, and video_file.cpp throws it again as VideoError or
// OutputError on the program's side.
#pragma once

#include <cstddef>
#include <cstdint>

#include "output/video_file.h"

namespace output {

// The module's one exported name: a function of no arguments returning
// the module's VideoEncoderCalls.
inline constexpr char kVideoEncoderEntry[] = "zuv_video_encoder_calls";
// Changes with any change to the calls below, so that a module of another
// build is refused rather than called wrongly.
inline constexpr std::uint32_t kVideoEncoderVersion = 2;

enum class VideoFailure : int {
  video = 1,   // thrown again as VideoError
  output = 2,  // as OutputError
};

// Where a failed call reports, once, before it returns: the kind and the
// message "PATH: reason".
struct VideoFailureSink {
  void* context;
  void (*report)(void* context, VideoFailure kind, const char* message);
};

struct VideoEncoderCalls {
  std::uint32_t version;  // kVideoEncoderVersion
  // An encoder writing `path` (VideoFile's constructor), or null after a
  // report.
  void* (*open)(const char* path, const VideoSettings* settings, const VideoFailureSink* failure);
  // These return false after a report; the file is then lost, and the
  // encoder must still be closed.
  bool (*add_frame)(void* encoder, const render::FrameImage* image, const VideoFailureSink* failure);
  bool (*add_samples)(void* encoder, const std::int16_t* samples, std::size_t count, const VideoFailureSink* failure);
  bool (*finish)(void* encoder, const VideoFailureSink* failure);
  // Frees the encoder; without finish, nothing is left at the path.
  void (*close)(void* encoder);
  // Removes the temporary files of the module's outputs not yet finished
  // (its own copy of removeTemporaryFiles, output_file.h): async-signal-safe,
  // for the program's handler of an ending signal.
  void (*remove_temporary_files)() noexcept;
};

using VideoEncoderEntry = const VideoEncoderCalls* (*)();

}  // namespace output
