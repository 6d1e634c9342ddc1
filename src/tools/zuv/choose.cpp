#include "tools/zuv/choose.h"

#include <SDL2/SDL.h>
#include <unistd.h>

#include <cstdlib>
#include <string_view>
#include <vector>

#include "frontends/window/x11_display.h"
#include "output/message_text.h"

namespace tools::zuv {

namespace {

constexpr int kLargestScale = 16;

// Accepts the null of an unset variable and treats an empty value the same way, so a variable
// exported as empty leaves the default in place.
bool isSet(const char* value) { return value != nullptr && value[0] != '\0'; }

// SDL's drivers that show nothing: a viewer nobody can see is no viewer.
bool showsNothing(std::string_view driver) { return driver == "offscreen" || driver == "dummy" || driver == "evdev"; }

// Holds SDL's video up from the look for a display to the window's opening,
// so that the display is connected to once.
class VideoHold {
 public:
  VideoHold() {
    frontends::window::quietXlib();  // before SDL's video starts (x11_display.h)
    held_ = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
  }
  ~VideoHold() {
    // SDL counts the starts of a subsystem, so a quit without a successful start could end a start
    // made elsewhere.
    if (held_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }
  // A copy would quit the subsystem twice for one start.
  VideoHold(const VideoHold&) = delete;
  VideoHold& operator=(const VideoHold&) = delete;
  bool held() const { return held_; }

 private:
  bool held_ = false;
};

// Why there is no display, in the terms the reader set it in.
std::string noDisplay(const EnvironmentLookup& lookup) {
  const char* display = lookup("DISPLAY");
  const char* wayland = lookup("WAYLAND_DISPLAY");
  if (!isSet(display) && !isSet(wayland)) return "no display was found (DISPLAY and WAYLAND_DISPLAY are not set)";
  std::string problem = "no display can be reached at";
  if (isSet(display)) problem += " DISPLAY=" + output::escaped(display);
  if (isSet(wayland))
    problem += std::string(isSet(display) ? " or" : "") + " WAYLAND_DISPLAY=" + output::escaped(wayland);
  return problem;
}

// Starts SDL's video on a driver that shows a window; null, with `problem`
// saying why, when there is none.
std::unique_ptr<VideoHold> holdDisplay(const EnvironmentLookup& lookup, std::string* problem) {
  // A driver named by the user is left for SDL to judge; the list is narrowed only when none is
  // named.
  if (!isSet(lookup("SDL_VIDEODRIVER"))) {
    std::vector<std::string> available;
    for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i) available.emplace_back(SDL_GetVideoDriver(i));
    const std::string drivers = displayDrivers(lookup, available);
    // No driver could connect, so SDL's video is not even started.
    if (drivers.empty()) {
      *problem = noDisplay(lookup);
      return nullptr;
    }
    // SDL reads this hint as a comma-separated list to try in order, and reads it when video
    // starts, so it must be set before the VideoHold is made.
    SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers.c_str());
  }
  auto hold = std::make_unique<VideoHold>();
  if (!hold->held()) {
    *problem = noDisplay(lookup);
    return nullptr;
  }
  const char* driver = SDL_GetCurrentVideoDriver();
  // The filter in displayDrivers is skipped when SDL_VIDEODRIVER is set, so the driver actually
  // running is checked here. Returning null destroys the hold and gives up its start of video.
  if (driver == nullptr || showsNothing(driver)) {
    *problem = "SDL's video driver " + output::quoted(driver == nullptr ? "" : driver) + " shows no window";
    return nullptr;
  }
  return hold;
}

std::unique_ptr<frontends::window::WindowFrontEnd> openWindow(const FrontEndSettings& settings,
                                                              const EnvironmentLookup& lookup, std::string* problem) {
  // The hold lives until open has returned, so video stays up between the check and the window's
  // opening, and is released on success and failure alike.
  const auto hold = holdDisplay(lookup, problem);
  if (!hold) return nullptr;
  return frontends::window::WindowFrontEnd::open(settings.window, problem);
}

std::unique_ptr<frontends::terminal::TerminalFrontEnd> openTerminal(const FrontEndSettings& settings,
                                                                    std::string* error) {
  return frontends::terminal::TerminalFrontEnd::open(STDIN_FILENO, STDOUT_FILENO, settings.terminal, error);
}

// ZUV_VOLUME sets the volume both front ends start with.
SettingRow volumeRow(FrontEndSettings& settings) {
  SettingRow row = wholeNumber("ZUV_VOLUME", settings.window.sound.volume, 0, frontends::SoundControls::kFullVolume,
                               "the music's volume in percent (Ctrl+Up, Ctrl+Down change it)");
  row.set = [set_window = row.set, &settings](std::string_view value) {
    if (!set_window(value)) return false;
    settings.terminal.sound.volume = settings.window.sound.volume;
    return true;
  };
  return row;
}

}  // namespace

// Keeps the order of sdl_drivers and joins the usable names with commas. For wayland, x11 and
// dummy with only DISPLAY set, the result is "x11"; it is empty when no driver remains.
std::string displayDrivers(const EnvironmentLookup& lookup, const std::vector<std::string>& sdl_drivers) {
  // libwayland looks for its socket in XDG_RUNTIME_DIR unless WAYLAND_DISPLAY
  // is a path or WAYLAND_SOCKET an open one; without either it cannot
  // connect, and says so on standard error.
  const char* wayland = lookup("WAYLAND_DISPLAY");
  const bool wayland_reachable =
      isSet(lookup("WAYLAND_SOCKET")) || (isSet(wayland) && wayland[0] == '/') || isSet(lookup("XDG_RUNTIME_DIR"));
  std::string drivers;
  for (const std::string& driver : sdl_drivers) {
    if (showsNothing(driver)) continue;
    if (driver == "x11" && !isSet(lookup("DISPLAY"))) continue;
    if (driver == "wayland" && !wayland_reachable) continue;
    if (!drivers.empty()) drivers += ",";
    drivers += driver;
  }
  return drivers;
}

std::vector<SettingRow> frontEndSettingRows(FrontEndSettings& settings) {
  using frontends::terminal::ColourMode;
  using frontends::window::Aspect;
  using frontends::window::RendererSetting;
  return {
      choice<FrontEndKind>("ZUV_FRONTEND", settings.kind,
                           {{"window", FrontEndKind::window},
                            {"terminal", FrontEndKind::terminal},
                            {"text", FrontEndKind::text},
                            {"auto", FrontEndKind::automatic}},
                           "where the screen is shown (auto: a window, else the terminal)"),
      choice<Aspect>("ZUV_ASPECT", settings.window.aspect, {{"4:3", Aspect::vgaMonitor}, {"1:1", Aspect::squarePixels}},
                     "the window's shape: a VGA monitor's, or square pixels"),
      wholeNumber("ZUV_SCALE", settings.window.scale, 1, kLargestScale,
                  "the window's size as a multiple (unset: the largest that fits)"),
      choice<bool>("ZUV_FULLSCREEN", settings.window.full_screen, {{"1", true}, {"0", false}},
                   "1 starts the window full screen (Alt+Enter switches)"),
      choice<RendererSetting>("ZUV_RENDERER", settings.window.renderer,
                              {{"auto", RendererSetting::automatic},
                               {"gpu", RendererSetting::gpu},
                               {"software", RendererSetting::software}},
                              "what draws the window: the GPU, or SDL's software renderer"),
      choice<std::optional<ColourMode>, ColourMode>(
          "ZUV_COLOURS", settings.terminal.colour_mode,
          {{"24bit", ColourMode::trueColour}, {"truecolor", ColourMode::trueColour}, {"256", ColourMode::palette256}},
          "the terminal's colours (unset: 24-bit when COLORTERM says so)"),
      volumeRow(settings),
  };
}

FrontEndSettings readFrontEndSettings(const EnvironmentLookup& lookup) {
  FrontEndSettings settings;
  readSettings(frontEndSettingRows(settings), lookup);
  return settings;
}

InteractiveFrontEnd chooseFrontEnd(const FrontEndSettings& settings, frontends::ReadingNewsSource& news) {
  const EnvironmentLookup lookup = processEnvironment();
  std::string reason;
  switch (settings.kind) {
    case FrontEndKind::text:
      if (auto text = frontends::text::TextFrontEnd::open(STDIN_FILENO, STDOUT_FILENO, news, &reason)) return text;
      throw NoFrontEnd("the terminal cannot be used: " + reason);
    case FrontEndKind::window:
      if (auto window = openWindow(settings, lookup, &reason)) return window;
      throw NoFrontEnd("the window cannot be opened: " + reason);
    case FrontEndKind::terminal:
      if (auto terminal = openTerminal(settings, &reason)) return terminal;
      throw NoFrontEnd("the terminal cannot be used: " + reason);
    case FrontEndKind::automatic: break;
  }
  std::string window_problem;
  if (auto window = openWindow(settings, lookup, &window_problem)) return window;
  if (auto terminal = openTerminal(settings, &reason)) return terminal;
  throw NoFrontEnd("no front end can be used: " + window_problem + ", and " + reason +
                   ". Run zuv in a terminal or on a graphical desktop.");
}

// The reference points at the object the variant owns, so it is valid only while front_end keeps
// that object. The pointer held must not be null; chooseFrontEnd returns only front ends that
// opened.
pc::FrontEnd& machineSide(const InteractiveFrontEnd& front_end) {
  return std::visit([](const auto& chosen) -> pc::FrontEnd& { return *chosen; }, front_end);
}

bool showsAWindow(const InteractiveFrontEnd& front_end) {
  return std::holds_alternative<std::unique_ptr<frontends::window::WindowFrontEnd>>(front_end);
}

void showNote(const InteractiveFrontEnd& front_end, std::string note) {
  std::visit([&note](const auto& chosen) { chosen->showNote(std::move(note)); }, front_end);
}

bool backAsked(const InteractiveFrontEnd& front_end) {
  return std::visit([](const auto& chosen) { return chosen->backAsked(); }, front_end);
}

bool takeBack(const InteractiveFrontEnd& front_end) {
  return std::visit([](const auto& chosen) { return chosen->takeBack(); }, front_end);
}

frontends::TypingLine& typingLine(const InteractiveFrontEnd& front_end) {
  return std::visit([](const auto& chosen) -> frontends::TypingLine& { return chosen->typingLine(); }, front_end);
}

int processStatus(const InteractiveFrontEnd& front_end, int program_status) {
  if (const auto* terminal = std::get_if<std::unique_ptr<frontends::terminal::TerminalFrontEnd>>(&front_end)) {
    return (*terminal)->exitStatus(program_status);
  }
  if (const auto* text = std::get_if<std::unique_ptr<frontends::text::TextFrontEnd>>(&front_end)) {
    return (*text)->exitStatus(program_status);
  }
  return program_status;
}

}  // namespace tools::zuv
