// zuv-capture [VIDEO OPTION...] SCRIPT [-- ARG...]: runs the viewer in the current directory on
// a headless machine, on emulated time, as fast as the host allows, with
// ARG... as its command line. Standard output and exit status are the
// viewer's; 124 when the script's `until` time stopped the run, 125 for a
// bad script or command line, a capture the program never reached, or an
// output that could not be written. An ending signal leaves no temporary
// file of an output behind (output_file.h).
// The video options (--fps N, --scale N, --aspect 4:3) shape the script's
// video recordings.
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <csignal>
#include <iostream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "article/article.h"
#include "driver/program.h"
#include "frontends/calm_view.h"
#include "frontends/headless/capture_script.h"
#include "frontends/headless/headless.h"
#include "frontends/headless/video_recorder.h"
#include "frontends/places/reading_runs.h"
#include "output/message_text.h"
#include "output/output_file.h"
#include "output/video_file.h"
#include "tools/command_line.h"
#include "tools/input_file.h"
#include "tools/place_text.h"
#include "tools/settings.h"

#ifdef __EMSCRIPTEN__
#include <emscripten.h>

// The node runner: emscripten's libc starts with a umask of 0777, which
// would create every output with no permissions at all. The host process's
// own umask, as node has it (set and put back: asking without setting is
// deprecated).
EM_JS(int, hostUmask, (), {
  const mask = process.umask(0);
  process.umask(mask);
  return mask;
});
#endif

namespace {

constexpr int kStatusTimedOut = 124;
constexpr int kStatusUsage = 125;
constexpr std::size_t kMostScriptBytes = 1024 * 1024;

// The usage text: the script's words come from the language's own table.
std::string helpText() {
  return "usage: zuv-capture [--fps N] [--scale N] [--aspect 4:3] SCRIPT [-- ARG...]\n"
         "Runs the viewer in the current directory on a headless machine, on emulated\n"
         "time, with ARG... as its command line; SCRIPT says which keys to press and what\n"
         "to write when, one command a line (T in seconds):\n" +
         frontends::headless::captureScriptHelp() +
         "FILE - is standard output. Options:\n"
         "      --fps N        video frames a second (default: the VGA's 70.086 Hz)\n"
         "      --scale N      video pixels a dot, a whole factor\n"
         "      --aspect 4:3   video shown at a VGA monitor's shape\n"
         "  -h, --help     this text\n"
         "      --version  the version\n"
         "Exit status: the viewer's; 124 when `until` stopped the run; 125 for a script\n"
         "or command line that is wrong, a capture the program never reached, or an\n"
         "output that could not be written.\n";
}

void sayScriptError(const std::string& script_path, const frontends::headless::ScriptError& error) {
  std::cerr << output::escaped(script_path) << ":" << error.line() << ": " << error.what() << "\n";
}

// A script that starts at a place and has a key, a capture or a video at or
// before the place is reached, where it would be lost unseen.
void refuseBeforePlace(const frontends::headless::CaptureScript& script, pc::EmulatedTime reached) {
  const bool before =
      (!script.key_events.empty() && script.key_events.front().time <= reached) ||
      (!script.captures.empty() && script.captures.front().time && *script.captures.front().time <= reached) ||
      (!script.videos.empty() && script.videos.front().start <= reached);
  if (before) {
    throw frontends::headless::ScriptError(script.place_line,
                                           "the place is reached at " + std::to_string(reached.ns / pc::kNsPerMs) +
                                               " ms; the script's keys, captures and videos come after it");
  }
}

// The capture from the command line to the exit status; throws InputError,
// ScriptError, SettingError, VideoError and OutputError (of a video opened
// before the run), which main turns into their message. `script_path` is
// the script's, once known.
int runCapture(int argc, char** argv, std::string& script_path) {
  const std::string help = helpText();
  const tools::ToolText tool{"zuv-capture", help, kStatusUsage};
  // The program's standard output may be a pipe its reader has closed: the
  // write then fails and the run ends as the program does, not by SIGPIPE.
  std::signal(SIGPIPE, SIG_IGN);
  // An ending signal leaves no half-written output: every temporary file is
  // removed and each target keeps what it held.
  output::removeTemporaryFilesOnEndingSignals();
  frontends::headless::VideoOptions video_options;
  video_options.show_progress = ::isatty(STDERR_FILENO) != 0;
  const auto video_option = [&video_options](const char* name) {
    return tools::ValueOption{name, [&video_options, name](const char* value) {
                                frontends::headless::setVideoOption(name, value, video_options);
                              }};
  };
  const std::array<tools::ValueOption, 3> value_options = {video_option("fps"), video_option("scale"),
                                                           video_option("aspect")};
  int first_operand = 0;
  if (const auto status = tools::readCommonOptions(argc, argv, tool, first_operand, value_options)) return *status;
  const std::vector<std::string> args(argv + first_operand, argv + argc);
  if (args.empty()) return tools::usageError(tool, "no script given");
  script_path = args[0];
  std::vector<std::string> program_args;
  if (args.size() > 1) {
    if (args[1] != "--") {
      return tools::usageError(
          tool, "unexpected argument " + output::quoted(args[1]) + " (the program's arguments follow --)");
    }
    program_args.assign(args.begin() + 2, args.end());
  }

  const std::vector<std::uint8_t> text =
      tools::readInputFile(script_path, kMostScriptBytes,
                           "a capture script is at most " + tools::withThousands(kMostScriptBytes) + " bytes");
  if (text.empty()) {
    std::cerr << "zuv-capture: " << output::escaped(script_path) << ": the script is empty\n";
    return kStatusUsage;
  }
  frontends::headless::CaptureScript script = frontends::headless::parseCaptureScript(
      std::string_view(reinterpret_cast<const char*>(text.data()), text.size()));
  const std::string until_seconds = script.until_text;
  // No output replaces what the run reads: the script, or the article.
  try {
    const std::string inputs[] = {script_path, article::kArticleFileName};
    if (script.wav_file) output::refuseOutputOntoInputs(*script.wav_file, inputs);
    for (const frontends::headless::CaptureEvent& capture : script.captures)
      output::refuseOutputOntoInputs(capture.file, inputs);
    for (const frontends::headless::VideoStretch& video : script.videos)
      output::refuseOutputOntoInputs(video.file, inputs);
  } catch (const output::OutputError& error) {
    std::cerr << "zuv-capture: " << error.what() << "\n";
    return kStatusUsage;
  }
  // A place's keys are run unseen first; the script's own come after them.
  frontends::places::PlaceOptions first;
  if (script.place) {
    try {
      tools::PlaceKeys keys = tools::keysToPlaceIn(*script.place, article::kArticleFileName);
      first.replay = std::move(keys.keys);
      first.replay_until = keys.reached;
    } catch (const tools::PlaceError& error) {
      throw frontends::headless::ScriptError(script.place_line, error.what());
    }
    refuseBeforePlace(script, first.replay_until);
  }

  tools::MachineSettings settings;
  frontends::Motion motion = frontends::Motion::faithful;
  const tools::SettingRow rows[] = {tools::speedRow(settings), tools::fmEmulatorRow(settings),
                                    tools::motionRow(motion)};
  tools::readSettings(rows, tools::processEnvironment());
  // A script that says its picture (a kept reading) is shown in it.
  motion = script.motion.value_or(motion);

  pc::MachineConfig config;
  config.speed = settings.speed;
  config.sound = script.wav_file.has_value() || !script.videos.empty();
  config.fm_emulator = settings.fm_emulator;
  // Every video file is opened before the run, so a bad name fails at once.
  std::unique_ptr<frontends::headless::VideoRecorder> recorder;
  if (!script.videos.empty()) {
    recorder = std::make_unique<frontends::headless::VideoRecorder>(script.videos, video_options);
  }
  frontends::headless::HeadlessFrontEnd front_end(std::move(script), true);
  if (recorder) front_end.recordVideo(std::move(recorder));
  frontends::CalmView calm_view(front_end);
  pc::FrontEnd& shown = motion == frontends::Motion::calm ? static_cast<pc::FrontEnd&>(calm_view) : front_end;
  const int status =
      frontends::places::runReading(
          shown,
          [&config, &program_args](pc::FrontEnd& reading) { return driver::runProgram(config, reading, program_args); },
          std::move(first))
          .status;

  for (const std::string& error : front_end.outputErrors()) std::cerr << "zuv-capture: " << error << "\n";
  for (const frontends::headless::ScriptError& missed : front_end.missedOutputs()) sayScriptError(script_path, missed);
  if (front_end.timedOut()) {
    std::cerr << "zuv-capture: the program was still running at " << until_seconds << " s of emulated time; stopped\n";
  }
  // An output lost weighs more than a run stopped by its script.
  if (!front_end.outputErrors().empty() || !front_end.missedOutputs().empty()) return kStatusUsage;
  return front_end.timedOut() ? kStatusTimedOut : status;
}

}  // namespace

int main(int argc, char** argv) {
#ifdef __EMSCRIPTEN__
  ::umask(static_cast<mode_t>(hostUmask()));
#endif
  std::string script_path;
  try {
    return runCapture(argc, argv, script_path);
  } catch (const frontends::headless::ScriptError& error) {
    sayScriptError(script_path, error);
  } catch (const tools::InputError& error) {
    std::cerr << "zuv-capture: " << error.what() << "\n";
  } catch (const tools::SettingError& error) {
    std::cerr << "zuv-capture: " << error.what() << "\n";
  } catch (const output::VideoError& error) {
    std::cerr << "zuv-capture: " << error.what() << "\n";
  } catch (const output::OutputError& error) {
    std::cerr << "zuv-capture: " << error.what() << "\n";
  }
  return kStatusUsage;
}
