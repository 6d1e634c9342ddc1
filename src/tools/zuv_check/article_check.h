// The editor's check of an article file against the layout: what the
// viewer will make of each byte before a reader sees it.
//
// Lines are numbered as the viewer numbers them. Its line index ends a line
// at every CR and starts the next one two bytes later, taking the byte after
// the CR for the LF without looking at it; an LF on its own ends nothing. A
// line as the reader sees it is read from its start up to its CR and cut to
// 79 characters, and the scroll markers sit over its column 1.
//
// The file carries no marks, but an issue keeps notes (text from column 1,
// which no shown line may have) right above and below each section. Where
// they show that lines were added or removed, so that a section's text no
// longer starts where the layout starts it, the check reports the section,
// where its text is, the shift and the edit that mends it, in place of the
// notes lines the viewer then shows; a section's own lines are checked where
// they are in the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "article/layout.h"

namespace tools::zuv_check {

enum class ProblemKind {
  lfLineEndsOnly,  // no CR at all: the whole file is one line
  lfWithoutCr,
  crWithoutLf,
  lastLineUnended,
  tooFewLines,
  tooManyLines,
  shownLineTooLong,
  shownLinePast64K,
  textUnderMarker,
  consoleControlByte,  // BEL, BS or LF inside a shown line
  tab,
  utf8Text,        // the file is UTF-8: one finding for the whole file
  sectionMoved,    // lines added or removed above a section moved its text
  sectionResized,  // a section's own text grew or shrank
};

struct Problem {
  int line;  // 0: the file as a whole
  ProblemKind kind;
  std::string message;
  int section = 0;  // sectionMoved, sectionResized: the section's number
};

// One section as the reader meets it: its first and last line as shown.
struct SectionView {
  int number;
  article::Section section;
  bool firstPresent;  // false: the file ends before the line
  bool lastPresent;
  std::string firstText;  // trimmed, control bytes escaped
  std::string lastText;
};

struct ArticleReport {
  int lineCount;
  std::vector<Problem> problems;  // by line, the whole file's first
  std::vector<SectionView> sections;
  bool fitToPublish() const { return problems.empty(); }
};

// Who reads the report, and so what its advice is: commands for an editor at
// a shell, or what to do in the page, where the article was dropped.
enum class Reader { shell, page };

// file_name only goes into the advice the report gives (how to convert it).
ArticleReport checkArticle(std::span<const std::uint8_t> bytes, std::string_view file_name,
                           Reader reader = Reader::shell);

// The commands that make the UTF-8 draft `file_name` into the article the
// viewer reads in the draft's folder, keeping the draft: in backquotes,
// `zuv-check --to-cp437 draft.txt zuv-05.txt`, or, for a draft that is that
// article, moved aside first. Never a command that writes over its input.
std::string conversionAdvice(std::string_view file_name);

// What a save that turned the article of report `before` into that of
// `after` did to where its sections start, for a reader of section
// `reading`: "FILE:LINE: MESSAGE", `after`'s finding of that section if it
// moved or was resized, else of the first section that was; when no
// section is out of place any more, that every section starts where the
// layout starts it. Empty when the sections' findings are as they were.
std::string sectionShiftNote(const ArticleReport& before, const ArticleReport& after, int reading,
                             std::string_view file_name);

// Plain text: one problem a line as FILE:LINE: MESSAGE, the section map, then
// a one-line verdict.
std::string formatReport(const ArticleReport& report, std::string_view file_name);

}  // namespace tools::zuv_check
