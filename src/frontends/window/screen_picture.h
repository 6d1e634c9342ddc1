// The window's picture of the screen (Ctrl+F5): the frame on screen saved as
// PNG files, as zuv-capture's `png` makes them.
//
// The first file is always the program's own picture, 720x400, byte for
// byte the PNG zuv-capture writes of the same frame. When the window shows
// the monitor's 4:3 shape, a second file holds the picture in that shape as
// the reader sees it, 720x540, each line the same height (monitor_rows.h);
// its name ends in "-4x3". The names say the issue and the local time to the
// second ("zuv-05-20270104-063015.png"), a number added when that name is
// taken. They do not say the section: the window knows only the machine's
// screen, where the section's name is a picture drawn in characters, not
// text it could read.
#pragma once

#include <ctime>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "frontends/window/window_layout.h"
#include "pc/front_end.h"

namespace frontends::window {

// Where pictures go: XDG_PICTURES_DIR when it is set to an absolute path,
// else the current folder.
std::filesystem::path picturesFolder(const char* xdg_pictures_dir);

// "ISSUE-YYYYMMDD-HHMMSS" for the local time `when`.
std::string pictureNameStem(std::string_view issue, const std::tm& when);

// Writes the frame's pictures in `folder` under `stem` (the 720x400 one,
// then with the monitor's shape its 4:3 one) and gives their paths, the
// 720x400 one first. Throws output::OutputError (or std::runtime_error from
// the PNG encoder) when one cannot be written.
std::vector<std::string> saveScreenPicture(const pc::Frame& frame, Aspect aspect, const std::filesystem::path& folder,
                                           std::string_view stem);

}  // namespace frontends::window
