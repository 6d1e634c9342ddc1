// VideoFile on the program's side of the video encoder module: finds and
// loads the module once, then passes each call through its C calls and
// throws what they report as this side's VideoError or OutputError.
#include "output/video_file.h"

#include <dlfcn.h>

#include <filesystem>
#include <optional>
#include <system_error>

#include "output/message_text.h"
#include "output/output_file.h"
#include "output/video_encoder.h"

namespace output {

namespace {

namespace fs = std::filesystem;

constexpr char kModuleFile[] = ZUV_VIDEO_ENCODER_FILE;

// Finds the module where the program looks for it: in its own folder (the
// build tree), then in the installed tree's module folder, found from bin/
// by a relative path so that a tree moved to another prefix still works.
// The module stays loaded for the rest of the run. Throws VideoError naming
// what is missing.
const VideoEncoderCalls& loadVideoEncoder(const std::string& video_path) {
  const std::string failed = escaped(video_path) + ": cannot record videos: ";
  std::error_code error;
  const fs::path program = fs::read_symlink("/proc/self/exe", error);
  if (error) throw VideoError(failed + "cannot find this program's folder (/proc/self/exe: " + error.message() + ")");
  const fs::path folder = program.parent_path();
  const fs::path places[] = {folder / kModuleFile,
                             (folder / ZUV_BIN_TO_VIDEO_ENCODER / kModuleFile).lexically_normal()};
  for (const fs::path& place : places) {
    if (!fs::exists(place, error)) continue;
    void* module = ::dlopen(place.c_str(), RTLD_NOW | RTLD_LOCAL);
    // dlerror names the file that could not be loaded: the module, or one
    // of FFmpeg's libraries it needs.
    if (module == nullptr) throw VideoError(failed + escaped(::dlerror()));
    const auto entry = reinterpret_cast<VideoEncoderEntry>(::dlsym(module, kVideoEncoderEntry));
    const VideoEncoderCalls* calls = entry != nullptr ? entry() : nullptr;
    if (calls == nullptr || calls->version != kVideoEncoderVersion) {
      ::dlclose(module);
      throw VideoError(failed + escaped(place.string()) + " is not the video encoder of this build");
    }
    addTemporaryFileRemover(calls->remove_temporary_files);
    return *calls;
  }
  throw VideoError(failed + "the video encoder " + kModuleFile + " is neither in " +
                   escaped(places[0].parent_path().string()) + " nor in " + escaped(places[1].parent_path().string()));
}

const VideoEncoderCalls& videoEncoder(const std::string& video_path) {
  static const VideoEncoderCalls& calls = loadVideoEncoder(video_path);
  return calls;
}

// What a failed call reported.
struct Failure {
  std::optional<VideoFailure> kind;
  std::string message;

  static void report(void* context, VideoFailure kind, const char* message) {
    auto& self = *static_cast<Failure*>(context);
    self.kind = kind;
    self.message = message;
  }
};

// Calls `call` with a failure sink and returns its result; a false or null
// result throws what it reported.
template <typename Call>
auto checked(Call call) {
  Failure failure;
  const VideoFailureSink sink{&failure, &Failure::report};
  auto result = call(&sink);
  if (result) return result;
  if (failure.kind == VideoFailure::output) throw OutputError(failure.message);
  throw VideoError(failure.message);
}

}  // namespace

VideoFile::VideoFile(const std::string& path, const VideoSettings& settings)
    : calls_(videoEncoder(path)), encoder_(nullptr, calls_.close) {
  encoder_.reset(checked([&](const VideoFailureSink* sink) { return calls_.open(path.c_str(), &settings, sink); }));
}

VideoFile::~VideoFile() = default;

void VideoFile::addFrame(const render::FrameImage& image) {
  checked([&](const VideoFailureSink* sink) { return calls_.add_frame(encoder_.get(), &image, sink); });
}

void VideoFile::addSamples(std::span<const std::int16_t> samples) {
  checked([&](const VideoFailureSink* sink) {
    return calls_.add_samples(encoder_.get(), samples.data(), samples.size(), sink);
  });
}

void VideoFile::finish() {
  checked([&](const VideoFailureSink* sink) { return calls_.finish(encoder_.get(), sink); });
}

}  // namespace output
