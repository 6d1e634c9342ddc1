#include "frontends/headless/capture_script.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <filesystem>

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
  const std::size_t dot = text.find('.');
  const std::string_view whole = text.substr(0, dot);
  const std::string_view fraction = dot == std::string_view::npos ? std::string_view{} : text.substr(dot + 1);
  if (whole.empty() && fraction.empty()) return std::nullopt;
  if (whole.size() > 9 || fraction.size() > 9) return std::nullopt;
  auto digits = [](std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  if (!digits(whole) || !digits(fraction)) return std::nullopt;
  std::int64_t seconds = 0;
  if (!whole.empty()) std::from_chars(whole.data(), whole.data() + whole.size(), seconds);
  std::int64_t ns = 0;
  for (std::size_t i = 0; i < 9; ++i) ns = ns * 10 + (i < fraction.size() ? fraction[i] - '0' : 0);
  return pc::EmulatedTime{seconds * pc::kNsPerSecond + ns};
}

std::optional<CaptureKind> parseCaptureKind(std::string_view word) {
  const std::string w = lowerCase(word);
  if (w == "screen") return CaptureKind::screen;
  if (w == "cells") return CaptureKind::cells;
  if (w == "dac") return CaptureKind::dac;
  if (w == "png") return CaptureKind::png;
  return std::nullopt;
}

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

}  // namespace

std::optional<ScriptKey> parseKeyName(std::string_view name) {
  if (const auto codes = parseKeystrokeCodes(name)) return ScriptKey{*codes};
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

namespace {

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
    return !a.start_file && b.start_file;
  });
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

}  // namespace

CaptureScript parseCaptureScript(std::string_view text) {
  CaptureScript script;
  std::vector<CaptureEvent> end_captures;
  std::vector<StretchMark> stretch_marks;
  std::vector<NamedOutput> outputs;
  int until_line = 0;
  bool end_hold_given = false;
  int line_number = 0;
  while (!text.empty()) {
    ++line_number;
    const std::size_t newline = text.find('\n');
    std::string_view line = text.substr(0, newline);
    if (line.ends_with('\r')) line.remove_suffix(1);
    text = newline == std::string_view::npos ? std::string_view{} : text.substr(newline + 1);
    if (const std::size_t hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
    const std::vector<std::string_view> words = splitWords(line);
    if (words.empty()) continue;
    const auto fail = [line_number](const std::string& message) { throw ScriptError(line_number, message); };
    const auto seconds = [&fail](std::string_view word) {
      const auto t = parseSeconds(word);
      if (!t) fail("not a time in seconds: " + output::quoted(word));
      return *t;
    };
    const std::string command = lowerCase(words[0]);

    if (command == "until") {
      if (words.size() != 2) fail("usage: until T");
      const pc::EmulatedTime t = seconds(words[1]);
      if (until_line != 0) fail("until given twice");
      until_line = line_number;
      script.until = t;
      script.until_text = std::string(words[1]);
      continue;
    }
    if (command == "endscreen") {
      if (words.size() != 2) fail("usage: endscreen T");
      const pc::EmulatedTime t = seconds(words[1]);
      if (end_hold_given) fail("endscreen given twice");
      end_hold_given = true;
      script.end_hold = t;
      continue;
    }
    if (command == "wav") {
      if (words.size() != 2) fail("usage: wav FILE");
      if (script.wav_file) fail("wav given twice");
      script.wav_file = std::string(words[1]);
      outputs.push_back({*script.wav_file, line_number, true});
      continue;
    }
    if (command == "video") {
      if (words.size() != 2) fail("usage: video FILE");
      script.videos.push_back(VideoStretch{pc::EmulatedTime{}, std::nullopt, std::string(words[1]), line_number});
      outputs.push_back({script.videos.back().file, line_number, true});
      continue;
    }
    if (command != "at") fail("unknown command " + output::quoted(words[0]) + " (at, wav, video, until, endscreen)");
    if (words.size() < 3) fail("usage: at T key|type|screen|cells|dac|png|video|stop ...");

    const bool at_end = lowerCase(words[1]) == "end";
    std::optional<pc::EmulatedTime> time;
    if (!at_end) time = seconds(words[1]);
    const std::string what = lowerCase(words[2]);
    if (const auto kind = parseCaptureKind(what)) {
      if (words.size() != 4) fail("usage: at T " + what + " FILE");
      CaptureEvent capture{time, *kind, std::string(words[3]), line_number};
      outputs.push_back({capture.file, line_number, false});
      (at_end ? end_captures : script.captures).push_back(std::move(capture));
      continue;
    }
    if (at_end) fail("only screen, cells, dac and png can be written at end");
    if (what == "video" || what == "stop") {
      const bool start = what == "video";
      if (words.size() != (start ? 4u : 3u)) fail(start ? "usage: at T video FILE" : "usage: at T stop");
      if (start) outputs.push_back({std::string(words[3]), line_number, true});
      stretch_marks.push_back({*time, line_number, start ? std::optional<std::string>(words[3]) : std::nullopt});
      continue;
    }
    if (what == "key") {
      if (words.size() < 4) fail("usage: at T key K [K...]");
      KeyEvent event{*time, {}};
      for (std::size_t i = 3; i < words.size(); ++i) {
        const auto key = parseKeyName(words[i]);
        if (!key) fail("unknown key " + output::quoted(words[i]));
        event.keys.push_back(*key);
      }
      script.key_events.push_back(std::move(event));
      continue;
    }
    if (what == "type") {
      // The text is the rest of the line after "type", spaces inside kept.
      const std::size_t start = static_cast<std::size_t>(words[2].data() + words[2].size() - line.data()) + 1;
      const std::string_view typed = start < line.size() ? line.substr(start) : std::string_view{};
      if (typed.empty()) fail("usage: at T type TEXT");
      pc::EmulatedTime t = *time;
      for (char c : typed) {
        const auto key = pc::printableKeystroke(c);
        if (!key) fail("cannot type this character (code " + std::to_string(static_cast<unsigned char>(c)) + ")");
        script.key_events.push_back(KeyEvent{t, {ScriptKey{*key}}});
        t = t + kTypeIntervalNs;
      }
      continue;
    }
    fail("unknown action " + output::quoted(words[2]) + " (key, type, screen, cells, dac, png, video, stop)");
  }
  addStretches(std::move(stretch_marks), script.videos);
  refuseSharedStreamPaths(std::move(outputs));

  // An output timed after `until` would never be written: the run stops first.
  const std::string until_is = until_line != 0
                                   ? "`until " + script.until_text + "` on line " + std::to_string(until_line)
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
  script.captures.insert(script.captures.end(), end_captures.begin(), end_captures.end());
  return script;
}

}  // namespace frontends::headless
