// The issue as a reader reads it, as text beside the screen: each section's
// lines as the window shows them, told apart as prose, tables and art, each
// section's name, and the whole issue as plain text, Markdown or HTML.
//
// The sections are the layout's (article/layout.h), in the order the reader
// meets them, 1 to 8, each the lines from its startLine to its endLine, where
// the viewer shows them: the notes between sections are never shown, and
// neither are the typed words' extras, which are not in the article.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/zuv_check/article_lines.h"

namespace tools::zuv_check {

// A shown line as the reader sees it, in UTF-8: the window's 79 columns
// (article.h, shownColumnsOf), each byte as its code page 437 glyph,
// trailing blanks dropped. Column 1, under the scroll markers, stays as the
// file has it (blank in an article fit to publish). The bytes the console
// acts on instead of showing them (BEL, BS and LF) are left out.
std::string readerLine(std::string_view line_text);

// What a shown line is, told by its text alone (its 79 shown columns):
enum class LineKind : std::uint8_t {
  blank,  // only blanks
  art,    // no letter or digit: a rule, a frame, a picture
  table,  // words laid out in columns: three or more blanks in a row between
          // its first and last character, or box-drawing and shade glyphs
          // (B0h..DFh) beside the words
  prose,  // words, single-spaced: a paragraph's line, which may reflow
};
LineKind lineKind(std::string_view line_text);

// The section's name: the first of its lines that has words (prose or a
// table), without the blanks around it and with each run of blanks inside it
// as one space ("EDITORIAL ZUV issue #5, 29 Aug 1995"); empty when no line
// of the section has words.
std::string sectionName(const ArticleLines& lines, int section);

// The words of the first of lines `first`..`last` that has words, as the
// section's name is made from its first; empty when none has (a bookmark's
// name).
std::string firstWords(const ArticleLines& lines, int first, int last);

// The lines of the issue's sections whose shown columns hold `word` (CP437
// bytes; ASCII letters of either case), in order; none for an empty word (a
// find on the page). A line between sections is never shown, so never found.
std::vector<int> linesHolding(const ArticleLines& lines, std::string_view word);

// "Section 3 of 8: NAME", or "Section 3 of 8" for a section without a name.
std::string sectionHeading(int section, std::string_view name);

// `text` for HTML: &, <, >, " and ' as character references, so that it
// stands as itself in an element's text or a quoted attribute's value (the
// export's page, and the title and description of the issue's page).
std::string htmlEscaped(std::string_view text);

enum class ExportForm : std::uint8_t { text, markdown, html };

// The form named "text", "markdown" or "html".
std::optional<ExportForm> exportFormNamed(std::string_view name);

// The whole issue, each section under its heading, in each form:
//   text      the heading on a line, then the section's lines as readerLine
//             gives them, one a line; a blank line before each heading but
//             the first; lines ended by LF
//   markdown  a level-2 heading a section; prose lines as paragraphs, their
//             Markdown characters escaped; art and tables as fenced code
//             blocks, their lines as they are (a blank line between two of
//             their lines stays in the block)
//   html      a page of its own: a <section> with an <h2> a section, prose
//             as <p>, art and tables as <pre>, art hidden from screen
//             readers (aria-hidden: a block of art alone, or each line of
//             art in a block with words), every character of the article's
//             text escaped; `title` is the page's <title>
// One function a form, so that a program that makes one form (the page's,
// text) holds only its code.
std::string issueAsText(const ArticleLines& lines);
std::string issueAsMarkdown(const ArticleLines& lines);
std::string issueAsHtml(const ArticleLines& lines, std::string_view title);

// The issue in `form` (`title` for HTML).
inline std::string exportIssue(const ArticleLines& lines, ExportForm form, std::string_view title) {
  switch (form) {
    case ExportForm::markdown: return issueAsMarkdown(lines);
    case ExportForm::html: return issueAsHtml(lines, title);
    case ExportForm::text: break;
  }
  return issueAsText(lines);
}

}  // namespace tools::zuv_check
