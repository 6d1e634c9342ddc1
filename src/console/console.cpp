#include "console/console.h"

#include <array>

namespace console {

namespace {

constexpr int kColumns = pc::kTextColumns;
constexpr int kRows = pc::kTextRows;
constexpr int kRowBytes = kColumns * pc::kBytesPerCell;
constexpr std::uint8_t kBlank = 0x20;
constexpr int kBreakExitStatus = 255;

struct Cursor {
  int row;     // 0-based
  int column;  // 0-based
};

Cursor cursorOf(const Console& console) { return {console.machine->cursor().row, console.machine->cursor().column}; }

// The screen moves up one row; the new bottom row is blank in the text
// attribute, as the BIOS scroll function leaves it.
void scrollUp(Console& console) {
  std::array<std::uint8_t, pc::kTextMemoryBytes - kRowBytes> rows{};
  console.machine->readVideo(kRowBytes, rows);
  console.machine->writeVideo(0, rows);
  std::array<std::uint8_t, kRowBytes> blank_row{};
  for (int i = 0; i < kRowBytes; i += pc::kBytesPerCell) {
    blank_row[static_cast<std::size_t>(i)] = kBlank;
    blank_row[static_cast<std::size_t>(i) + 1] = console.textAttribute;
  }
  console.machine->writeVideo(pc::kTextMemoryBytes - kRowBytes, blank_row);
}

// The BIOS teletype's beep: channel 2 of the timer set to a square wave of
// 896 Hz, the speaker switched on through port 61h for 31/64 of a second,
// and port 61h given back its bits. The BIOS waits out the beep before it
// returns, so the console's caller does too.
void beep(Console& console) {
  pc::Machine& machine = *console.machine;
  machine.out(pc::kPortPitControl, pc::kPitChannel2SquareWave);
  machine.out(pc::kPortPitChannel2, pc::kBeepCount & 0xFF);
  machine.out(pc::kPortPitChannel2, pc::kBeepCount >> 8);
  const std::uint8_t port_b = machine.in(pc::kPortSystemControlB);
  machine.out(pc::kPortSystemControlB,
              static_cast<std::uint8_t>(port_b | pc::kPortBTimer2Gate | pc::kPortBSpeakerData));
  machine.wait(pc::kBeepDurationNs);
  machine.out(pc::kPortSystemControlB, port_b);
}

void lineFeed(Console& console, Cursor& cursor) {
  if (cursor.row == kRows - 1) {
    scrollUp(console);
  } else {
    ++cursor.row;
  }
}

void putCharacter(Console& console, Cursor& cursor, std::uint8_t character) {
  console.machine->wait(console.machine->speed().console_char_ns);
  switch (character) {
    case '\r': cursor.column = 0; return;
    case '\n': lineFeed(console, cursor); return;
    case '\b':
      if (cursor.column > 0) --cursor.column;
      return;
    case '\a': beep(console); return;
    default: break;
  }
  const std::array<std::uint8_t, 2> cell = {character, console.textAttribute};
  console.machine->writeVideo((cursor.row * kColumns + cursor.column) * pc::kBytesPerCell, cell);
  if (++cursor.column == kColumns) {
    cursor.column = 0;
    lineFeed(console, cursor);
  }
}

// Ctrl-Break as the runtime handles it, at a key read or a console write:
// the waiting keys are thrown away, "^C" and CR LF appear at the cursor, and
// the program ends.
void checkBreak(Console& console) {
  pc::BiosKeyboard& keyboard = console.machine->keyboard();
  if (!keyboard.breakFlag()) return;
  keyboard.clearBreakFlag();
  keyboard.clear();
  console.scanCodePending = false;
  Cursor cursor = cursorOf(console);
  for (std::uint8_t c : std::string_view("^C\r\n")) putCharacter(console, cursor, c);
  console.machine->setCursorPosition(cursor.row, cursor.column);
  console.machine->terminate(kBreakExitStatus);
}

}  // namespace

void startConsole(Console& console, pc::Machine& machine) {
  console.machine = &machine;
  const pc::CursorState& cursor = machine.cursor();
  std::array<std::uint8_t, 1> attribute{};
  machine.readVideo((cursor.row * kColumns + cursor.column) * pc::kBytesPerCell + 1, attribute);
  console.textAttribute = pc::withoutBlink(attribute[0]);
  console.scanCodePending = false;
}

void setCursor(Console& console, int column, int row) { console.machine->setCursorPosition(row - 1, column - 1); }

void setTextColour(Console& console, std::uint8_t colour) {
  console.textAttribute = pc::withForeground(console.textAttribute, colour);
}

void writeText(Console& console, std::string_view text) {
  checkBreak(console);
  Cursor cursor = cursorOf(console);
  for (char c : text) putCharacter(console, cursor, static_cast<std::uint8_t>(c));
  console.machine->setCursorPosition(cursor.row, cursor.column);
}

void writeChar(Console& console, std::uint8_t character) {
  const char c = static_cast<char>(character);
  writeText(console, std::string_view(&c, 1));
}

bool keyWaiting(Console& console) { return console.scanCodePending || console.machine->keyAvailable(); }

bool keyWaitingAfterIdlePolls(Console& console) {
  return console.scanCodePending || console.machine->keyAvailableAfterIdlePolls();
}

std::uint8_t readKey(Console& console) {
  checkBreak(console);
  if (console.scanCodePending) {
    console.scanCodePending = false;
    return console.pendingScanCode;
  }
  const pc::Keystroke key = console.machine->readKeystroke();
  checkBreak(console);
  if (key.ascii == 0) {
    console.scanCodePending = true;
    console.pendingScanCode = key.scan;
  }
  return key.ascii;
}

void delayMs(Console& console, int ms) {
  if (ms > 0) console.machine->wait(static_cast<std::int64_t>(ms) * pc::kNsPerMs);
}

void setTextMode(Console& console) { console.machine->setVideoMode3(); }

void setCursorShape(Console& console, std::uint8_t start_line, std::uint8_t end_line) {
  console.machine->setCursorShape(start_line, end_line);
}

}  // namespace console
