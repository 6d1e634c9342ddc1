/*
 * Reads the ZUV_ settings through a lookup function and opens the front end they ask for.
 * readFrontEndSettings checks the variables in turn and stops at the first bad value;
 * chooseFrontEnd takes the result and tries a window, a terminal, or the one and then the other.
 * Both report failure by an empty result and a message written to *error, so the caller must
 * supply that string.
 */
#include "frontends/choose.h"

#include <SDL2/SDL.h>
#include <unistd.h>

#include <cstdlib>
#include <string_view>

#include "frontends/headless/message_text.h"

namespace frontends {

namespace {

constexpr int kLargestScale = 16;

bool isSet(const char* value) { return value != nullptr && value[0] != '\0'; }

// Whether a window could be shown: a display is named, or SDL's video starts
// with a driver that shows something (not its dummy or offscreen drivers).
bool displayAvailable() {
  // Either variable settles the matter without starting SDL; whether a window really opens is
  // found out only when chooseFrontEnd tries.
  if (isSet(std::getenv("DISPLAY")) || isSet(std::getenv("WAYLAND_DISPLAY"))) return true;
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
  const char* driver = SDL_GetCurrentVideoDriver();
  const bool real = driver != nullptr && std::string_view(driver) != "dummy" && std::string_view(driver) != "offscreen";
  // The driver's name has to be judged before this, as SDL has no current video driver once its
  // video is shut down.
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  return real;
}

std::unique_ptr<pc::FrontEnd> openTerminal(const FrontEndSettings& settings, std::string* error) {
  return terminal::TerminalFrontEnd::open(STDIN_FILENO, STDOUT_FILENO, settings.terminal, error);
}

}  // namespace

std::optional<FrontEndSettings> readFrontEndSettings(const EnvironmentLookup& lookup, std::string* error) {
  FrontEndSettings settings;
  const auto value = [&](const char* name) -> std::optional<std::string_view> {
    const char* text = lookup(name);
    // An empty variable counts as unset, so an empty ZUV_SCALE keeps the default instead of being
    // refused.
    if (!isSet(text)) return std::nullopt;
    return std::string_view(text);
  };

  // The word auto, like 1:1 and 0 further down, is accepted but changes nothing, so the defaults
  // in FrontEndSettings have to be the values these words name.
  if (const auto kind = value("ZUV_FRONTEND")) {
    if (*kind == "window") {
      settings.kind = FrontEndKind::window;
    } else if (*kind == "terminal") {
      settings.kind = FrontEndKind::terminal;
    } else if (*kind != "auto") {
      *error = "ZUV_FRONTEND must be window, terminal or auto, not " + quoted(*kind);
      return std::nullopt;
    }
  }
  if (const auto aspect = value("ZUV_ASPECT")) {
    if (*aspect == "4:3") {
      settings.window.aspect = window::Aspect::vgaMonitor;
    } else if (*aspect != "1:1") {
      *error = "ZUV_ASPECT must be 4:3 or 1:1, not " + quoted(*aspect);
      return std::nullopt;
    }
  }
  if (const auto scale = value("ZUV_SCALE")) {
    int n = 0;
    bool digits = scale->size() <= 2;
    for (const char c : *scale) {
      if (c < '0' || c > '9') digits = false;
      n = n * 10 + (c - '0');
    }
    if (!digits || n < 1 || n > kLargestScale) {
      *error = "ZUV_SCALE must be a whole number from 1 to 16, not " + quoted(*scale);
      return std::nullopt;
    }
    settings.window.scale = n;
  }
  if (const auto full_screen = value("ZUV_FULLSCREEN")) {
    if (*full_screen == "1") {
      settings.window.full_screen = true;
    } else if (*full_screen != "0") {
      *error = "ZUV_FULLSCREEN must be 1 or 0, not " + quoted(*full_screen);
      return std::nullopt;
    }
  }
  if (const auto colours = value("ZUV_COLOURS")) {
    if (*colours == "24bit" || *colours == "truecolor") {
      settings.terminal.colour_mode = terminal::ColourMode::trueColour;
    } else if (*colours == "256") {
      settings.terminal.colour_mode = terminal::ColourMode::palette256;
    } else {
      *error = "ZUV_COLOURS must be 24bit (or truecolor) or 256, not " + quoted(*colours);
      return std::nullopt;
    }
  }
  return settings;
}

std::unique_ptr<pc::FrontEnd> chooseFrontEnd(const FrontEndSettings& settings, std::string* error) {
  std::string reason;
  // A front end asked for by name has no substitute: if it fails, the reason goes into *error and
  // the other kind is not tried.
  switch (settings.kind) {
    case FrontEndKind::window:
      if (auto window = window::WindowFrontEnd::open(settings.window, &reason)) return window;
      *error = "the window cannot be opened: " + reason;
      return nullptr;
    case FrontEndKind::terminal:
      if (auto terminal = openTerminal(settings, &reason)) return terminal;
      *error = "the terminal cannot be used: " + reason;
      return nullptr;
    case FrontEndKind::automatic: break;
  }
  std::string window_problem = "no display was found (DISPLAY and WAYLAND_DISPLAY are not set)";
  if (displayAvailable()) {
    if (auto window = window::WindowFrontEnd::open(settings.window, &reason)) return window;
    // Copied now because openTerminal puts its own failure into the same string, and the final
    // message quotes both.
    window_problem = "the window could not be opened (" + reason + ")";
  }
  // If the terminal opens, the window's failure is dropped and *error stays as it was.
  if (auto terminal = openTerminal(settings, &reason)) return terminal;
  *error = "no front end can be used: " + window_problem + ", and " + reason +
           ". Run zuv in a terminal or on a graphical desktop.";
  return nullptr;
}

}  // namespace frontends
