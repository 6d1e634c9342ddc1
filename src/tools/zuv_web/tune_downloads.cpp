// The tune to take away from the page: the module, its VGM and its
// WAV of two loops with the 8-second fade, made by zuv-music's own code
// (tools/zuv_music/tune_files.h) into the page's file system, where the
// page's tune room (frontends/web/page/tune.js) takes each file and hands
// it to the browser as a download. None of this sleeps: the page calls it
// between the program's frames.
#include <emscripten.h>
#include <sys/stat.h>

#include <cstdint>
#include <memory>

#include "music/music_module.h"
#include "output/output_file.h"
#include "tools/zuv_music/tune_files.h"

namespace {

// The WAV being made, a slice a call, so that the page stays live: 32 ticks
// are 1.8 s of sound, which Nuked OPL3 makes in some 30 ms in the page,
// inside the 50 ms a task of the page may take.
std::unique_ptr<tools::zuv_music::TuneWav> tune_wav;
constexpr std::int64_t kTicksASlice = 32;

// 1 when `write` has written its file, 0 when it could not.
//
// The page's file system starts with a umask of 0777 (emscripten's), under
// which a file made here would have no permission bits, and the page's
// script could not read it: the files made here take 0644, as under the
// usual umask of 022.
template <typename Write>
int written(Write write) {
  ::umask(022);
  try {
    write();
    return 1;
  } catch (const output::OutputError&) {
    return 0;
  }
}

}  // namespace

extern "C" {

// The module, as zuv-music export writes it: 1 when written, 0 when not.
EMSCRIPTEN_KEEPALIVE int zuv_tune_write_module(const char* path) {
  return written([path] {
    output::writeOutputFile(path,
                            {reinterpret_cast<const char*>(music::kMusicModule.data()), music::kMusicModule.size()});
  });
}

// Its VGM, as zuv-music vgm builtin writes it: 1 when written, 0 when not.
EMSCRIPTEN_KEEPALIVE int zuv_tune_write_vgm(const char* path) {
  return written([path] {
    tools::zuv_music::writeTuneVgm(music::kMusicModule, tools::zuv_music::kProgramTuneTitle, output::OutputFile(path));
  });
}

// Starts its WAV as zuv-music wav builtin writes it (two loops, the 8-second
// fade, Nuked OPL3, the default of ZUV_OPL): 1 when started, 0 when not.
EMSCRIPTEN_KEEPALIVE int zuv_tune_start_wav(const char* path) {
  return written([path] {
    tune_wav = std::make_unique<tools::zuv_music::TuneWav>(music::kMusicModule, pc::FmEmulator::nuked,
                                                           tools::zuv_music::Listening{}, output::OutputFile(path));
  });
}

// Writes the WAV's next slice: how much is done in thousandths (999 at
// most), 1000 once the file is complete, -1 when it could not be written.
EMSCRIPTEN_KEEPALIVE int zuv_tune_write_wav() {
  if (!tune_wav) return -1;
  try {
    if (tune_wav->writeTicks(kTicksASlice)) {
      tune_wav.reset();
      return 1000;
    }
    return static_cast<int>(tune_wav->samplesWritten() * 999 / tune_wav->totalSamples());
  } catch (const output::OutputError&) {
    tune_wav.reset();
    return -1;
  }
}
}
