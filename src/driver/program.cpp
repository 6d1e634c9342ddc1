#include "driver/program.h"

#include <cstdint>
#include <memory>

#include "article/layout.h"
#include "driver/dispatch.h"
#include "driver/program_state.h"
#include "music/music_module.h"

namespace driver {

namespace {

constexpr std::uint8_t kCursorHidden = 0x20;

// The player's status changes only when its tick hook runs (or the tune is
// started, faded or stopped), so the copy and its level are taken again only
// when the player counts a change, not on every pass of the loop.
void takePlayerStatus(Program& program) {
  program.playerStatus = music::getPlayerStatus(program.player);
  program.musicLevel = music::musicLevel(program.playerStatus);
  program.playerStatusChanges = program.player.statusChanges;
}

void startUp(Program& program, std::span<const std::string> args, ProgramWatcher* watcher) {
  pc::Machine& machine = *program.machine;
  console::startConsole(program.console, machine);
  music::playerStartUp(program.player, machine, args,
                       [&program](std::string_view text) { console::writeText(program.console, text); });
  article::openArticle(program.article, machine);
  console::setCursorShape(program.console, kCursorHidden, kCursorHidden);
  runIntro(program);
  console::setTextMode(program.console);
  console::setCursorShape(program.console, kCursorHidden, kCursorHidden);
  music::startModule(program.player, music::kMusicModule);
  music::playLoadedModule(program.player);
  while (!article::indexStep(program.article)) {
  }
  screen::buildSineTable(program.raster);
  program.raster.keyWordBuffer = screen::kStartingKeyWords;
  program.raster.rasterChannel = screen::kRasterRed;
  program.viewer = viewer::Viewer{&machine, &program.console, &program.article, viewer::ViewerState{}, watcher};
  viewer::showFirstSection(program.viewer);
  takePlayerStatus(program);
}

void dispatchExtendedKey(Program& program, std::uint8_t second_code) {
  viewer::Viewer& v = program.viewer;
  switch (extendedKeyAction(second_code)) {
    case ExtendedKeyAction::up: viewer::onUp(v); break;
    case ExtendedKeyAction::down: viewer::onDown(v); break;
    case ExtendedKeyAction::pageUp: viewer::onPageUp(v); break;
    case ExtendedKeyAction::pageDown: viewer::onPageDown(v); break;
    case ExtendedKeyAction::home: viewer::onHome(v); break;
    case ExtendedKeyAction::end: viewer::onEnd(v); break;
    case ExtendedKeyAction::previousSection: viewer::previousSection(v); break;
    case ExtendedKeyAction::nextSection: viewer::nextSection(v); break;
    case ExtendedKeyAction::none: break;
  }
}

// One pass of the main loop; false once Esc has been read.
bool mainLoopPass(Program& program) {
  console::Console& console = program.console;
  if (program.player.statusChanges != program.playerStatusChanges) takePlayerStatus(program);
  if (screen::rasterWordTyped(program.raster)) {
    screen::drawRasterFrame(*program.machine, program.raster, program.musicLevel);
    if (!console::keyWaiting(console)) return true;
  } else if (!console::keyWaitingAfterIdlePolls(console)) {
    // Without the bar a pass only polls the keyboard and looks at the
    // player's status, which changes only at a tick: the passes up to the
    // next tick or frame go by in one.
    return true;
  }
  program.lastKey = upCase(console::readKey(console));
  if (program.lastKey == kSpace) {
    screen::cycleRasterChannel(program.raster);
  } else if (program.lastKey != 0) {
    screen::pushTypedKey(program.raster, console, program.lastKey);
  } else {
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

// The program from its start to its exit; the exit status.
int runToExit(pc::Machine& machine, std::span<const std::string> args, ProgramWatcher* watcher) {
  auto program = std::make_unique<Program>();
  program->machine = &machine;
  try {
    startUp(*program, args, watcher);
    while (mainLoopPass(*program)) {
    }
    runExit(*program);
  } catch (const pc::ProgramExit& exit) {
    // The exit sequence has stopped the music already; an abnormal end
    // (an article-file error, Ctrl-Break, the window closed) has not, and a
    // program that has ended leaves no note hanging.
    music::stopMusic(program->player);
    return exit.status;
  }
}

}  // namespace

int runProgram(pc::Machine& machine, std::span<const std::string> args, ProgramWatcher* watcher) {
  const int status = runToExit(machine, args, watcher);
  machine.programEnded(status);
  return status;
}

int runProgram(const pc::MachineConfig& config, pc::FrontEnd& front_end, std::span<const std::string> args,
               ProgramWatcher* watcher) {
  pc::Machine machine(config, front_end);
  return runProgram(machine, args, watcher);
}

}  // namespace driver
