// The text console, keyboard, delays and video BIOS services the viewer is
// written against: a cursor-based console writing straight into text memory
// with the current text attribute, a keyboard read that gives extended keys
// as 0 followed by their scan code, Ctrl-Break handling, millisecond delays,
// the text mode and the cursor shape.
//
// Positions are 1-based: column 1..80, row 1..25.
#pragma once

#include <cstdint>
#include <string_view>

#include "pc/machine.h"

namespace console {

struct Console {
  pc::Machine* machine = nullptr;
  std::uint8_t textAttribute = 0x07;  // bits 0-3 foreground, 4-6 background; never bit 7
  bool scanCodePending = false;       // an extended key's second code is waiting
  std::uint8_t pendingScanCode = 0;
};

// Console start-up: the window is the whole screen, the text attribute that of
// the cell under the cursor without its blink bit.
void startConsole(Console& console, pc::Machine& machine);

void setCursor(Console& console, int column, int row);
// text attribute := (text attribute AND 70h) OR colour; the background stays.
void setTextColour(Console& console, std::uint8_t colour);

// Each character goes into the cell at the cursor with the text attribute and
// the cursor moves right, to the next row after column 80, and the screen
// scrolls up one row before the cursor would pass row 25. CR returns to
// column 1, LF moves down a row (scrolling at row 25), BS moves left unless in
// column 1, BEL beeps; every other code shows its code page 437 glyph.
void writeText(Console& console, std::string_view text);
void writeChar(Console& console, std::uint8_t character);

bool keyWaiting(Console& console);
// keyWaiting for an idle loop whose only other work waits for a timer tick:
// it answers as the polls up to the next tick or frame would, and charges
// their time (pc::Machine::keyAvailableAfterIdlePolls).
bool keyWaitingAfterIdlePolls(Console& console);
// Waits for a keystroke. An extended key gives 0, and its scan code comes
// with the next call.
std::uint8_t readKey(Console& console);

void delayMs(Console& console, int ms);
void setTextMode(Console& console);
void setCursorShape(Console& console, std::uint8_t start_line, std::uint8_t end_line);

}  // namespace console
