#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <string>

#include "frontends/bios_key_forms.h"
#include "frontends/choose.h"
#include "frontends/real_time_pacer.h"
#include "frontends/same_picture.h"
#include "pc/vga_timing.h"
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

std::optional<FrontEndSettings> settingsFrom(const std::map<std::string, std::string>& environment,
                                             std::string* error) {
  return readFrontEndSettings(
      [&](const char* name) -> const char* {
        const auto found = environment.find(name);
        return found == environment.end() ? nullptr : found->second.c_str();
      },
      error);
}

TEST(ChooseFrontEnd, ReadsTheSettingsFromTheEnvironment) {
  std::string error;
  const auto defaults = settingsFrom({}, &error);
  ASSERT_TRUE(defaults.has_value());
  EXPECT_EQ(defaults->kind, FrontEndKind::automatic);
  EXPECT_EQ(defaults->window.aspect, window::Aspect::squarePixels);
  EXPECT_EQ(defaults->window.scale, 0);
  EXPECT_FALSE(defaults->window.full_screen);
  EXPECT_EQ(defaults->window.renderer, window::RendererSetting::automatic);
  EXPECT_FALSE(defaults->terminal.colour_mode.has_value());

  const auto set = settingsFrom({{"ZUV_FRONTEND", "terminal"},
                                 {"ZUV_ASPECT", "4:3"},
                                 {"ZUV_SCALE", "3"},
                                 {"ZUV_FULLSCREEN", "1"},
                                 {"ZUV_RENDERER", "software"},
                                 {"ZUV_COLOURS", "256"}},
                                &error);
  ASSERT_TRUE(set.has_value());
  EXPECT_EQ(set->kind, FrontEndKind::terminal);
  EXPECT_EQ(set->window.aspect, window::Aspect::vgaMonitor);
  EXPECT_EQ(set->window.scale, 3);
  EXPECT_TRUE(set->window.full_screen);
  EXPECT_EQ(set->window.renderer, window::RendererSetting::software);
  EXPECT_EQ(set->terminal.colour_mode, terminal::ColourMode::palette256);
  EXPECT_EQ(settingsFrom({{"ZUV_FRONTEND", "window"}, {"ZUV_COLOURS", "24bit"}}, &error)->terminal.colour_mode,
            terminal::ColourMode::trueColour);
  EXPECT_EQ(settingsFrom({{"ZUV_COLOURS", "truecolor"}}, &error)->terminal.colour_mode,
            terminal::ColourMode::trueColour);

  const std::pair<const char*, const char*> wrong[] = {
      {"ZUV_FRONTEND", "sdl"}, {"ZUV_ASPECT", "16:9"},    {"ZUV_SCALE", "0"},         {"ZUV_SCALE", "17"},
      {"ZUV_SCALE", "2x"},     {"ZUV_FULLSCREEN", "yes"}, {"ZUV_RENDERER", "opengl"}, {"ZUV_COLOURS", "16"},
  };
  for (const auto& [name, value] : wrong) {
    error.clear();
    EXPECT_FALSE(settingsFrom({{name, value}}, &error).has_value()) << name << "=" << value;
    EXPECT_NE(error.find(name), std::string::npos) << error;
    EXPECT_NE(error.find(std::string("'") + value + "'"), std::string::npos) << error;
  }
}

std::string readAll(int fd) {
  std::string text;
  char buffer[512];
  for (ssize_t got; (got = read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(got));
  close(fd);
  return text;
}

struct Choice {
  std::string outcome;  // "window", "terminal" or the message
  std::string standard_error;
};

// Runs the choice in a child with only the given display settings, its
// standard input and output a pseudo-terminal or /dev/null, and returns
// what it chose and what it wrote on standard error.
Choice choiceIn(FrontEndKind kind, const std::map<std::string, std::string>& environment, bool on_terminal) {
  int message[2], errors[2];
  if (pipe(message) != 0 || pipe(errors) != 0) return {"pipe failed", ""};
  int terminal = -1, terminal_side = -1;
  if (on_terminal && openpty(&terminal, &terminal_side, nullptr, nullptr, nullptr) != 0) return {"no pty", ""};
  const pid_t child = fork();
  if (child == 0) {
    const int io = on_terminal ? terminal_side : open("/dev/null", O_RDWR);
    dup2(io, STDIN_FILENO);
    dup2(io, STDOUT_FILENO);
    dup2(errors[1], STDERR_FILENO);
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "WAYLAND_SOCKET", "XDG_RUNTIME_DIR", "SDL_VIDEODRIVER"}) {
      unsetenv(name);
    }
    for (const auto& [name, value] : environment) setenv(name.c_str(), value.c_str(), 1);
    setenv("TERM", "xterm-256color", 1);
    FrontEndSettings settings;
    settings.kind = kind;
    std::string error;
    const auto front_end = chooseFrontEnd(settings, &error);
    const std::string text = !front_end                                                          ? error
                             : dynamic_cast<window::WindowFrontEnd*>(front_end.get()) != nullptr ? "window"
                                                                                                 : "terminal";
    if (write(message[1], text.data(), text.size()) < 0) _exit(2);
    _exit(0);
  }
  close(message[1]);
  close(errors[1]);
  if (on_terminal) close(terminal_side);
  Choice choice{readAll(message[0]), readAll(errors[0])};
  waitpid(child, nullptr, 0);
  if (on_terminal) close(terminal);
  return choice;
}

// A display that cannot be reached, or only SDL's drivers that show nothing,
// is no display: the automatic choice goes on to the terminal, and nothing
// of SDL's or its libraries' probing reaches standard error.
TEST(ChooseFrontEnd, NoDisplayMeansTheTerminalOrAClearMessage) {
  const std::string no_terminal = "standard input and output are not a terminal";
  const std::string advice = ". Run zuv in a terminal or on a graphical desktop.";
  struct Case {
    FrontEndKind kind;
    std::map<std::string, std::string> environment;
    bool on_terminal;
    std::string outcome;
  };
  const Case cases[] = {
      {FrontEndKind::automatic,
       {},
       false,
       "no front end can be used: no display was found (DISPLAY and WAYLAND_DISPLAY are not set), and " + no_terminal +
           advice},
      {FrontEndKind::automatic,
       {{"DISPLAY", ":9999"}},
       false,
       "no front end can be used: no display can be reached at DISPLAY=:9999, and " + no_terminal + advice},
      // ALSA, on a machine without a sound card, would tell of each card it
      // does not find.
      {FrontEndKind::automatic, {{"DISPLAY", ":9999"}, {"SDL_AUDIODRIVER", "alsa"}}, true, "terminal"},
      {FrontEndKind::automatic, {{"SDL_VIDEODRIVER", "offscreen"}}, true, "terminal"},
      {FrontEndKind::window,
       {{"DISPLAY", ":9999"}, {"WAYLAND_DISPLAY", "wayland-9999"}},
       true,
       "the window cannot be opened: no display can be reached at DISPLAY=:9999 or WAYLAND_DISPLAY=wayland-9999"},
      {FrontEndKind::window,
       {{"SDL_VIDEODRIVER", "dummy"}},
       true,
       "the window cannot be opened: SDL's video driver 'dummy' shows no window"},
      {FrontEndKind::terminal, {}, false, "the terminal cannot be used: " + no_terminal},
  };
  for (const Case& c : cases) {
    std::string settings;
    for (const auto& [name, value] : c.environment) settings += name + "=" + value + " ";
    SCOPED_TRACE(settings + (c.on_terminal ? "on a terminal" : "without a terminal"));
    const Choice choice = choiceIn(c.kind, c.environment, c.on_terminal);
    EXPECT_EQ(choice.outcome, c.outcome);
    EXPECT_EQ(choice.standard_error, "");
  }
}

TEST(ChooseFrontEnd, TriesOnlyTheVideoDriversThatCanShowAWindow) {
  const std::vector<std::string> sdl = {"x11", "wayland", "KMSDRM", "offscreen", "dummy", "evdev"};
  struct Case {
    std::map<std::string, std::string> environment;
    std::string drivers;
  };
  const Case cases[] = {
      {{}, "KMSDRM"},
      {{{"DISPLAY", ":0"}}, "x11,KMSDRM"},
      {{{"DISPLAY", ":0"}, {"XDG_RUNTIME_DIR", "/run/user/1000"}}, "x11,wayland,KMSDRM"},
      {{{"WAYLAND_DISPLAY", "wayland-0"}}, "KMSDRM"},  // no XDG_RUNTIME_DIR to find it in
      {{{"WAYLAND_DISPLAY", "/run/user/1000/wayland-0"}}, "wayland,KMSDRM"},
      {{{"WAYLAND_SOCKET", "5"}}, "wayland,KMSDRM"},
  };
  for (const Case& c : cases) {
    const auto lookup = [&](const char* name) -> const char* {
      const auto found = c.environment.find(name);
      return found == c.environment.end() ? nullptr : found->second.c_str();
    };
    EXPECT_EQ(displayDrivers(lookup, sdl), c.drivers) << (c.environment.empty() ? "" : c.environment.begin()->first);
  }
  EXPECT_EQ(displayDrivers([](const char*) { return nullptr; }, {"offscreen", "dummy"}), "");
}

}  // namespace
}  // namespace frontends
