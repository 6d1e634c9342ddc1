#include "tools/zuv_check/article_check.h"

#include <algorithm>
#include <cstdio>
#include <optional>

#include "article/article.h"
#include "pc/cp437.h"
#include "tools/input_file.h"
#include "tools/zuv_check/article_lines.h"

namespace tools::zuv_check {

namespace {

constexpr std::uint8_t kTab = 9;
constexpr std::uint8_t kCr = 13;

using article::kShownColumns;
// This viewer's line index keeps 32-bit offsets, so it shows a line that
// starts past 64 KB; the original's held 16-bit offsets and could not reach
// one, so an issue meant for both keeps its shown lines within them.
constexpr std::size_t kOffsetRoom = 65536;
constexpr int kMostLines = article::kLineIndexRoom;

// The section that shows the layout's last line, and so the fewest lines the
// file may have.
constexpr int sectionShowingLastLine() {
  int section = 1;
  for (int n = 2; n <= article::kSectionCount; ++n) {
    if (article::kSectionTable.section(n).endLine > article::kSectionTable.section(section).endLine) section = n;
  }
  return section;
}
constexpr int kLastShownSection = sectionShowingLastLine();
constexpr int kFewestLines = article::kSectionTable.section(kLastShownSection).endLine;

// Text for the report: control bytes and the backslash as escapes, bytes
// from 7Fh up as the code page 437 glyph the reader sees, in UTF-8.
std::string printable(std::string_view text) {
  std::string out;
  for (const char c : text) {
    const auto byte = static_cast<std::uint8_t>(c);
    if (byte == '\\') {
      out += "\\\\";
    } else if (byte < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\x%02X", byte);
      out += escape;
    } else if (byte < 0x7F) {
      out += c;
    } else {
      pc::appendUtf8(out, pc::cp437ToUnicode(byte));
    }
  }
  return out;
}

// A line as the reader sees it, cut to the window's 79 columns, without the
// blanks around it.
std::string shownText(std::string_view line_text) {
  std::string_view shown = article::shownColumnsOf(line_text);
  const std::size_t first = shown.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  shown = shown.substr(first, shown.find_last_not_of(' ') - first + 1);
  return printable(shown);
}

// In the page the editor saves the file again and drops it on the page.
constexpr std::string_view kDropAgain = ", save the file and drop it on the page again";

void checkLineEnds(const ArticleLines& map, std::string_view file_name, Reader reader, std::vector<Problem>& problems) {
  const std::span<const std::uint8_t> bytes = map.bytes;
  const bool has_cr = std::find(bytes.begin(), bytes.end(), kCr) != bytes.end();
  const bool has_lf = std::find(bytes.begin(), bytes.end(), kLf) != bytes.end();
  if (!has_cr && has_lf) {
    const std::string name(file_name);
    const std::string mend = reader == Reader::page
                                 ? "choose CR LF (Windows) line ends in the editor" + std::string(kDropAgain)
                                 : "convert it to CR LF, e.g. " + conversionAdvice(file_name) +
                                       " (which also makes UTF-8 text CP437) or `sed -i 's/$/\\r/' " + name + "`";
    problems.push_back({0, ProblemKind::lfLineEndsOnly,
                        "line ends are LF alone, with no CR: the viewer ends lines only at CR and sees the "
                        "whole file as one single line; " +
                            mend});
  } else {
    for (std::size_t p = 0; p < bytes.size(); ++p) {
      if (bytes[p] == kCr && (p + 1 == bytes.size() || bytes[p + 1] != kLf)) {
        problems.push_back({map.lineOf(p), ProblemKind::crWithoutLf,
                            p + 1 == bytes.size()
                                ? std::string("CR not followed by LF at the end of the file; end it with CR LF")
                                : "CR not followed by LF: the viewer takes the byte after a CR for its LF and "
                                  "never shows it (here " +
                                      pc::hexByte(bytes[p + 1]) + "); end the line with CR LF"});
      }
      if (bytes[p] == kLf && (p == 0 || bytes[p - 1] != kCr)) {
        problems.push_back({map.lineOf(p), ProblemKind::lfWithoutCr,
                            "LF without CR: the viewer ends lines only at CR and reads this line and the next "
                            "as one; end the line with CR LF"});
      }
    }
  }
  if (!bytes.empty() && bytes.back() != kCr && bytes.back() != kLf) {
    problems.push_back({map.lineCount(), ProblemKind::lastLineUnended, "last line not ended by CR LF"});
  }
}

void checkLineCount(const ArticleLines& map, std::vector<Problem>& problems) {
  const int count = map.lineCount();
  const std::string needed =
      "the issue needs " + std::to_string(kFewestLines) + " to " + std::to_string(kMostLines) + " lines";
  if (count < kFewestLines) {
    problems.push_back(
        {count, ProblemKind::tooFewLines,
         (count == 0 ? std::string("the file is empty") : "the file ends at line " + std::to_string(count)) + "; " +
             needed + " (section " + std::to_string(kLastShownSection) + " shows lines up to " +
             std::to_string(kFewestLines) + ")"});
  } else if (count > kMostLines) {
    problems.push_back({kMostLines + 1, ProblemKind::tooManyLines,
                        "the file has " + std::to_string(count) + " lines and the line index holds " +
                            std::to_string(kMostLines) + "; " + needed});
  }
}

// Which lines have text in column 1 (the notes' mark, and no shown line's),
// counted from the file's start so that a run of lines is asked at once.
class ColumnOneText {
 public:
  explicit ColumnOneText(const ArticleLines& map) : lineCount_(map.lineCount()) {
    counts_.reserve(static_cast<std::size_t>(lineCount_) + 1);
    counts_.push_back(0);
    for (int line = 1; line <= lineCount_; ++line) counts_.push_back(counts_.back() + (hasIt(map.text(line)) ? 1 : 0));
  }

  static bool hasIt(std::string_view line_text) { return !line_text.empty() && line_text.front() != ' '; }

  int lineCount() const { return lineCount_; }
  // Outside the file counts as notes: a section may start the file or end it.
  bool at(int line) const { return line < 1 || line > lineCount_ || countTo(line) != countTo(line - 1); }
  // Lines first..last are all in the file and none has text in column 1.
  bool noneIn(int first, int last) const {
    return first >= 1 && last <= lineCount_ && first <= last && countTo(last) == countTo(first - 1);
  }
  // The section's text would be lines first..last, notes just above and below.
  bool bounded(int first, int last) const { return noneIn(first, last) && at(first - 1) && at(last + 1); }

 private:
  int countTo(int line) const { return counts_[static_cast<std::size_t>(line)]; }
  int lineCount_;
  std::vector<int> counts_;
};

enum class Placement {
  unplaced,  // its text cannot be told from the notes: its lines are checked where the layout has them
  asLaid,    // at the layout's lines (proven: notes just around them)
  unproven,  // at the layout's lines as far as the file shows: no text in column 1 there
  moved,     // the same number of lines, between notes, elsewhere
  resized,   // its start and end found from the sections around it, its length changed
};

struct SectionPlace {
  int number;
  article::Section layout;
  Placement placement;
  int first, last;  // its text in the file

  bool placed() const { return placement != Placement::unplaced; }
  bool proven() const { return placement == Placement::asLaid || placement == Placement::moved; }
  int shift() const { return first - layout.startLine; }
};

// An edit moves the sections below it by the lines it added or removed. The
// search for a moved section goes no further than this: a run of lines
// between notes that far away is other text (sections of one length are
// no rarity), and an edit of hundreds of lines is a new layout, not a slip.
constexpr int kFarthestShift = 200;

// The run of `length` lines between notes whose shift from `layout_start` is
// nearest to `near_shift` (the section above's: sections move together),
// starting after line `after`.
std::optional<int> nearestBoundedRun(const ColumnOneText& notes, int layout_start, int length, int near_shift,
                                     int after) {
  const int lowest = std::max(after + 1, layout_start - kFarthestShift);
  const int highest = std::min(notes.lineCount() - length + 1, layout_start + kFarthestShift);
  for (int distance = 0;; ++distance) {
    const int down = layout_start + near_shift + distance;
    const int up = layout_start + near_shift - distance;
    if (down > highest && up < lowest) return std::nullopt;
    for (const int first : {down, up}) {
      if (first >= lowest && first <= highest && notes.bounded(first, first + length - 1)) return first;
    }
  }
}

std::vector<SectionPlace> placeSections(const ArticleLines& map) {
  const ColumnOneText notes(map);
  std::vector<SectionPlace> places;
  int shift_above = 0, last_above = 0;
  for (int number = 1; number <= article::kSectionCount; ++number) {
    const article::Section s = article::kSectionTable.section(number);
    SectionPlace place{number, s, Placement::unplaced, s.startLine, s.endLine};
    if (notes.bounded(s.startLine, s.endLine)) {
      place.placement = Placement::asLaid;
    } else if (notes.noneIn(s.startLine, s.endLine)) {
      place.placement = Placement::unproven;
    } else if (const std::optional<int> first =
                   nearestBoundedRun(notes, s.startLine, s.endLine - s.startLine + 1, shift_above, last_above)) {
      place.placement = Placement::moved;
      place.first = *first;
      place.last = *first + s.endLine - s.startLine;
    }
    if (place.placed()) {
      shift_above = place.shift();
      last_above = place.last;
    }
    places.push_back(place);
  }
  // A section whose own text grew or shrank fits no run of its length (or
  // still fills its layout's lines, if it grew): it starts where the section
  // above puts it, after notes, and ends where the section below puts it,
  // before notes. The last section has none below: what it lost shows as
  // notes lines in it, what it gained is past the layout's end.
  shift_above = 0;
  for (std::size_t i = 0; i < places.size(); ++i) {
    SectionPlace& place = places[i];
    if (!place.proven() && i + 1 < places.size() && places[i + 1].proven()) {
      const SectionPlace& below = places[i + 1];
      const article::Section& s = place.layout;
      const int first = s.startLine + shift_above;
      const int last = s.endLine + below.shift();
      if (last < below.first && notes.bounded(first, last)) {
        place.placement = last - first == s.endLine - s.startLine ? Placement::moved : Placement::resized;
        place.first = first;
        place.last = last;
      }
    }
    if (place.placed()) shift_above = place.shift();
  }
  return places;
}

std::string linesText(int count) { return std::to_string(count) + (count == 1 ? " line" : " lines"); }
std::string rangeText(int first, int last) { return std::to_string(first) + ".." + std::to_string(last); }

// Lines added or removed between two sections' starts: where the shift of
// the text changes. The section above is intact when it was found between
// notes, so the lines went into the notes after it; a resized one took them.
struct Edit {
  int added;         // lines more than the layout has (negative: fewer)
  int first, last;   // where they were added or removed
  int sectionAbove;  // the section those lines start with (0: the notes before section 1)
  bool inSection;    // the section above itself grew or shrank: first..last is its text
  int sectionBelow;  // the first section the edit moved

  std::string mend() const {
    const std::string count = linesText(added > 0 ? added : -added);
    const std::string lines = "lines " + rangeText(first, last);
    const std::string section = "section " + std::to_string(sectionAbove);
    if (inSection)
      return (added > 0 ? "remove " + count + " from " : "add " + count + " to ") + section + " (" + lines + ")";
    const std::string where = sectionAbove == 0 ? "the notes above section 1" : section + " or the notes after it";
    return (added > 0 ? "remove " + count + " from " : "add " + count + " in ") + lines + " (" + where + ")";
  }
};

std::vector<Edit> editsOf(const std::vector<SectionPlace>& places) {
  std::vector<Edit> edits;
  const SectionPlace* above = nullptr;
  for (const SectionPlace& place : places) {
    if (!place.placed()) continue;
    const int shift_above = above == nullptr ? 0 : above->shift();
    if (place.shift() != shift_above) {
      const bool in_section = above != nullptr && above->placement == Placement::resized;
      edits.push_back({place.shift() - shift_above, above == nullptr ? 1 : above->first,
                       in_section ? above->last : place.first - 1, above == nullptr ? 0 : above->number, in_section,
                       place.number});
    }
    above = &place;
  }
  return edits;
}

void reportPlacement(const SectionPlace& place, const std::vector<Edit>& edits, std::vector<Problem>& problems) {
  if (place.placement != Placement::moved && place.placement != Placement::resized) return;
  const article::Section& s = place.layout;
  const int shift = place.shift();
  std::string message = "section " + std::to_string(place.number) + " starts at line " + std::to_string(place.first);
  if (shift == 0) {
    message += ", as the layout has it";
  } else {
    message += ", the layout at line " + std::to_string(s.startLine) + ": moved " + (shift > 0 ? "down " : "up ") +
               linesText(shift > 0 ? shift : -shift);
  }
  if (place.placement == Placement::resized) {
    const int length = place.last - place.first + 1;
    const int layout_length = s.endLine - s.startLine + 1;
    message += "; its text, lines " + rangeText(place.first, place.last) + ", is " + linesText(length) +
               " and the layout shows " + std::to_string(layout_length) +
               (length > layout_length
                    ? " (the reader never sees the last " + linesText(length - layout_length) + ")"
                    : " (the reader sees " + linesText(layout_length - length) + " after it that are not its text)");
  }
  // What mends it: every edit above it, and its own length's.
  const int last_edit_section = place.placement == Placement::resized ? place.number + 1 : place.number;
  std::string mend;
  for (const Edit& edit : edits) {
    if (edit.sectionBelow > last_edit_section) break;
    mend += (mend.empty() ? "" : ", and ") + edit.mend();
  }
  problems.push_back({place.first,
                      place.placement == Placement::moved ? ProblemKind::sectionMoved : ProblemKind::sectionResized,
                      message + "; mend: " + mend, place.number});
}

// Text saved as UTF-8, as modern editors save it, reaches the reader byte by
// byte: each multi-byte character shows as two to four CP437 glyphs (é as
// "├⌐"). A file with a byte from 80h up that starts no valid sequence is in
// a code page, not UTF-8. One finding for the file, at its first such line.
void checkUtf8(const ArticleLines& map, std::string_view file_name, Reader reader, std::vector<Problem>& problems) {
  constexpr std::size_t kLinesNamed = 3;
  const std::string_view text(reinterpret_cast<const char*>(map.bytes.data()), map.bytes.size());
  int count = 0;
  std::vector<int> lines;
  std::string example;
  for (std::size_t p = 0; p < text.size();) {
    if (static_cast<std::uint8_t>(text[p]) < 0x80) {
      ++p;
      continue;
    }
    const std::optional<pc::DecodedUtf8> decoded = pc::decodeUtf8(text.substr(p));
    if (!decoded) return;
    const std::string_view sequence = text.substr(p, decoded->length);
    if (count++ == 0) example = "\"" + std::string(sequence) + "\" shows as \"" + printable(sequence) + "\"";
    const int line = map.lineOf(p);
    if (lines.empty() || lines.back() != line) lines.push_back(line);
    p += decoded->length;
  }
  if (count == 0) return;
  std::string named;
  for (std::size_t i = 0; i < std::min(lines.size(), kLinesNamed); ++i)
    named += (i == 0 ? "" : ", ") + std::to_string(lines[i]);
  if (lines.size() > kLinesNamed) named += ", ...";
  problems.push_back(
      {lines.front(), ProblemKind::utf8Text,
       "the file is UTF-8 text: " + std::to_string(count) +
           (count == 1 ? " character is a multi-byte sequence" : " characters are multi-byte sequences") + " (line" +
           (lines.size() == 1 ? " " : "s ") + named +
           "), and the viewer shows each byte as its CP437 glyph: " + example + "; " +
           (reader == Reader::page
                ? "the page makes CP437 of what it can; replace the characters it names" + std::string(kDropAgain)
                : "convert it, keeping the draft, e.g. " + conversionAdvice(file_name) +
                      ", which writes each as its CP437 byte or ASCII form and every line end as CR LF, or names "
                      "the characters it cannot")});
}

// What the console does with the bytes the viewer writes of a shown line.
void checkShownBytes(int line, int section, std::string_view written, Reader reader, std::vector<Problem>& problems) {
  const std::string where = " (section " + std::to_string(section) + ")";
  for (std::size_t i = 0; i < written.size(); ++i) {
    const auto byte = static_cast<std::uint8_t>(written[i]);
    const std::string at = " at column " + std::to_string(i + 1) + where + ": ";
    switch (byte) {
      case kBel:
        problems.push_back(
            {line, ProblemKind::consoleControlByte, "BEL (07h)" + at + "the console beeps and shows nothing"});
        break;
      case kBs:
        problems.push_back({line, ProblemKind::consoleControlByte,
                            "BS (08h)" + at + "the console moves the cursor back a column instead of showing it"});
        break;
      case kLf:
        problems.push_back({line, ProblemKind::consoleControlByte,
                            "LF (0Ah)" + at +
                                "the console moves the cursor down a row, over the next line of "
                                "the window (on the bottom row it scrolls the screen)"});
        break;
      case kTab:
        problems.push_back({line, ProblemKind::tab,
                            "tab" + at + "the console shows it as a circle glyph (09h), not as spaces; " +
                                (reader == Reader::page ? "put spaces in its place" + std::string(kDropAgain)
                                                        : std::string("expand tabs to spaces, e.g. `expand -t 8`"))});
        break;
      default: break;
    }
  }
}

// The shown lines that start past 64 KB: line offsets only grow, so they are
// the last shown lines of the file, reported as one finding.
struct LinesPast64K {
  int first_line = 0, last_line = 0;
  int first_section = 0, last_section = 0;
  int count = 0;

  void add(int line, int section) {
    if (count++ == 0) {
      first_line = line;
      first_section = section;
    }
    last_line = line;
    last_section = section;
  }
};

void reportLinesPast64K(const ArticleLines& map, const LinesPast64K& past, std::vector<Problem>& problems) {
  if (past.count == 0) return;
  const std::string first_start = tools::withThousands(map.start(past.first_line));
  std::string message;
  if (past.count == 1) {
    message = "shown line starts at byte " + first_start + ", past 65,535 (section " +
              std::to_string(past.first_section) +
              "): this viewer shows it, but a viewer with 16-bit line offsets, as the original, cannot reach it";
  } else {
    const std::string sections =
        past.first_section == past.last_section
            ? "section " + std::to_string(past.first_section)
            : "sections " + std::to_string(past.first_section) + ".." + std::to_string(past.last_section);
    message = std::to_string(past.count) + " shown lines, " + std::to_string(past.first_line) + ".." +
              std::to_string(past.last_line) + ", start past byte 65,535 (from byte " + first_start + ", " + sections +
              "): this viewer shows them, but a viewer with 16-bit line offsets, as the original, cannot reach them";
  }
  problems.push_back({past.first_line, ProblemKind::shownLinePast64K,
                      message + "; shorten the text before line " + std::to_string(past.first_line)});
}

void checkShownLine(const ArticleLines& map, int line, int section, Reader reader, LinesPast64K& past_64k,
                    std::vector<Problem>& problems) {
  const std::string where = " (section " + std::to_string(section) + ")";
  if (map.start(line) >= kOffsetRoom) past_64k.add(line, section);
  const std::string_view text = map.text(line);
  if (text.size() > kShownColumns) {
    problems.push_back({line, ProblemKind::shownLineTooLong,
                        "shown line of " + std::to_string(text.size()) + " characters" + where + "; cut: \"" +
                            printable(text.substr(kShownColumns)) + "\""});
  }
  if (ColumnOneText::hasIt(text)) {
    problems.push_back(
        {line, ProblemKind::textUnderMarker,
         "shown line has text in column 1" + where + ": the scroll markers cover it; start the line with a space"});
  }
  checkShownBytes(line, section, article::shownColumnsOf(text), reader, problems);
}

SectionView viewOf(const ArticleLines& map, int number) {
  const article::Section s = article::kSectionTable.section(number);
  SectionView view{number, s, s.startLine <= map.lineCount(), s.endLine <= map.lineCount(), {}, {}};
  if (view.firstPresent) view.firstText = shownText(map.text(s.startLine));
  if (view.lastPresent) view.lastText = shownText(map.text(s.endLine));
  return view;
}

}  // namespace

std::string conversionAdvice(std::string_view file_name) {
  const std::size_t slash = file_name.rfind('/');
  const std::string folder(file_name.substr(0, slash == std::string_view::npos ? 0 : slash + 1));
  const std::string article = folder + std::string(article::kArticleFileName);
  const std::string name(file_name);
  if (name != article) return "`zuv-check --to-cp437 " + name + " " + article + "`";
  // The draft is the article itself: it keeps its UTF-8 text under a name of its own.
  const std::string_view base(article::kArticleFileName);
  const std::size_t dot = base.rfind('.');
  const std::string draft = folder + std::string(base.substr(0, dot)) + ".utf8" + std::string(base.substr(dot));
  return "`mv " + name + " " + draft + " && zuv-check --to-cp437 " + draft + " " + article + "`";
}

ArticleReport checkArticle(std::span<const std::uint8_t> bytes, std::string_view file_name, Reader reader) {
  const ArticleLines map = mapLines(bytes);
  ArticleReport report{map.lineCount(), {}, {}};
  checkLineEnds(map, file_name, reader, report.problems);
  checkLineCount(map, report.problems);
  checkUtf8(map, file_name, reader, report.problems);
  const std::vector<SectionPlace> places = placeSections(map);
  const std::vector<Edit> edits = editsOf(places);
  LinesPast64K past_64k;
  for (const SectionPlace& place : places) {
    reportPlacement(place, edits, report.problems);
    // A section's own lines are checked where they are; the lines the viewer
    // shows in their place are the placement's finding.
    for (int line = place.first; line <= std::min<int>(place.last, map.lineCount()); ++line) {
      checkShownLine(map, line, place.number, reader, past_64k, report.problems);
    }
    report.sections.push_back(viewOf(map, place.number));
  }
  reportLinesPast64K(map, past_64k, report.problems);
  std::stable_sort(report.problems.begin(), report.problems.end(),
                   [](const Problem& a, const Problem& b) { return a.line < b.line; });
  return report;
}

namespace {

bool isSectionFinding(const Problem& problem) {
  return problem.kind == ProblemKind::sectionMoved || problem.kind == ProblemKind::sectionResized;
}

std::vector<const Problem*> sectionFindings(const ArticleReport& report) {
  std::vector<const Problem*> findings;
  for (const Problem& problem : report.problems) {
    if (isSectionFinding(problem)) findings.push_back(&problem);
  }
  return findings;
}

}  // namespace

std::string sectionShiftNote(const ArticleReport& before, const ArticleReport& after, int reading,
                             std::string_view file_name) {
  const std::vector<const Problem*> was = sectionFindings(before);
  const std::vector<const Problem*> now = sectionFindings(after);
  if (std::equal(was.begin(), was.end(), now.begin(), now.end(),
                 [](const Problem* a, const Problem* b) { return a->message == b->message; }))
    return {};
  const std::string name(file_name);
  if (now.empty()) return name + ": every section starts where the layout starts it";
  const auto read = std::find_if(now.begin(), now.end(), [reading](const Problem* p) { return p->section == reading; });
  const Problem& finding = **(read == now.end() ? now.begin() : read);
  return name + ":" + std::to_string(finding.line) + ": " + finding.message;
}

std::string formatReport(const ArticleReport& report, std::string_view file_name) {
  const std::string name(file_name);
  std::string out;
  for (const Problem& problem : report.problems) {
    out +=
        name + (problem.line > 0 ? ":" + std::to_string(problem.line) : std::string()) + ": " + problem.message + "\n";
  }
  out += "Section map (lines as the reader sees them):\n";
  for (const SectionView& view : report.sections) {
    const article::Section& s = view.section;
    char heading[112];
    std::snprintf(heading, sizeof heading, "  section %d: lines %d..%d, header on rows 1..%d, text on rows %d..25\n",
                  view.number, s.startLine, s.endLine, static_cast<int>(s.headerRows), s.headerRows + 1);
    out += heading;
    auto shownLine = [&out, &report](const char* which, int line, bool present, const std::string& text) {
      char label[32];
      std::snprintf(label, sizeof label, "    %s %4d: ", which, line);
      out += label;
      out += present ? "\"" + text + "\"" : "missing (the file ends at line " + std::to_string(report.lineCount) + ")";
      out += "\n";
    };
    shownLine("first", s.startLine, view.firstPresent, view.firstText);
    shownLine("last ", s.endLine, view.lastPresent, view.lastText);
  }
  const std::size_t count = report.problems.size();
  out += name + ": " +
         (report.fitToPublish()
              ? "fit to publish (" + std::to_string(report.lineCount) + " lines)"
              : "NOT fit to publish: " + std::to_string(count) + (count == 1 ? " problem" : " problems")) +
         "\n";
  return out;
}

}  // namespace tools::zuv_check
