// A user's value in a message, one way in every tool: control characters,
// bytes that are not UTF-8 and the backslash as escapes (\x1B, \x9B, \\),
// so that no raw control byte from a file, a script or a command line ever
// reaches the terminal. A C1 control (80h-9Fh) is a control to an 8-bit
// terminal (9Bh is its CSI) whether it comes as a lone byte or as UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace output {

// The text with every byte of a C0 or C1 control character (U+0000-U+001F,
// U+007F-U+009F), every byte outside a well-formed UTF-8 sequence and the
// backslash escaped as \xHH (the backslash as \\); other UTF-8 (an accented
// name) kept as it is.
std::string escaped(std::string_view text);

// A value inside a message: 'text', escaped, a quote inside as \'.
std::string quoted(std::string_view text);

}  // namespace output
