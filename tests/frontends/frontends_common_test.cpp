#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "frontends/bios_key_forms.h"
#include "frontends/calm_view.h"
#include "frontends/file_progress_line.h"
#include "frontends/key_places.h"
#include "frontends/real_time_pacer.h"
#include "frontends/same_picture.h"
#include "pc/vga_timing.h"
#include "render/renderer.h"
#include "test_frames.h"

namespace frontends {
namespace {

// The frames a front end behind the calm view is shown.
class ShownFrames final : public pc::FrontEnd {
 public:
  pc::FrontEndNeeds needs() const override { return {}; }
  bool shown() const override { return true; }
  bool serveHost() override { return false; }
  void presentFrame(const pc::Frame& frame) override { frames.push_back(frame); }
  void playAudio(std::span<const std::int16_t>) override {}
  void pollInput(pc::EmulatedTime, pc::HostInput&) override {}
  void holdTime(pc::EmulatedTime) override {}
  void standardOutput(std::string_view) override {}
  void fileProgress(const std::optional<pc::FileProgress>&) override {}
  void programEnded(const pc::Frame&, int) override {}
  std::vector<pc::Frame> frames;
};

// A picture shows once it has stayed for eight frames, a picture that
// changes frame after frame never; colour writes within a frame are left
// out; the frame shown carries the machine frame's number and time, so the
// cursor blinks on.
TEST(CalmView, ShowsAPictureOnceItHasSettledWithoutItsColourWrites) {
  ShownFrames shown;
  CalmView calm(shown);
  std::int64_t number = 0;
  const auto present = [&](char letter, bool with_bar = false) {
    pc::Frame frame = testing::blankFrame();
    frame.number = number;
    frame.start = pc::frameStartTime(number++);
    testing::putText(frame, 0, 0, std::string(1, letter), 0x07);
    frame.cursor = {10, 10, 0x0D, 0x0E};
    if (with_bar) frame.dac_writes.push_back({100 + static_cast<int>(number % 50), 3, 0, testing::dacColour(40, 0, 0)});
    calm.presentFrame(frame);
    return shown.frames.back().text[0];
  };
  EXPECT_EQ(present('a'), 'a');  // the first picture is shown at once
  for (int i = 0; i < 20; ++i) EXPECT_EQ(present('a', true), 'a');
  EXPECT_TRUE(
      std::all_of(shown.frames.begin(), shown.frames.end(), [](const pc::Frame& f) { return f.dac_writes.empty(); }));
  // A slide: a new picture every frame, then the one it ends on.
  for (const char step : std::string("bcdefghijk")) EXPECT_EQ(present(step), 'a');
  for (int i = 1; i < CalmView::kSettledFrames; ++i) EXPECT_EQ(present('z'), 'a') << i;
  EXPECT_EQ(present('z'), 'z');
  // One frame's change, as a key's, shows as soon as it has settled.
  for (int i = 1; i < CalmView::kSettledFrames; ++i) EXPECT_EQ(present('y'), 'z');
  EXPECT_EQ(present('y'), 'y');
  for (std::size_t i = 0; i < shown.frames.size(); ++i) EXPECT_EQ(shown.frames[i].number, static_cast<std::int64_t>(i));
}

TEST(RealTimePacer, SleepsUntilRealTimeCatchesUpAndRebasesWhenFarBehind) {
  const PacingBase base{1'000'000'000, pc::EmulatedTime{5'000'000'000}};
  struct Case {
    std::int64_t host_now_ns;
    std::int64_t emulated_ns;
    PacingStep step;
  };
  constexpr std::int64_t kGoOnEarly = kMaxLeadNs - kFrameNs;  // one frame
  const Case cases[] = {
      // Emulated time 14 ms on, host 2 ms on: due at host 1.014 s, and the
      // machine may go on from a frame before.
      {1'002'000'000, 5'014'000'000, {1'014'000'000, 1'014'000'000 - kGoOnEarly, false}},
      // Host ahead a little: due already (no sleep), no rebase.
      {1'050'000'000, 5'014'000'000, {1'014'000'000, 1'014'000'000 - kGoOnEarly, false}},
      // Host 100 ms or more behind its due time: rebase, due at once.
      {1'114'000'001, 5'014'000'000, {1'114'000'001, 1'114'000'001, true}},
      {1'114'000'000, 5'014'000'000, {1'014'000'000, 1'014'000'000 - kGoOnEarly, false}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pacingStep(base, c.host_now_ns, pc::EmulatedTime{c.emulated_ns}), c.step) << c.host_now_ns;
  }
}

// Input ends a hold at once where the machine then runs at most three
// frames ahead; before that the hold sleeps until it may.
TEST(RealTimePacer, InputEndsAHoldOnlyWhereTheMachineMayGoOn) {
  constexpr std::int64_t kDue = 100 * pc::kNsPerMs;
  const PacingStep step = pacingStep({}, 0, pc::EmulatedTime{kDue});
  using Kind = HoldAction::Kind;
  struct Case {
    std::int64_t host_now_ns;
    bool input_came;
    HoldAction action;
  };
  const Case cases[] = {
      {0, false, {Kind::waitForInput, kDue}},
      {0, true, {Kind::sleep, kDue + kFrameNs - kMaxInputLeadNs}},
      {kDue + kFrameNs - kMaxInputLeadNs - 1, true, {Kind::sleep, kDue + kFrameNs - kMaxInputLeadNs}},
      {kDue + kFrameNs - kMaxInputLeadNs, false, {Kind::waitForInput, kDue}},
      {kDue + kFrameNs - kMaxInputLeadNs, true, {Kind::goOn}},
      {kDue - 1, true, {Kind::goOn}},
      {kDue, false, {Kind::goOn}},
      {kDue + kFrameNs, true, {Kind::goOn}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(holdAction(step, c.host_now_ns, c.input_came), c.action) << c.host_now_ns << " " << c.input_came;
  }
}

// The pacing rule run on a simulated host clock against patterns of input:
// frames emulated one after the other, each costing `frame_cost_ns` of host
// time, held by pacingStep() and holdAction() as the front ends hold them,
// input arriving at a steady rate from one second in. At every sync point
// the machine is at most three frames ahead of real time (two while no
// input comes); every input is taken within two frames of its arrival; and
// the frames after the input stops (a fade, a slide) are shown at their own
// pace, none more than three frames early or late against the first of
// them.
TEST(RealTimePacer, NoPatternOfInputTakesTheMachineMoreThanThreeFramesAhead) {
  struct Pattern {
    const char* name;
    std::int64_t period_ns;
    std::int64_t length_ns;
  };
  const Pattern patterns[] = {
      {"30 Hz for 5 s", pc::kNsPerSecond / 30, 5 * pc::kNsPerSecond},
      {"mouse, 125 Hz for 5 s", pc::kNsPerSecond / 125, 5 * pc::kNsPerSecond},
      {"200 Hz for 5 s", pc::kNsPerSecond / 200, 5 * pc::kNsPerSecond},
      {"1000 Hz for 5 s", pc::kNsPerSecond / 1000, 5 * pc::kNsPerSecond},
      {"a key held, 70 Hz repeat for 10 s", pc::kNsPerSecond / 70, 10 * pc::kNsPerSecond},
      {"20000 signals in 5 s", 250 * pc::kNsPerUs, 5 * pc::kNsPerSecond},
      {"a key", pc::kNsPerSecond, 1},
  };
  struct Host {
    const char* name;
    std::int64_t frame_cost_ns;
    bool runs_ahead_when_unchanged;  // as the terminal does on an idle screen
  };
  const Host hosts[] = {{"fast", 200 * pc::kNsPerUs, false},
                        {"busy", 9 * pc::kNsPerMs, false},
                        {"unchanged frames", 200 * pc::kNsPerUs, true}};
  constexpr std::int64_t kBurstStartNs = pc::kNsPerSecond;
  for (const Pattern& pattern : patterns) {
    for (const Host& host : hosts) {
      SCOPED_TRACE(std::string(pattern.name) + ", " + host.name);
      std::vector<std::int64_t> arrivals;
      for (std::int64_t at = kBurstStartNs; at < kBurstStartNs + pattern.length_ns; at += pattern.period_ns) {
        arrivals.push_back(at);
      }
      const std::int64_t last_arrival_ns = arrivals.back();
      std::size_t taken = 0;  // arrivals taken by a poll so far
      PacingBase base{0, {}};
      std::int64_t t = 0;  // the host clock
      std::int64_t most_lead_ns = 0, most_input_delay_ns = 0, most_pace_error_ns = 0;
      std::int64_t most_quiet_lead_ns = 0;                                   // before any input
      std::optional<std::pair<std::int64_t, pc::EmulatedTime>> first_after;  // the first frame after the input
      for (std::int64_t frame = 1; t < last_arrival_ns + 3 * pc::kNsPerSecond; ++frame) {
        t += host.frame_cost_ns;
        const pc::EmulatedTime now = pc::frameStartTime(frame);
        // The frame is shown now, at host time t.
        if (t > last_arrival_ns) {
          if (!first_after) first_after.emplace(t, now);
          const std::int64_t error = (t - first_after->first) - (now - first_after->second);
          most_pace_error_ns = std::max(most_pace_error_ns, std::abs(error));
        }
        const PacingStep step = pacingStep(base, t, now);
        if (step.rebase) base = {t, now};
        most_lead_ns = std::max(most_lead_ns, step.due_ns - t);
        if (taken == 0) most_quiet_lead_ns = std::max(most_quiet_lead_ns, step.due_ns - t);
        if (!(host.runs_ahead_when_unchanged && mayGoOn(step, t))) {
          bool input_came = false;
          for (bool holding = true; holding;) {
            const HoldAction action = holdAction(step, t, input_came);
            switch (action.kind) {
              case HoldAction::Kind::goOn: holding = false; break;
              case HoldAction::Kind::sleep: t = action.until_ns; break;
              case HoldAction::Kind::waitForInput:
                input_came = taken < arrivals.size() && arrivals[taken] <= action.until_ns;
                t = input_came ? std::max(t, arrivals[taken]) : action.until_ns;
                break;
            }
          }
        }
        // The poll.
        for (; taken < arrivals.size() && arrivals[taken] <= t; ++taken) {
          most_input_delay_ns = std::max(most_input_delay_ns, t - arrivals[taken]);
        }
      }
      EXPECT_EQ(taken, arrivals.size());
      EXPECT_LE(most_lead_ns, kMaxInputLeadNs);
      EXPECT_LE(most_quiet_lead_ns, kMaxLeadNs);
      EXPECT_LE(most_input_delay_ns, kMaxLeadNs);
      EXPECT_LE(most_pace_error_ns, kMaxInputLeadNs);
    }
  }
}

TEST(RealTimePacer, IdleFramesSleepInsteadOfSpinning) {
  RealTimePacer pacer;
  const std::int64_t start = hostMonotonicNs();
  timespec cpu_start{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu_start);
  for (int frame = 0; frame <= 21; ++frame) {
    RealTimePacer::hold(pacer.step(pc::frameStartTime(frame)), [](std::int64_t until_ns) {
      sleepUntilHostNs(until_ns);
      return false;
    });
  }
  timespec cpu_end{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu_end);
  const std::int64_t wall_ms = (hostMonotonicNs() - start) / pc::kNsPerMs;
  const std::int64_t cpu_ms =
      ((cpu_end.tv_sec - cpu_start.tv_sec) * pc::kNsPerSecond + (cpu_end.tv_nsec - cpu_start.tv_nsec)) / pc::kNsPerMs;
  EXPECT_GE(wall_ms, 295);  // 21 frames of 14.27 ms
  EXPECT_LT(cpu_ms, 30);
}

// The frame a front end last showed, and changes to it, each either drawing
// a different picture or the same one.
// The progress line: only once the reads have taken 2 s of emulated time.
TEST(FileProgressLine, SaysHowFarALongReadHasGot) {
  constexpr std::uint64_t kMiB = 1024 * 1024;
  struct Case {
    std::optional<pc::FileProgress> progress;
    std::string line;
  };
  const Case cases[] = {
      {std::nullopt, ""},
      {pc::FileProgress{"zuv-05.txt", 16 * kMiB, kMiB, kProgressShownAfterNs - 1}, ""},
      {pc::FileProgress{"zuv-05.txt", 16 * kMiB, 6 * kMiB - 1, kProgressShownAfterNs},
       "reading zuv-05.txt: 37 % of 16.0 MiB"},
      {pc::FileProgress{"a.txt", 44'802, 44'801, 3 * pc::kNsPerSecond}, "reading a.txt: 99 % of 43 KiB"},
      {pc::FileProgress{"empty", 0, 0, 3 * pc::kNsPerSecond}, "reading empty: 100 % of 0 KiB"},
  };
  for (const Case& c : cases) EXPECT_EQ(fileProgressLine(c.progress), c.line);
}

TEST(SamePicture, OnlyWhatChangesThePictureCountsAsAChange) {
  pc::Frame shown = testing::blankFrame();
  testing::putText(shown, 3, 0, "text", 0x1E);
  for (int line = 100; line < 132; ++line)
    shown.dac_writes.push_back({line, 90, 0, testing::dacColour(line - 100, 0, 0)});
  shown.number = 1;
  struct Case {
    const char* change;
    void (*apply)(pc::Frame&);
    bool same;
  };
  const Case cases[] = {
      {"the next frame, equal", [](pc::Frame& f) { f.number = 2; }, true},
      {"the raster bar's writes again, same values", [](pc::Frame& f) { f.number = 3; }, true},
      {"one colour write's value", [](pc::Frame& f) { f.dac_writes[5].colour = testing::dacColour(63, 0, 0); }, false},
      {"one colour write a line later", [](pc::Frame& f) { f.dac_writes[5].line += 1; }, false},
      {"one colour write fewer", [](pc::Frame& f) { f.dac_writes.pop_back(); }, false},
      {"a register at the frame's start", [](pc::Frame& f) { f.dac_at_start[7] = testing::dacColour(1, 2, 3); }, false},
      {"one cell's character", [](pc::Frame& f) { f.text[3998] = 'x'; }, false},
      {"one cell's attribute", [](pc::Frame& f) { f.text[1] = 0x17; }, false},
      {"the cursor's place", [](pc::Frame& f) { f.cursor.row = 5; }, false},
      {"a blink turn with nothing blinking (the cursor hidden)", [](pc::Frame& f) { f.number = 16; }, true},
  };
  for (const Case& c : cases) {
    pc::Frame next = shown;
    c.apply(next);
    EXPECT_EQ(showsSamePicture(next, shown), c.same) << c.change;
  }

  // Where something blinks, a blink turn changes the picture.
  pc::Frame with_cursor = shown;
  with_cursor.cursor = {21, 0, 0x0D, 0x0E};
  pc::Frame with_blinking_cell = shown;
  with_blinking_cell.text[2 * 100 + 1] = 0x8E;
  pc::Frame with_empty_cursor = shown;
  with_empty_cursor.cursor = {21, 0, 0x0E, 0x0D};  // end above start: no line filled
  for (const auto& [name, frame, blinks] :
       {std::tuple{"a visible cursor", with_cursor, true}, std::tuple{"a cell with bit 7", with_blinking_cell, true},
        std::tuple{"a cursor that fills no line", with_empty_cursor, false}}) {
    pc::Frame turned = frame;
    turned.number = 16;
    EXPECT_EQ(showsSamePicture(turned, frame), !blinks) << name;
    turned.number = 15;
    EXPECT_TRUE(showsSamePicture(turned, frame)) << name << ", within the phase";
  }
}

// The verdict against the renderer's pixels: a frame and the next across a
// blink turn, with the cursor in one shape and a cell blinking or not. Where
// the verdict is "the same picture" the pixels must be equal, and where they
// are equal a front end should not draw again.
TEST(SamePicture, TheVerdictAcrossABlinkTurnIsWhatTheRendererDraws) {
  struct Case {
    const char* screen;
    std::uint8_t start_line;
    std::uint8_t end_line;
    std::uint8_t attribute;
  };
  const Case cases[] = {
      {"the usual underline cursor", 0x0D, 0x0E, 0x07},
      {"the full-cell cursor", 0x00, 0x0F, 0x07},
      {"end above start: no line", 0x0E, 0x0D, 0x07},
      {"start past the cell", 0x10, 0x12, 0x07},
      {"end past the cell: lines to the cell's last", 0x0F, 0x1F, 0x07},
      {"bits above the 5-bit end ignored", 0x0D, 0xEE, 0x07},
      {"bits above the 5-bit start ignored", 0x4D, 0x0E, 0x07},
      {"bit 5 hides the cursor", 0x2D, 0x0E, 0x07},
      {"hidden cursor, a blinking cell", 0x2D, 0x0E, 0x8E},
      {"cursor filling nothing, a blinking cell", 0x0E, 0x0D, 0x8E},
  };
  auto image = std::make_unique<render::FrameImage>();
  auto turned_image = std::make_unique<render::FrameImage>();
  for (const Case& c : cases) {
    pc::Frame frame = testing::blankFrame();
    testing::putText(frame, 10, 20, "blink", c.attribute);
    frame.cursor = {10, 21, c.start_line, c.end_line};
    frame.number = 15;
    pc::Frame turned = frame;
    turned.number = 16;
    ASSERT_NE(frame.blinkVisible(), turned.blinkVisible());
    render::renderFrame(frame, *image);
    render::renderFrame(turned, *turned_image);
    const bool same_pixels = image->pixels == turned_image->pixels;
    EXPECT_EQ(showsSamePicture(turned, frame), same_pixels) << c.screen;
  }
}

TEST(BiosKeyForms, ModifiedKeysAsThe84KeyKeyboardStoresThem) {
  using pc::KeyModifier;
  EXPECT_EQ(cursorKeystroke(CursorKey::home, KeyModifier::ctrl), (pc::Keystroke{0, 0x77}));
  EXPECT_EQ(cursorKeystroke(CursorKey::end, KeyModifier::shift), pc::kKeyEnd);
  EXPECT_EQ(cursorKeystroke(CursorKey::del, KeyModifier::ctrl), std::nullopt);
  EXPECT_EQ(cursorKeystroke(CursorKey::up, KeyModifier::alt), std::nullopt);
  EXPECT_EQ(functionKeystroke(11, KeyModifier::none), std::nullopt);
  EXPECT_EQ(functionKeystroke(3, KeyModifier::alt), (pc::Keystroke{0, 0x6A}));
  EXPECT_EQ(altKeystroke('Z'), (pc::Keystroke{0, 0x2C}));
  EXPECT_EQ(altKeystroke('0'), (pc::Keystroke{0, 0x81}));
  EXPECT_EQ(altKeystroke('='), (pc::Keystroke{0, 0x83}));
  EXPECT_EQ(altKeystroke('.'), std::nullopt);
  EXPECT_EQ(ctrlLetterKeystroke('m'), (pc::Keystroke{0x0D, 0x32}));
  EXPECT_EQ(strongestModifier(true, true, false), KeyModifier::ctrl);
  EXPECT_EQ(strongestModifier(true, true, true), KeyModifier::alt);
}
TEST(KeyPlaces, NamedAsThePageNamesThemAndNothingElse) {
  EXPECT_EQ(keyPlaceNamed("KeyQ"), KeyPlace::keyQ);
  EXPECT_EQ(keyPlaceNamed("Digit0"), KeyPlace::digit0);
  EXPECT_EQ(keyPlaceNamed("Numpad7"), KeyPlace::numpad7);
  EXPECT_EQ(keyPlaceNamed("BracketLeft"), KeyPlace::bracketLeft);
  for (const std::string_view not_a_place : {"", "keyq", "Key", "KeyQQ", "F13", "ArrowUp", "ShiftLeft"}) {
    EXPECT_EQ(keyPlaceNamed(not_a_place), std::nullopt) << not_a_place;
  }
  EXPECT_EQ(pcScanCode(std::nullopt), 0);
  // Every place has a scan code, and two places share one only where the
  // 84-key keyboard has one key for both.
  std::map<std::uint8_t, int> places_at;
  for (int place = 0; place <= static_cast<int>(KeyPlace::numpadDecimal); ++place) {
    const std::uint8_t scan = pcScanCode(static_cast<KeyPlace>(place));
    EXPECT_NE(scan, 0) << "place " << place;
    ++places_at[scan];
  }
  for (const auto& [scan, count] : places_at) {
    const bool shared = scan == pcScanCode(KeyPlace::backslash) || scan == pcScanCode(KeyPlace::slash) ||
                        scan == pcScanCode(KeyPlace::enter);
    EXPECT_EQ(count, shared ? 2 : 1) << "scan code " << int{scan};
  }
}

}  // namespace
}  // namespace frontends
