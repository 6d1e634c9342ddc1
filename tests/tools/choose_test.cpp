#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <string>

#include "tools/zuv/choose.h"

namespace tools::zuv {
namespace {

// Reads until end of file, which a pipe reports only once every copy of its write end is closed.
// The caller must therefore close its own copies first.
std::string readAll(int fd) {
  std::string text;
  char buffer[512];
  for (ssize_t got; (got = read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(got));
  close(fd);
  return text;
}

struct Choice {
  std::string outcome;  // "window", "terminal", "text" or the message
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
    struct : frontends::ReadingNewsSource {
      void takeNews(std::vector<frontends::ReadingNews>&) override {}
    } no_news;
    std::string text;
    try {
      const char* names[] = {"window", "terminal", "text"};
      text = names[chooseFrontEnd(settings, no_news).index()];
    } catch (const NoFrontEnd& error) {
      text = error.what();
    }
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
      {FrontEndKind::text, {}, false, "the terminal cannot be used: " + no_terminal},
      {FrontEndKind::text, {{"DISPLAY", ":9999"}}, true, "text"},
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
  // A driver list given by hand makes the result independent of how SDL was built.
  const std::vector<std::string> sdl = {"x11", "wayland", "KMSDRM", "offscreen", "dummy", "evdev"};
  struct Case {
    std::map<std::string, std::string> environment;
    std::string drivers;
  };
  // The result keeps the order of the list given. KMSDRM needs no variable and so stays in each
  // case, while offscreen, dummy and evdev are dropped. Adding XDG_RUNTIME_DIR to DISPLAY brings
  // in wayland even without WAYLAND_DISPLAY, since the Wayland library then looks for a default
  // socket name in that directory. A full path or an inherited socket needs no such directory.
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
  // When only drivers without a window are offered, the result is an empty string.
  EXPECT_EQ(displayDrivers([](const char*) { return nullptr; }, {"offscreen", "dummy"}), "");
}

}  // namespace
}  // namespace tools::zuv
