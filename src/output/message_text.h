// A user's value in a message, one way in every tool: control bytes and the
// backslash as escapes (\x1B, \\), so that no raw control byte from a file,
// a script or a command line ever reaches the terminal.
#pragma once

#include <string>
#include <string_view>

namespace output {

// The text with bytes below 20h, 7Fh and the backslash escaped; bytes from
// 80h up (UTF-8) kept.
std::string escaped(std::string_view text);

// A value inside a message: 'text', escaped, a quote inside as \'.
std::string quoted(std::string_view text);

}  // namespace output
