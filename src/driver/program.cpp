#include "driver/program.h"

#include <cstdint>
#include <memory>

#include "article/article.h"
#include "article/layout.h"
#include "console/console.h"
#include "driver/dispatch.h"

namespace driver {

namespace {

constexpr std::uint8_t kCursorHidden = 0x20;

// Everything the program keeps for the run. Start-up gives each field its
// starting value, in the order the steps below set them.
struct Program {
  pc::Machine* machine = nullptr;
  console::Console console;
  article::Article article;
  std::uint8_t lastKey = 0;
};

void startUp(Program& program, std::span<const std::string> /*args*/) {
  pc::Machine& machine = *program.machine;
  console::startConsole(program.console, machine);
  article::openArticle(program.article, machine);
  console::setCursorShape(program.console, kCursorHidden, kCursorHidden);
  console::setTextMode(program.console);
  console::setCursorShape(program.console, kCursorHidden, kCursorHidden);
  while (!article::indexStep(program.article)) {
  }
}

void dispatchExtendedKey(Program& /*program*/, std::uint8_t second_code) {
  switch (extendedKeyAction(second_code)) {
    case ExtendedKeyAction::none:
    case ExtendedKeyAction::up:
    case ExtendedKeyAction::down:
    case ExtendedKeyAction::pageUp:
    case ExtendedKeyAction::pageDown:
    case ExtendedKeyAction::home:
    case ExtendedKeyAction::end:
    case ExtendedKeyAction::previousSection:
    case ExtendedKeyAction::nextSection: break;
  }
}

// One pass of the main loop; false once Esc has been read.
bool mainLoopPass(Program& program) {
  console::Console& console = program.console;
  if (!console::keyWaiting(console)) return true;
  program.lastKey = upCase(console::readKey(console));
  if (program.lastKey == 0) {
    // An extended key: of the codes waiting behind its first code only the
    // last acts, as read.
    do {
      program.lastKey = console::readKey(console);
    } while (console::keyWaiting(console));
    dispatchExtendedKey(program, program.lastKey);
  }
  while (console::keyWaiting(console)) console::readKey(console);
  return program.lastKey != kEscape;
}

void runExit(Program& program) { program.machine->terminate(0); }

}  // namespace

int runProgram(pc::Machine& machine, std::span<const std::string> args) {
  auto program = std::make_unique<Program>();
  program->machine = &machine;
  try {
    startUp(*program, args);
    while (mainLoopPass(*program)) {
    }
    runExit(*program);
  } catch (const pc::ProgramExit& exit) {
    return exit.status;
  }
  return 0;
}

}  // namespace driver
