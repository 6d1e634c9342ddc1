#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <string>

#include "frontends/bios_key_forms.h"
#include "frontends/choose.h"
#include "frontends/real_time_pacer.h"
#include "pc/vga_timing.h"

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
  for (int frame = 0; frame <= 21; ++frame) pacer.hold(pc::frameStartTime(frame));
  timespec cpu_end{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu_end);
  const std::int64_t wall_ms = (hostMonotonicNs() - start) / pc::kNsPerMs;
  const std::int64_t cpu_ms =
      ((cpu_end.tv_sec - cpu_start.tv_sec) * pc::kNsPerSecond + (cpu_end.tv_nsec - cpu_start.tv_nsec)) / pc::kNsPerMs;
  EXPECT_GE(wall_ms, 295);  // 21 frames of 14.27 ms
  EXPECT_LT(cpu_ms, 30);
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
  EXPECT_FALSE(defaults->terminal.colour_mode.has_value());

  const auto set = settingsFrom({{"ZUV_FRONTEND", "terminal"},
                                 {"ZUV_ASPECT", "4:3"},
                                 {"ZUV_SCALE", "3"},
                                 {"ZUV_FULLSCREEN", "1"},
                                 {"ZUV_COLOURS", "256"}},
                                &error);
  ASSERT_TRUE(set.has_value());
  EXPECT_EQ(set->kind, FrontEndKind::terminal);
  EXPECT_EQ(set->window.aspect, window::Aspect::vgaMonitor);
  EXPECT_EQ(set->window.scale, 3);
  EXPECT_TRUE(set->window.full_screen);
  EXPECT_EQ(set->terminal.colour_mode, terminal::ColourMode::palette256);
  EXPECT_EQ(settingsFrom({{"ZUV_FRONTEND", "window"}, {"ZUV_COLOURS", "24bit"}}, &error)->terminal.colour_mode,
            terminal::ColourMode::trueColour);
  EXPECT_EQ(settingsFrom({{"ZUV_COLOURS", "truecolor"}}, &error)->terminal.colour_mode, terminal::ColourMode::trueColour);

  const std::pair<const char*, const char*> wrong[] = {
      {"ZUV_FRONTEND", "sdl"}, {"ZUV_ASPECT", "16:9"}, {"ZUV_SCALE", "0"}, {"ZUV_SCALE", "17"},
      {"ZUV_SCALE", "2x"},     {"ZUV_FULLSCREEN", "yes"}, {"ZUV_COLOURS", "16"},
  };
  for (const auto& [name, value] : wrong) {
    error.clear();
    EXPECT_FALSE(settingsFrom({{name, value}}, &error).has_value()) << name << "=" << value;
    EXPECT_NE(error.find(name), std::string::npos) << error;
    EXPECT_NE(error.find(std::string("'") + value + "'"), std::string::npos) << error;
  }
}

// Runs the choice in a child whose standard input and output are not a
// terminal, and returns the message it gave.
std::string choiceWithoutTerminal(FrontEndKind kind) {
  int message[2];
  if (pipe(message) != 0) return "pipe failed";
  const pid_t child = fork();
  if (child == 0) {
    const int null = open("/dev/null", O_RDWR);
    dup2(null, STDIN_FILENO);
    dup2(null, STDOUT_FILENO);
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    FrontEndSettings settings;
    settings.kind = kind;
    std::string error;
    const auto front_end = chooseFrontEnd(settings, &error);
    const std::string text = front_end ? "chose one" : error;
    if (write(message[1], text.data(), text.size()) < 0) _exit(2);
    _exit(0);
  }
  close(message[1]);
  std::string text;
  char buffer[512];
  for (ssize_t got; (got = read(message[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(got));
  close(message[0]);
  waitpid(child, nullptr, 0);
  return text;
}

TEST(ChooseFrontEnd, NoDisplayAndNoTerminalGivesAClearMessage) {
  EXPECT_EQ(choiceWithoutTerminal(FrontEndKind::automatic),
            "no front end can be used: no display was found (DISPLAY and WAYLAND_DISPLAY are not set), and "
            "standard input and output are not a terminal. Run zuv in a terminal or on a graphical desktop.");
  EXPECT_EQ(choiceWithoutTerminal(FrontEndKind::terminal),
            "the terminal cannot be used: standard input and output are not a terminal");
}

}  // namespace
}  // namespace frontends
