#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "frontends/bios_key_forms.h"
#include "frontends/key_places.h"
#include "frontends/real_time_pacer.h"
#include "frontends/same_picture.h"
#include "pc/vga_timing.h"
#include "render/renderer.h"
#include "test_frames.h"

namespace frontends {
namespace {

TEST(RealTimePacer, SleepsUntilRealTimeCatchesUpAndRebasesWhenFarBehind) {
  const PacingBase base{1'000'000'000, pc::EmulatedTime{5'000'000'000}};
  struct Case {
    std::int64_t host_now_ns;
    std::int64_t emulated_ns;
    PacingStep step;
  };
  const Case cases[] = {
      // Emulated time 14 ms on, host 2 ms on: sleep to host 1.014 s.
      {1'002'000'000, 5'014'000'000, {1'014'000'000, false}},
      // Host ahead a little: no sleep (the due time has passed), no rebase.
      {1'050'000'000, 5'014'000'000, {1'014'000'000, false}},
      // Host 100 ms or more behind its due time: rebase.
      {1'114'000'001, 5'014'000'000, {1'114'000'001, true}},
      {1'114'000'000, 5'014'000'000, {1'014'000'000, false}},
  };
  for (const Case& c : cases) {
    const PacingStep step = pacingStep(base, c.host_now_ns, pc::EmulatedTime{c.emulated_ns});
    EXPECT_EQ(step.sleep_until_host_ns, c.step.sleep_until_host_ns) << c.host_now_ns;
    EXPECT_EQ(step.rebase, c.step.rebase) << c.host_now_ns;
  }
}

TEST(RealTimePacer, IdleFramesSleepInsteadOfSpinning) {
  RealTimePacer pacer;
  const std::int64_t start = hostMonotonicNs();
  timespec cpu_start{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu_start);
  for (int frame = 0; frame <= 21; ++frame) {
    if (const auto due_ns = pacer.dueHostNs(pc::frameStartTime(frame))) sleepUntilHostNs(*due_ns);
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
