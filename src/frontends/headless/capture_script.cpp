#include "frontends/headless/capture_script.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <span>

#include "output/message_text.h"
#include "pc/pc_keys.h"

namespace frontends::headless {

namespace {

constexpr std::int64_t kTypeIntervalNs = 100 * pc::kNsPerMs;

std::string lowerCase(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// The words are views into `line`, not copies; the `type` command uses their addresses to find its
// place in the line.
std::vector<std::string_view> splitWords(std::string_view line) {
  std::vector<std::string_view> words;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
    const std::size_t start = i;
    while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i]))) ++i;
    if (i > start) words.push_back(line.substr(start, i - start));
  }
  return words;
}

// Seconds as a decimal number with up to nine decimals, exactly.
std::optional<pc::EmulatedTime> parseSeconds(std::string_view text) {
  // 4.25 splits into 4 and 25; .5 and 5. pass with one side empty, while a lone dot or an empty
  // word is refused.
  const std::size_t dot = text.find('.');
  const std::string_view whole = text.substr(0, dot);
  const std::string_view fraction = dot == std::string_view::npos ? std::string_view{} : text.substr(dot + 1);
  if (whole.empty() && fraction.empty()) return std::nullopt;
  // Nine whole digits times 1e9 stay below 1e18, well inside 64 bits, so nothing further down can
  // overflow; more than nine decimals would be finer than a nanosecond.
  if (whole.size() > 9 || fraction.size() > 9) return std::nullopt;
  auto digits = [](std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  if (!digits(whole) || !digits(fraction)) return std::nullopt;
  std::int64_t seconds = 0;
  if (!whole.empty()) std::from_chars(whole.data(), whole.data() + whole.size(), seconds);
  std::int64_t ns = 0;
  // Missing decimals count as zeros, so 25 becomes 250000000 ns.
  for (std::size_t i = 0; i < 9; ++i) ns = ns * 10 + (i < fraction.size() ? fraction[i] - '0' : 0);
  return pc::EmulatedTime{seconds * pc::kNsPerSecond + ns};
}

// Expects a name already in lower case. The number must fill the rest of the name, so f10 passes
// while f11, f0 and f5x give none.
std::optional<pc::Keystroke> parseFunctionKey(std::string_view name, pc::KeyModifier modifier) {
  if (name.size() < 2 || name[0] != 'f') return std::nullopt;
  int n = 0;
  const auto [end, error] = std::from_chars(name.data() + 1, name.data() + name.size(), n);
  if (error != std::errc{} || end != name.data() + name.size() || n < 1 || n > 10) return std::nullopt;
  return pc::functionKey(n, modifier);
}

// "XX:YY": a keystroke's ASCII and scan codes in hex.
std::optional<pc::Keystroke> parseKeystrokeCodes(std::string_view name) {
  if (name.size() != 5 || name[2] != ':') return std::nullopt;
  const auto byte = [](std::string_view hex) -> std::optional<std::uint8_t> {
    unsigned value = 0;
    const auto [end, error] = std::from_chars(hex.data(), hex.data() + hex.size(), value, 16);
    if (error != std::errc{} || end != hex.data() + hex.size()) return std::nullopt;
    return static_cast<std::uint8_t>(value);
  };
  const auto ascii = byte(name.substr(0, 2));
  const auto scan = byte(name.substr(3, 2));
  if (!ascii || !scan) return std::nullopt;
  return pc::Keystroke{*ascii, *scan};
}

// The words of `motion`, in the order of frontends::Motion.
constexpr std::string_view kMotionWords[] = {"faithful", "calm"};

}  // namespace

std::optional<ScriptKey> parseKeyName(std::string_view name) {
  if (const auto codes = parseKeystrokeCodes(name)) return ScriptKey{*codes};
  // A single character is settled here, before the name is put in lower case, so a and A stay
  // different keys.
  if (name.size() == 1) {
    if (const auto key = pc::printableKeystroke(name[0])) return ScriptKey{*key};
    return std::nullopt;
  }
  const std::string lower = lowerCase(name);
  struct Named {
    std::string_view name;
    pc::Keystroke key;
  };
  static constexpr Named kNamed[] = {
      {"up", pc::kKeyUp},       {"down", pc::kKeyDown},     {"left", pc::kKeyLeft},   {"right", pc::kKeyRight},
      {"pgup", pc::kKeyPageUp}, {"pgdn", pc::kKeyPageDown}, {"home", pc::kKeyHome},   {"end", pc::kKeyEnd},
      {"esc", pc::kKeyEscape},  {"enter", pc::kKeyEnter},   {"space", pc::kKeySpace}, {"backspace", pc::kKeyBackspace},
      {"tab", pc::kKeyTab},
  };
  for (const Named& named : kNamed) {
    if (lower == named.name) return ScriptKey{named.key};
  }
  if (lower == "break") return ScriptKey{pc::Keystroke{}, true};
  struct Prefix {
    std::string_view text;
    pc::KeyModifier modifier;
  };
  // At most one prefix is taken: alt+f5 leaves f5 with the alt modifier, while ctrl+alt+f5 leaves
  // alt+f5, which is no function key and gives none.
  static constexpr Prefix kPrefixes[] = {
      {"alt+", pc::KeyModifier::alt}, {"ctrl+", pc::KeyModifier::ctrl}, {"shift+", pc::KeyModifier::shift}};
  pc::KeyModifier modifier = pc::KeyModifier::none;
  std::string_view rest = lower;
  for (const Prefix& prefix : kPrefixes) {
    if (rest.starts_with(prefix.text)) {
      modifier = prefix.modifier;
      rest.remove_prefix(prefix.text.size());
      break;
    }
  }
  if (const auto key = parseFunctionKey(rest, modifier)) return ScriptKey{*key};
  return std::nullopt;
}

// Finds the name by trial: candidates are run through parseKeyName and the first that yields the
// same keystroke wins, so a returned name is known to read back as that key. The order matters
// where two names share codes: words and function keys come before single characters, and the hex
// form is the last resort.
std::string keyName(const ScriptKey& key) {
  if (key.is_break) return "Break";
  std::vector<std::string> candidates = {"Up",  "Down", "Left",  "Right", "PgUp",      "PgDn", "Home",
                                         "End", "Esc",  "Enter", "Space", "Backspace", "Tab"};
  for (int n = 1; n <= 10; ++n) {
    for (const char* modifier : {"", "Alt+", "Ctrl+", "Shift+"})
      candidates.push_back(modifier + ("F" + std::to_string(n)));
  }
  // '#' would start a comment; a space would end the word.
  for (char c = '!'; c <= '~'; ++c) {
    if (c != '#') candidates.emplace_back(1, c);
  }
  for (const std::string& candidate : candidates) {
    const auto parsed = parseKeyName(candidate);
    if (parsed && !parsed->is_break && parsed->keystroke == key.keystroke) return candidate;
  }
  std::array<char, 6> codes{};
  std::snprintf(codes.data(), codes.size(), "%02X:%02X", key.keystroke.ascii, key.keystroke.scan);
  return codes.data();
}

std::string secondsText(pc::EmulatedTime time, int most_decimals) {
  const std::string text = std::to_string(time.ns / pc::kNsPerSecond);
  // Adding a full second keeps the leading zeros: for 4.05 s the remainder 50000000 becomes
  // 1050000000, and without its first digit 050000000, which trims to 05.
  std::string digits = std::to_string(pc::kNsPerSecond + time.ns % pc::kNsPerSecond).substr(1);
  digits.resize(static_cast<std::size_t>(std::clamp(most_decimals, 0, 9)));
  while (!digits.empty() && digits.back() == '0') digits.pop_back();
  return digits.empty() ? text : text + "." + digits;
}

std::string readingScriptHead() { return "# A reading kept by zuv: each key at the emulated time it came in.\n"; }

std::string readingScriptLine(const KeyEvent& event) {
  std::string line = "at " + secondsText(event.time) + " key";
  for (const ScriptKey& key : event.keys) line += " " + keyName(key);
  return line + "\n";
}

std::string readingScriptEnd(pc::EmulatedTime until) { return "until " + secondsText(until) + "\n"; }

std::string readingScript(const std::vector<KeyEvent>& keys, pc::EmulatedTime until) {
  std::string script = readingScriptHead();
  for (const KeyEvent& event : keys) script += readingScriptLine(event);
  return script + readingScriptEnd(until);
}

std::string motionLine(Motion motion) {
  return "motion " + std::string(kMotionWords[static_cast<std::size_t>(motion)]) + "\n";
}

namespace {

constexpr std::size_t kHelpMeaningColumn = 24;

// An `at T video FILE` (a start, with its file) or an `at T stop`.
struct StretchMark {
  pc::EmulatedTime time;
  int line;
  std::optional<std::string> start_file;
};

// Pairs each stretch's start with the stop after it, in time order; a stop
// and a start at the same time end one stretch and begin the next.
void addStretches(std::vector<StretchMark> marks, std::vector<VideoStretch>& videos) {
  std::stable_sort(marks.begin(), marks.end(), [](const StretchMark& a, const StretchMark& b) {
    if (a.time != b.time) return a.time < b.time;
    // True only for a stop against a start, which puts the stop first at equal times. A stop can
    // therefore never end a stretch that starts at the same time, and a stopped stretch is never
    // empty.
    return !a.start_file && b.start_file;
  });
  // An index, not a pointer, because push_back may move the elements of `videos`.
  std::optional<std::size_t> open;
  for (StretchMark& mark : marks) {
    if (mark.start_file) {
      if (open)
        throw ScriptError(mark.line,
                          "a video is already being recorded to '" + videos[*open].file + "' then; stop it first");
      open = videos.size();
      videos.push_back(VideoStretch{mark.time, std::nullopt, std::move(*mark.start_file), mark.line});
    } else {
      if (!open) throw ScriptError(mark.line, "stop without a video being recorded");
      videos[*open].stop = mark.time;
      open.reset();
    }
  }
}

// An output the script names, for the checks across lines.
struct NamedOutput {
  std::string file;
  int line;
  bool stream;  // wav or video: written through the whole run
};

// Two outputs on one path where one is a stream would write the stream's
// file under the other (the last to finish wins): refused at the later line.
void refuseSharedStreamPaths(std::vector<NamedOutput> outputs) {
  std::stable_sort(outputs.begin(), outputs.end(),
                   [](const NamedOutput& a, const NamedOutput& b) { return a.line < b.line; });
  const auto same = [](const std::string& a, const std::string& b) {
    // Normalising works on the text alone, so out/./a.wav equals out/a.wav and neither file has to
    // exist.
    return a == b || std::filesystem::path(a).lexically_normal() == std::filesystem::path(b).lexically_normal();
  };
  for (std::size_t later = 1; later < outputs.size(); ++later) {
    for (std::size_t earlier = 0; earlier < later; ++earlier) {
      const NamedOutput& a = outputs[earlier];
      const NamedOutput& b = outputs[later];
      if ((a.stream || b.stream) && same(a.file, b.file)) {
        throw ScriptError(b.line, output::quoted(b.file) + " is also written by line " + std::to_string(a.line) +
                                      "; a wav or video output needs a path of its own");
      }
    }
  }
}

// A script as its lines have built it so far.
struct ScriptParse {
  CaptureScript script;
  std::vector<CaptureEvent> end_captures;
  std::vector<StretchMark> stretch_marks;
  std::vector<NamedOutput> outputs;
  int until_line = 0;
  bool end_hold_given = false;
};

struct Word;

// One line of the script: its text (comment removed), its words, where it is.
struct ScriptLine {
  std::string_view text;
  std::vector<std::string_view> words;
  int number = 0;
  std::optional<pc::EmulatedTime> time;  // an `at` line's; none for `at end`
  const Word* word = nullptr;            // the word being read

  [[noreturn]] void fail(const std::string& message) const { throw ScriptError(number, message); }
  [[noreturn]] void failUsage() const;
  pc::EmulatedTime seconds(std::string_view text_of_time) const {
    const auto t = parseSeconds(text_of_time);
    if (!t) fail("not a time in seconds: " + output::quoted(text_of_time));
    return *t;
  }
};

// A word of the language with how a line of it is read: the number of
// words the line has (the usage message when it has not), then `read`.
struct Word {
  ScriptWord about;  // what the help and the man page say of it
  std::size_t least_words;
  std::size_t most_words;
  void (*read)(const ScriptLine& line, ScriptParse& parse);
};

void ScriptLine::failUsage() const { fail("usage: " + std::string(word->about.usage)); }

// The words of `words` (those an action takes `at end`, with `at_end_only`),
// joined by `joint` and, before the last, `last_joint`.
std::string wordsOf(std::span<const Word> words, std::string_view joint, std::string_view last_joint,
                    bool at_end_only = false) {
  std::vector<std::string_view> names;
  for (const Word& word : words) {
    if (!at_end_only || word.about.at_end) names.push_back(word.about.word);
  }
  std::string list;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) list += i + 1 == names.size() ? last_joint : joint;
    list += names[i];
  }
  return list;
}

// The word `name` is, whatever its case; null if none.
const Word* findWord(std::span<const Word> words, std::string_view name) {
  const std::string lower = lowerCase(name);
  for (const Word& word : words) {
    if (word.about.word == lower) return &word;
  }
  return nullptr;
}

template <CaptureKind kind>
void readCapture(const ScriptLine& line, ScriptParse& parse) {
  CaptureEvent capture{line.time, kind, std::string(line.words[3]), line.number};
  parse.outputs.push_back({capture.file, line.number, false});
  (line.time ? parse.script.captures : parse.end_captures).push_back(std::move(capture));
}

void readVideoStart(const ScriptLine& line, ScriptParse& parse) {
  parse.outputs.push_back({std::string(line.words[3]), line.number, true});
  parse.stretch_marks.push_back({*line.time, line.number, std::string(line.words[3])});
}

void readVideoStop(const ScriptLine& line, ScriptParse& parse) {
  parse.stretch_marks.push_back({*line.time, line.number, std::nullopt});
}

void readKeys(const ScriptLine& line, ScriptParse& parse) {
  KeyEvent event{*line.time, {}};
  for (std::size_t i = 3; i < line.words.size(); ++i) {
    const auto key = parseKeyName(line.words[i]);
    if (!key) line.fail("unknown key " + output::quoted(line.words[i]));
    event.keys.push_back(*key);
  }
  parse.script.key_events.push_back(std::move(event));
}

void readTyped(const ScriptLine& line, ScriptParse& parse) {
  // The text is the rest of the line after "type", spaces inside kept.
  const std::string_view type = line.words[2];
  const std::size_t start = static_cast<std::size_t>(type.data() + type.size() - line.text.data()) + 1;
  const std::string_view typed = start < line.text.size() ? line.text.substr(start) : std::string_view{};
  if (typed.empty()) line.failUsage();
  pc::EmulatedTime t = *line.time;
  for (char c : typed) {
    const auto key = pc::printableKeystroke(c);
    if (!key) line.fail("cannot type this character (code " + std::to_string(static_cast<unsigned char>(c)) + ")");
    parse.script.key_events.push_back(KeyEvent{t, {ScriptKey{*key}}});
    t = t + kTypeIntervalNs;
  }
}

// A line of any number of words (at least the least).
constexpr std::size_t kAnyCount = SIZE_MAX;

// The actions after `at T`, in the order the messages list them.
constexpr Word kActions[] = {
    {{"key", "at T key K [K...]", "keys at once (Up PgDn Esc F1 Alt+F1 Break x ...)", false}, 4, kAnyCount, readKeys},
    {{"type", "at T type TEXT", "the characters of TEXT, one every 0.1 s", false}, 3, kAnyCount, readTyped},
    {{"screen", "at T screen FILE", "the last frame, 25 lines of text", true}, 4, 4, readCapture<CaptureKind::screen>},
    {{"cells", "at T cells FILE", "the 4000 bytes of text memory", true}, 4, 4, readCapture<CaptureKind::cells>},
    {{"dac", "at T dac FILE", "the 768 bytes of the 256 colour registers", true}, 4, 4, readCapture<CaptureKind::dac>},
    {{"png", "at T png FILE", "the 720x400 picture the display shows", true}, 4, 4, readCapture<CaptureKind::png>},
    {{"video", "at T video FILE", "a video from T on, to the next stop or the end", false}, 4, 4, readVideoStart},
    {{"stop", "at T stop", "where that video ends", false}, 3, 3, readVideoStop},
};

void readUntil(const ScriptLine& line, ScriptParse& parse) {
  const pc::EmulatedTime t = line.seconds(line.words[1]);
  if (parse.until_line != 0) line.fail("until given twice");
  parse.until_line = line.number;
  parse.script.until = t;
  parse.script.until_text = std::string(line.words[1]);
}

void readPlace(const ScriptLine& line, ScriptParse& parse) {
  if (parse.script.place) line.fail("place given twice");
  parse.script.place = std::string(line.words[1]);
  parse.script.place_line = line.number;
}

void readEndscreen(const ScriptLine& line, ScriptParse& parse) {
  const pc::EmulatedTime t = line.seconds(line.words[1]);
  if (parse.end_hold_given) line.fail("endscreen given twice");
  parse.end_hold_given = true;
  parse.script.end_hold = t;
}

void readMotion(const ScriptLine& line, ScriptParse& parse) {
  if (parse.script.motion) line.fail("motion given twice");
  const std::string word = lowerCase(line.words[1]);
  for (std::size_t i = 0; i < std::size(kMotionWords); ++i) {
    if (word == kMotionWords[i]) parse.script.motion = static_cast<Motion>(i);
  }
  if (!parse.script.motion) line.failUsage();
}

void readWav(const ScriptLine& line, ScriptParse& parse) {
  if (parse.script.wav_file) line.fail("wav given twice");
  parse.script.wav_file = std::string(line.words[1]);
  parse.outputs.push_back({*parse.script.wav_file, line.number, true});
}

void readVideo(const ScriptLine& line, ScriptParse& parse) {
  parse.script.videos.push_back(
      VideoStretch{pc::EmulatedTime{}, std::nullopt, std::string(line.words[1]), line.number});
  parse.outputs.push_back({parse.script.videos.back().file, line.number, true});
}

// `at T ACTION ...`: the time, then the action's own reading.
void readAt(const ScriptLine& line, ScriptParse& parse) {
  ScriptLine action = line;
  if (lowerCase(line.words[1]) != kAtEndWord) action.time = line.seconds(line.words[1]);
  action.word = findWord(kActions, line.words[2]);
  if (!action.time && (action.word == nullptr || !action.word->about.at_end)) {
    line.fail("only " + wordsOf(kActions, ", ", " and ", true) + " can be written at " + std::string(kAtEndWord));
  }
  if (action.word == nullptr) {
    line.fail("unknown action " + output::quoted(line.words[2]) + " (" + wordsOf(kActions, ", ", ", ") + ")");
  }
  const std::size_t count = line.words.size();
  if (count < action.word->least_words || count > action.word->most_words) action.failUsage();
  action.word->read(action, parse);
}

// The commands that start a line, in the order the messages list them. The
// usage of `at` is made from its actions' words.
std::vector<Word> makeCommands() {
  static const std::string at_usage = "at T " + wordsOf(kActions, "|", "|") + " ...";
  return {
      {{"at", at_usage, "", false}, 3, kAnyCount, readAt},
      {{"wav", "wav FILE", "all sound of the run", false}, 2, 2, readWav},
      {{"video", "video FILE", "the whole run as video (.mp4 .webm .mkv .webp .apng)", false}, 2, 2, readVideo},
      {{"until", "until T", "stop the run at T s (default 600, or last key + 60)", false}, 2, 2, readUntil},
      {{"endscreen", "endscreen T", "videos hold the end screen for T s (default 3)", false}, 2, 2, readEndscreen},
      {{"place", "place PLACE", "start at a place (s=4&l=120 or a link's), reached unseen", false}, 2, 2, readPlace},
      {{"motion", "motion faithful|calm", "the picture, calm: without motion (default ZUV_MOTION's)", false},
       2,
       2,
       readMotion},
  };
}

std::span<const Word> commandWords() {
  static const std::vector<Word> commands = makeCommands();
  return commands;
}

std::vector<ScriptWord> about(std::span<const Word> words) {
  std::vector<ScriptWord> list;
  for (const Word& word : words) list.push_back(word.about);
  return list;
}

}  // namespace

std::vector<ScriptWord> scriptCommands() { return about(commandWords()); }

std::vector<ScriptWord> scriptActions() { return about(kActions); }

std::string captureScriptHelp() {
  std::string help;
  const auto add = [&help](std::string usage, std::string_view meaning) {
    std::string line = "  " + usage;
    line.resize(std::max(line.size() + 1, kHelpMeaningColumn), ' ');
    help += line + std::string(meaning) + "\n";
  };
  for (const Word& action : kActions) {
    std::string usage(action.about.usage);
    if (action.about.at_end) usage.insert(std::string_view("at T").size(), "|" + std::string(kAtEndWord));
    add(usage, action.about.meaning);
  }
  // `at` is its actions, listed above.
  for (const Word& command : commandWords()) {
    if (command.read != readAt) add(std::string(command.about.usage), command.about.meaning);
  }
  return help;
}

namespace {

constexpr std::int64_t kRunPastLastKeyNs = 60 * pc::kNsPerSecond;

// The script once every line is read: the checks across lines, and the
// events in time order.
CaptureScript finished(ScriptParse parse) {
  CaptureScript& script = parse.script;
  addStretches(std::move(parse.stretch_marks), script.videos);
  refuseSharedStreamPaths(std::move(parse.outputs));

  // Without `until` the run goes on a minute past the script's last key at
  // least (longer than anything a key begins takes): a reading kept as it
  // grows and cut short before its `until` (zuv killed) is replayed whole,
  // whatever its length, its last key acted on.
  if (parse.until_line == 0) {
    for (const KeyEvent& event : script.key_events) {
      if (event.time.ns + kRunPastLastKeyNs > script.until.ns) {
        script.until = pc::EmulatedTime{event.time.ns + kRunPastLastKeyNs};
        script.until_text = secondsText(script.until);
      }
    }
  }
  // An output timed after `until` would never be written: the run stops first.
  const std::string until_is = parse.until_line != 0
                                   ? "`until " + script.until_text + "` on line " + std::to_string(parse.until_line)
                                   : "the run's default end at " + script.until_text + " s";
  for (const CaptureEvent& capture : script.captures) {
    if (*capture.time > script.until) throw ScriptError(capture.line, "this capture's time is after " + until_is);
  }
  for (const VideoStretch& video : script.videos) {
    if (video.start > script.until) throw ScriptError(video.line, "this video starts after " + until_is);
  }

  std::stable_sort(script.key_events.begin(), script.key_events.end(),
                   [](const KeyEvent& a, const KeyEvent& b) { return a.time < b.time; });
  std::stable_sort(script.captures.begin(), script.captures.end(),
                   [](const CaptureEvent& a, const CaptureEvent& b) { return *a.time < *b.time; });
  script.captures.insert(script.captures.end(), parse.end_captures.begin(), parse.end_captures.end());
  return script;
}

}  // namespace

CaptureScript parseCaptureScript(std::string_view text) {
  ScriptParse parse;
  int line_number = 0;
  while (!text.empty()) {
    ++line_number;
    const std::size_t newline = text.find('\n');
    std::string_view line_text = text.substr(0, newline);
    if (line_text.ends_with('\r')) line_text.remove_suffix(1);
    text = newline == std::string_view::npos ? std::string_view{} : text.substr(newline + 1);
    if (const std::size_t hash = line_text.find('#'); hash != std::string_view::npos) {
      line_text = line_text.substr(0, hash);
    }
    ScriptLine line{line_text, splitWords(line_text), line_number, std::nullopt, nullptr};
    if (line.words.empty()) continue;
    line.word = findWord(commandWords(), line.words[0]);
    if (line.word == nullptr) {
      line.fail("unknown command " + output::quoted(line.words[0]) + " (" + wordsOf(commandWords(), ", ", ", ") + ")");
    }
    if (line.words.size() < line.word->least_words || line.words.size() > line.word->most_words) line.failUsage();
    line.word->read(line, parse);
  }
  return finished(std::move(parse));
}

}  // namespace frontends::headless
