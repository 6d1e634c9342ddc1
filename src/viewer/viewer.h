// The text viewer: the current section's text window under its header
// picture, scrolled line by line, and the switching between the eight
// sections, each of which keeps its own top line.
//
// Rows and columns count from 1. With header rows h (article/layout.h) the
// window is rows h+1..25; row h+i shows line topLine + i - 1. Column 1 of row
// h+1 holds the up marker (character 24) while lines lie above the window,
// column 1 of row 25 the down marker (character 25) while lines lie below.
// All text is written through the console in its current text attribute,
// whose foreground is colour 14 (TextColour, register 62), and no write from
// column 1 is longer than 79 characters: a character in column 80 would move
// the cursor on, and on row 25 scroll the whole screen.
#pragma once

#include <array>
#include <cstdint>

#include "article/article.h"
#include "article/layout.h"
#include "console/console.h"
#include "pc/machine.h"
#include "screen/picture.h"

namespace viewer {

struct ViewerState {
  std::int8_t currentSection = 1;
  // topLine[s] for section s = 1..8 (entry 0 unused): the line on the first
  // window row, kept while the reader is in another section.
  std::array<std::int16_t, article::kSectionCount + 1> topLine = article::kSectionTable.startLines;
};

// Whoever follows the reading beside the program (the page's narration):
// told what the viewer has just shown, once the screen shows it. Telling
// costs the program nothing: no emulated time, no change to what it does.
class Watcher {
 public:
  virtual ~Watcher() = default;
  // A section (1..8) is shown, its page drawn and faded in, with article
  // line `top_line` on the window's first row.
  virtual void sectionShown(int section, int top_line) = 0;
  // Article line `line` has scrolled into the window, at its top or bottom.
  virtual void lineScrolledIn(int line) = 0;
};

// What the viewer works with: the machine (screen and colour registers), the
// console, the article file and the viewer's own state; and who watches, if
// anyone.
struct Viewer {
  pc::Machine* machine = nullptr;
  console::Console* console = nullptr;
  article::Article* article = nullptr;
  ViewerState state;
  Watcher* watcher = nullptr;
};

// The text window (expects blank window rows, as a fresh section picture
// leaves them): lines cut to 79 characters, nothing written after them.
void drawPage(Viewer& viewer);
// Called just after topLine went down by one: the window rows move down a
// row and the new top line is written over row h+1.
void scrollUpOne(Viewer& viewer);
// Called just after topLine went up by one: the window rows move up a row and
// the new bottom line is written over row 25.
void scrollDownOne(Viewer& viewer);
void drawMarkers(Viewer& viewer);
// Blanks both marker cells, whether a marker shows there or not.
void eraseMarkers(Viewer& viewer);

// The scroll keys (extended second codes 72, 80, 73, 81, 71, 79). Home and
// End test the keyboard after every step and stop at a waiting key, reading
// and dropping every key that waits, Esc included.
void onUp(Viewer& viewer);
void onDown(Viewer& viewer);
void onPageUp(Viewer& viewer);
void onPageDown(Viewer& viewer);
void onHome(Viewer& viewer);
void onEnd(Viewer& viewer);

enum class SlideDirection : std::uint8_t { fromLeft, fromRight };

// Left and Right: the previous or next section; nothing at all in section 1,
// respectively 8.
void previousSection(Viewer& viewer);
void nextSection(Viewer& viewer);
// The text fades out, the current section's picture slides in, its page is
// drawn at its own topLine and the text fades in.
void showSection(Viewer& viewer, SlideDirection direction);
// Start-up: TextColour black, section 1's picture slides in from the right,
// its page is drawn and the text fades in.
void showFirstSection(Viewer& viewer);

// A picture pushes the screen out sideways, two columns a step, 40 steps:
// step k moves every row two cells away from the side the picture enters
// from and copies the next two picture columns into the freed edge (from the
// right: picture columns 2k+1, 2k+2 into 79, 80; from the left: picture
// columns 79-2k, 80-2k into 1, 2). Not paced: as fast as the copies go.
void slideStepFromRight(pc::Machine& machine, const screen::Picture& picture, int step);
void slideStepFromLeft(pc::Machine& machine, const screen::Picture& picture, int step);
void slideInFromRight(pc::Machine& machine, const screen::Picture& picture);
void slideInFromLeft(pc::Machine& machine, const screen::Picture& picture);

}  // namespace viewer
