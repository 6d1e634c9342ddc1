// Choosing the front end for an interactive run of zuv, from the settings
// in the environment (the viewer itself reads no command-line arguments),
// rows of the settings table (tools/settings.h), each with what it takes
// and does: ZUV_FRONTEND, ZUV_ASPECT, ZUV_SCALE, ZUV_FULLSCREEN,
// ZUV_RENDERER (window/renderer_choice.h), ZUV_COLOURS.
//
// ZUV_FRONTEND=text is the text front end (frontends/text/): the reading as
// plain lines in the terminal, told by the reading's news.
//
// Automatic choice: the window when SDL's video starts on a driver that
// shows a window (never its offscreen or dummy drivers, which SDL falls back
// to when DISPLAY names a server that cannot be reached) and the window
// opens; else the terminal when standard input and output are a terminal;
// else no front end, with a message saying why.
#pragma once

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "frontends/reading_news.h"
#include "frontends/terminal/terminal_front_end.h"
#include "frontends/text/text_front_end.h"
#include "frontends/window/window_front_end.h"
#include "pc/front_end.h"
#include "tools/settings.h"

namespace tools::zuv {

enum class FrontEndKind { automatic, window, terminal, text };

struct FrontEndSettings {
  FrontEndKind kind = FrontEndKind::automatic;
  frontends::window::WindowSettings window;
  frontends::terminal::TerminalSettings terminal;
};

// The front end's rows of the settings table, each setting its part of
// `settings`.
std::vector<SettingRow> frontEndSettingRows(FrontEndSettings& settings);

// The settings the environment gives; throws SettingError.
FrontEndSettings readFrontEndSettings(const EnvironmentLookup& lookup);

// The SDL video drivers worth trying, in SDL's order (`sdl_drivers`), as a
// list for SDL_VIDEODRIVER: those that show a window and can reach their
// display (x11 with DISPLAY set; wayland with a socket to look for, as
// libwayland complains on standard error when it has none).
std::string displayDrivers(const EnvironmentLookup& lookup, const std::vector<std::string>& sdl_drivers);

// The interactive front end a run gets: the window, the terminal, or the
// terminal's lines.
using InteractiveFrontEnd = std::variant<std::unique_ptr<frontends::window::WindowFrontEnd>,
                                         std::unique_ptr<frontends::terminal::TerminalFrontEnd>,
                                         std::unique_ptr<frontends::text::TextFrontEnd>>;

// "the window cannot be opened: ..."
class NoFrontEnd : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The front end to run on, the text front end told by `news` (which must
// outlive it); throws NoFrontEnd when none can be used.
InteractiveFrontEnd chooseFrontEnd(const FrontEndSettings& settings, frontends::ReadingNewsSource& news);

// The machine's view of the chosen front end.
pc::FrontEnd& machineSide(const InteractiveFrontEnd& front_end);

// Whether the chosen front end is the window.
bool showsAWindow(const InteractiveFrontEnd& front_end);

// Shows `note` where the reader looks for a few seconds: before the
// window's title, on the terminal's row below the screen.
void showNote(const InteractiveFrontEnd& front_end, std::string note);

// Whether the reader has pressed Back (Alt+Left) on the chosen front end;
// take: and forget it.
bool backAsked(const InteractiveFrontEnd& front_end);
bool takeBack(const InteractiveFrontEnd& front_end);

// The typing line of the chosen front end (frontends/typing_line.h): the
// window's, the terminal's or the text front end's.
frontends::TypingLine& typingLine(const InteractiveFrontEnd& front_end);

// The process's exit status once the program has ended with
// `program_status`: a terminal (or its lines) ended by a host signal answers
// as a shell expects (128 + the signal's number).
int processStatus(const InteractiveFrontEnd& front_end, int program_status);

}  // namespace tools::zuv
