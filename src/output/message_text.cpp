#include "output/message_text.h"

#include <cstdio>

namespace output {

namespace {

void appendEscaped(std::string& out, std::string_view text, bool escape_quote) {
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte == '\\' || (escape_quote && byte == '\'')) {
      out += '\\';
      out += c;
    } else if (byte < 0x20 || byte == 0x7F) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\x%02X", byte);
      out += escape;
    } else {
      out += c;
    }
  }
}

}  // namespace

std::string escaped(std::string_view text) {
  std::string out;
  appendEscaped(out, text, false);
  return out;
}

std::string quoted(std::string_view text) {
  std::string out = "'";
  appendEscaped(out, text, true);
  return out + "'";
}

}  // namespace output
