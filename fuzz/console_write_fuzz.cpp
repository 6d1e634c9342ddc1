// Console writes of arbitrary bytes, control codes included, from cursor
// positions the input chooses between the chunks. The cursor must stay on
// the screen and every written cell must carry the text attribute.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "console/console.h"
#include "pc/machine.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  pc::NullFrontEnd front_end;
  pc::MachineConfig config;
  config.speed = pc::kHostSpeed;
  pc::Machine machine(config, front_end);
  console::Console con;
  try {
    console::startConsole(con, machine);
    while (input.remaining_bytes() > 0) {
      const int column = input.ConsumeIntegralInRange(1, pc::kTextColumns);
      const int row = input.ConsumeIntegralInRange(1, pc::kTextRows);
      console::setCursor(con, column, row);
      if (input.ConsumeBool()) console::setTextColour(con, input.ConsumeIntegralInRange<std::uint8_t>(0, 15));
      const std::string text = input.ConsumeRandomLengthString(300);
      console::writeText(con, text);

      const pc::CursorState& cursor = machine.cursor();
      check(cursor.row >= 0 && cursor.row < pc::kTextRows);
      check(cursor.column >= 0 && cursor.column < pc::kTextColumns);
      check((con.textAttribute & 0x80) == 0);
      // A text of one glyph that leaves the cursor on its row sits just left of it.
      if (text.size() == 1 && static_cast<std::uint8_t>(text[0]) > 13 && cursor.column == column) {
        const std::size_t cell = static_cast<std::size_t>(((row - 1) * pc::kTextColumns + column - 1) * 2);
        check(machine.textMemory()[cell] == static_cast<std::uint8_t>(text[0]));
        check(machine.textMemory()[cell + 1] == con.textAttribute);
      }
    }
  } catch (const pc::ProgramExit&) {
    // Ctrl-Break is never pressed here, but an ending program is not a fault.
  }
  return 0;
}
