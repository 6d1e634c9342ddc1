// An article written in UTF-8, as modern editors save text, made into the
// code page 437 bytes the viewer shows, as DOS did.
//
// Every character the PC's character set has becomes its byte (é: 82h). The
// typographic characters it lacks become their ASCII forms, as a typist of
// the time wrote them (table below). Any other character is refused, and so
// are the few CP437 has only as the byte of a control the viewer's console
// acts on or that reads as a tab, and bytes that are not UTF-8 at all. A
// refused text is not converted: the caller writes nothing.
//
// The viewer ends a line only at CR and takes the byte after it for its LF,
// so the converted text ends every line with CR LF, whatever the draft's: an
// LF alone becomes CR LF, and a last line left open is ended. A CR with no
// LF after it is refused, as the check refuses it: the byte the viewer would
// swallow after it is the draft's own text.
//
// Plain bytes in, bytes out: no file, no output, so that both `zuv-check`
// and the page can call it.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tools::zuv_check {

// The characters CP437 lacks and the ASCII each becomes. U+00A0 NO-BREAK
// SPACE becomes a plain space, not CP437's own FFh: both show as an empty
// cell, and a space keeps the article plain ASCII, blank in column 1 to the
// check and to any editor.
struct AsciiForm {
  char32_t character;
  std::string_view ascii;
};
inline constexpr AsciiForm kAsciiForms[] = {
    {U'\u2018', "'"},   {U'\u2019', "'"},  {U'\u201A', "'"},  {U'\u201B', "'"},  {U'\u2032', "'"},  // ‘ ’ ‚ ‛ ′
    {U'\u201C', "\""},  {U'\u201D', "\""}, {U'\u201E', "\""}, {U'\u201F', "\""}, {U'\u2033', "\""},  // “ ” „ ‟ ″
    {U'\u2010', "-"},   {U'\u2011', "-"},  {U'\u2012', "-"},  {U'\u2013', "-"},                      // ‐ ‑ ‒ –
    {U'\u2014', "-"},   {U'\u2015', "-"},  {U'\u2212', "-"},                                         // — ― −
    {U'\u2026', "..."},                                                                              // …
    {U'\u00A0', " "},   {U'\u202F', " "},  // no-break space, narrow
};

enum class RefusalKind {
  noCp437Form,  // neither CP437 nor the table above has the character
  controlByte,  // CP437 has it only as 07h, 08h, 09h, 0Ah or 0Dh
  notUtf8,      // a byte that starts no valid UTF-8 sequence
  loneCr,       // a CR with no LF after it
};

struct Cp437Refusal {
  int line;    // as an editor counts lines: each LF, CR LF or lone CR ends one
  int column;  // in characters, from 1
  RefusalKind kind;
  char32_t character;  // notUtf8: the byte; loneCr: the CR
};

struct Cp437Conversion {
  std::vector<std::uint8_t> bytes;     // empty when refused
  int changed = 0;                     // characters written otherwise than as they came
  int lfMadeCrLf = 0;                  // LF line ends written as CR LF
  bool lastLineEnded = false;          // a CR LF added after a last line left open
  std::vector<Cp437Refusal> refusals;  // in the order of the text
  bool converted() const { return refusals.empty(); }
};

// A leading byte-order mark (EF BB BF) is dropped and counted as changed.
Cp437Conversion convertUtf8ToCp437(std::span<const std::uint8_t> utf8);

// "U+2603 '☃' has no CP437 form and no ASCII one", without the place.
std::string describeRefusal(const Cp437Refusal& refusal);

}  // namespace tools::zuv_check
