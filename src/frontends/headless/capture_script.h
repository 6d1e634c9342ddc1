// The script of a headless run: keys to press and outputs to write at given
// emulated times. One command a line, `#` starts a comment; `at T ACTION`
// lines act at a time (`at end` for the captures of the end state), the
// others set the run's whole-run outputs and its end. The words of the
// language are one table in capture_script.cpp, each with its usage and
// what it does: the parser reads lines by it, its "unknown ..." and
// "usage: ..." messages list from it, `zuv-capture --help` prints it
// (captureScriptHelp), and a test holds the man page's words against it.
// A video stretch runs from its `at T video FILE` to the next `at T stop`
// or the end of the run (video_file.h: formats).
//
// Refused before the run, with the lines involved: two outputs naming one
// path where one of them is a stream (wav, video); an output timed after
// `until` (a capture at T, a video from T). A capture whose time the
// program never reaches (it ended first) is an error after the run.
//
// T is emulated seconds from program start, a decimal number. Key names are
// case-insensitive: Up Down Left Right PgUp PgDn Home End Esc Enter Space
// Backspace Tab F1..F10 (with Alt+, Ctrl+ or Shift+ before a function key),
// Break; a single printable character stands for itself, case kept; any
// other keystroke is its two codes in hex, ASCII code first (01:1E is
// Ctrl+A, as the BIOS stores it).
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "frontends/calm_view.h"
#include "pc/bios_keyboard.h"
#include "pc/emulated_time.h"

namespace frontends::headless {

enum class CaptureKind { screen, cells, dac, png };

struct ScriptKey {
  pc::Keystroke keystroke;
  bool is_break = false;
};

struct KeyEvent {
  pc::EmulatedTime time;
  std::vector<ScriptKey> keys;
};

struct CaptureEvent {
  std::optional<pc::EmulatedTime> time;  // none: at the end of the program
  CaptureKind kind;
  std::string file;
  int line = 0;  // in the script
};

// A stretch of the run to record as a video.
struct VideoStretch {
  pc::EmulatedTime start;
  std::optional<pc::EmulatedTime> stop;  // none: to the end of the run
  std::string file;
  int line = 0;  // of its start in the script
};

struct CaptureScript {
  std::vector<KeyEvent> key_events;    // in time order
  std::vector<CaptureEvent> captures;  // in time order, end captures last
  std::optional<std::string> wav_file;
  std::vector<VideoStretch> videos;  // in start order
  // Without `until`: 600 s, or a minute past the last key where that is
  // later (a reading cut short before its `until` is replayed whole).
  pc::EmulatedTime until{600 * pc::kNsPerSecond};
  std::string until_text = "600";  // as the script wrote it, for messages
  // How long a video goes on showing the end screen after the program ends.
  pc::EmulatedTime end_hold{3 * pc::kNsPerSecond};
  // Where the run starts: a place's text (tools/place_text.h), which the
  // tool turns into keys, and its line; the script's own keys, captures and
  // videos come after the place is reached.
  std::optional<std::string> place;
  int place_line = 0;
  // The picture the run is shown in (calm_view.h); none: as ZUV_MOTION says.
  std::optional<Motion> motion;
};

// what(): the message without the line, e.g. "until given twice".
class ScriptError : public std::runtime_error {
 public:
  ScriptError(int line, const std::string& message) : std::runtime_error(message), line_(line) {}
  int line() const { return line_; }

 private:
  int line_;
};

// Throws ScriptError.
CaptureScript parseCaptureScript(std::string_view text);

// A word of the language as the help and the man page list it.
struct ScriptWord {
  std::string_view word;     // "until", lower case (a script's may be any case)
  std::string_view usage;    // "until T", also the message "usage: until T"
  std::string_view meaning;  // what it does, for the help
  bool at_end = false;       // an action that `at end` takes too
};

// What `at` takes in place of a time: the state the program ends in.
inline constexpr std::string_view kAtEndWord = "end";

// The commands that start a line (at, wav, ...), and the actions after
// `at T` (key, type, ...), in the order the messages list them.
std::vector<ScriptWord> scriptCommands();
std::vector<ScriptWord> scriptActions();

// The language as `zuv-capture --help` lists it: a line a word, "  USAGE
// MEANING", the actions (their usage "at T|end" where `at end` takes them)
// and then the other commands.
std::string captureScriptHelp();
std::optional<ScriptKey> parseKeyName(std::string_view name);

// The name parseKeyName reads back as `key`: Up, Esc, Alt+F5, a, ... or,
// for a keystroke with no name, its two codes in hex.
std::string keyName(const ScriptKey& key);

// `time` as a script writes it: decimal seconds, exact to the nanosecond,
// or cut to `most_decimals` decimals for a message ("4.25", "12").
std::string secondsText(pc::EmulatedTime time, int most_decimals = 9);

// A script that presses `keys` at their times and stops the run at `until`:
// a reading kept, which zuv-capture replays to the same frames.
std::string readingScript(const std::vector<KeyEvent>& keys, pc::EmulatedTime until);
// The same in its three parts, for a reading written as it grows: the head
// (a comment), one line for each key event, and the `until` line.
std::string readingScriptHead();
std::string readingScriptLine(const KeyEvent& event);
std::string readingScriptEnd(pc::EmulatedTime until);

// The script's line that says the picture a reading was read in.
std::string motionLine(Motion motion);

}  // namespace frontends::headless
