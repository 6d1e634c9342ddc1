#include "tools/zuv_check/cp437_conversion.h"

#include <algorithm>
#include <cstdio>

#include "pc/cp437.h"

namespace tools::zuv_check {

namespace {

constexpr std::uint8_t kLf = 10;
constexpr std::uint8_t kCr = 13;
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// CP437's glyphs for these bytes never reach the screen as glyphs: the
// viewer's console beeps at 07h, moves the cursor at 08h, 0Ah and 0Dh (and
// 0Dh ends the line in the line index), and every editor and the check take
// 09h for a tab.
constexpr bool isControlByte(std::uint8_t byte) { return (byte >= 7 && byte <= 10) || byte == kCr; }

std::string_view asciiFormOf(char32_t character) {
  const auto* form = std::find_if(std::begin(kAsciiForms), std::end(kAsciiForms),
                                  [character](const AsciiForm& f) { return f.character == character; });
  return form == std::end(kAsciiForms) ? std::string_view() : form->ascii;
}

}  // namespace

Cp437Conversion convertUtf8ToCp437(std::span<const std::uint8_t> utf8) {
  const std::string_view text(reinterpret_cast<const char*>(utf8.data()), utf8.size());
  Cp437Conversion result;
  result.bytes.reserve(text.size());
  std::size_t p = 0;
  if (text.starts_with(kByteOrderMark)) {
    p = kByteOrderMark.size();
    ++result.changed;
  }
  int line = 1;
  int column = 1;
  while (p < text.size()) {
    const auto byte = static_cast<std::uint8_t>(text[p]);
    const std::optional<pc::DecodedUtf8> decoded = pc::decodeUtf8(text.substr(p));
    if (!decoded) {
      result.refusals.push_back({line, column, RefusalKind::notUtf8, byte});
      ++p;
      ++column;
      continue;
    }
    p += decoded->length;
    const char32_t character = decoded->character;
    if (character < 0x80) {
      const bool lone_cr = byte == kCr && (p == text.size() || text[p] != kLf);
      if (lone_cr) result.refusals.push_back({line, column, RefusalKind::loneCr, byte});
      if (byte == kLf && (result.bytes.empty() || result.bytes.back() != kCr)) {
        result.bytes.push_back(kCr);
        ++result.lfMadeCrLf;
      }
      result.bytes.push_back(byte);
      const bool ends_line = byte == kLf || lone_cr;
      column = ends_line ? 1 : column + 1;
      line += ends_line ? 1 : 0;
      continue;
    }
    // The table first: it sends U+00A0 to a space, not to CP437's FFh.
    if (const std::string_view ascii = asciiFormOf(character); !ascii.empty()) {
      result.bytes.insert(result.bytes.end(), ascii.begin(), ascii.end());
      ++result.changed;
    } else if (const std::optional<std::uint8_t> glyph = pc::unicodeToCp437(character)) {
      if (isControlByte(*glyph)) {
        result.refusals.push_back({line, column, RefusalKind::controlByte, character});
      } else {
        result.bytes.push_back(*glyph);
        ++result.changed;
      }
    } else {
      result.refusals.push_back({line, column, RefusalKind::noCp437Form, character});
    }
    ++column;
  }
  if (!result.bytes.empty() && result.bytes.back() != kLf) {
    result.bytes.push_back(kCr);
    result.bytes.push_back(kLf);
    result.lastLineEnded = true;
  }
  if (!result.converted()) result.bytes.clear();
  return result;
}

std::string describeRefusal(const Cp437Refusal& refusal) {
  char code[16];
  if (refusal.kind == RefusalKind::loneCr) {
    return "CR not followed by LF: the viewer takes the byte after a CR for its LF and never shows it; end the "
           "line with CR LF (or LF)";
  }
  if (refusal.kind == RefusalKind::notUtf8) {
    return "byte " + pc::hexByte(static_cast<std::uint8_t>(refusal.character)) +
           " is not UTF-8 (a file already in CP437 or another code page?)";
  }
  std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(refusal.character));
  std::string named = code;
  // A C1 control has no glyph to quote; written out it would act on the terminal.
  if (refusal.character >= 0xA0) {
    named += " '";
    pc::appendUtf8(named, refusal.character);
    named += "'";
  }
  if (refusal.kind == RefusalKind::controlByte) {
    const std::uint8_t byte = pc::unicodeToCp437(refusal.character).value_or(0);
    return named + " is CP437 only as byte " + pc::hexByte(byte) + ", which " +
           (byte == 9 ? "editors and the check take for a tab" : "the viewer's console acts on instead of showing");
  }
  return named + " has no CP437 form and no ASCII one";
}

}  // namespace tools::zuv_check
