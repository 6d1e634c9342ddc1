#include "output/message_text.h"

#include <cstdint>
#include <cstdio>

namespace output {

namespace {

// The length of the well-formed UTF-8 sequence that starts `text`, or 0
// (a stray continuation byte, an overlong form, a surrogate, a code point
// past U+10FFFF, a sequence cut short). `code_point` is set when not 0.
std::size_t utf8Length(std::string_view text, std::uint32_t& code_point) {
  const auto lead = static_cast<unsigned char>(text[0]);
  std::size_t length = 0;
  std::uint32_t least = 0;
  if (lead < 0x80) {
    code_point = lead;
    return 1;
  }
  if ((lead & 0xE0) == 0xC0) {
    length = 2;
    least = 0x80;
    code_point = lead & 0x1Fu;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3;
    least = 0x800;
    code_point = lead & 0x0Fu;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4;
    least = 0x10000;
    code_point = lead & 0x07u;
  } else {
    return 0;
  }
  if (text.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[i]);
    if ((next & 0xC0) != 0x80) return 0;
    code_point = (code_point << 6) | (next & 0x3Fu);
  }
  if (code_point < least || code_point > 0x10FFFF || (code_point >= 0xD800 && code_point <= 0xDFFF)) return 0;
  return length;
}

bool isControl(std::uint32_t code_point) { return code_point < 0x20 || (code_point >= 0x7F && code_point <= 0x9F); }

void appendByteEscape(std::string& out, char c) {
  char escape[8];
  std::snprintf(escape, sizeof escape, "\\x%02X", static_cast<unsigned char>(c));
  out += escape;
}

void appendEscaped(std::string& out, std::string_view text, bool escape_quote) {
  while (!text.empty()) {
    std::uint32_t code_point = 0;
    const std::size_t length = utf8Length(text, code_point);
    if (length == 0 || isControl(code_point)) {
      // Every byte of a control's sequence, so that C2 9B shows as \xC2\x9B.
      const std::size_t bytes = length == 0 ? 1 : length;
      for (std::size_t i = 0; i < bytes; ++i) appendByteEscape(out, text[i]);
      text.remove_prefix(bytes);
      continue;
    }
    if (text[0] == '\\' || (escape_quote && text[0] == '\'')) out += '\\';
    out.append(text.substr(0, length));
    text.remove_prefix(length);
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
