// What the terminal shows, as the terminal front end knows it, and how each
// thing that happens at a sync point changes it: the front end's rules in
// one place, a pure function of the state and the event.
//
//   from \ event   fits    too small  wait over  painted  unchanged  lost     finish
//   unknown        cleared tooSmall   unknown    unknown  unknown    unknown  finished
//   tooSmall       cleared tooSmall   gaveUp     tooSmall tooSmall   unknown  finished
//   cleared        cleared tooSmall   cleared    changed  cleared    unknown  finished
//   changed        cleared tooSmall   changed    changed  same       unknown  finished
//   same           cleared tooSmall   same       changed  same       unknown  finished
//   gaveUp         gaveUp  gaveUp     gaveUp     gaveUp   gaveUp     gaveUp   finished
//   finished       finished (every event)
//
// A size event comes when the size is first looked at and whenever it has
// changed; "lost" is a stop and continue, after which the terminal may show
// anything and its size is looked at again.
#pragma once

namespace frontends::terminal {

enum class Shown {
  unknown,   // at the start and after a stop: the size is yet to be looked at
  tooSmall,  // the message that the terminal is too small, waiting for it to grow
  gaveUp,    // it did not grow in time: the program is asked to end, nothing more is drawn
  cleared,   // a cleared screen that holds 80x25: the next frame paints every cell
  changed,   // the last frame presented, painted: it changed the screen
  same,      // the last frame presented showed what the one painted before did
  finished,  // the terminal has been given back
};

enum class ScreenEvent {
  fits,       // the size, first seen or changed, holds 80x25 (or is not known)
  tooSmall,   // the size, first seen or changed, does not
  waitOver,   // the time a too small terminal may take to grow has run out
  painted,    // a frame has been painted
  unchanged,  // a frame showed what the last one painted did, and was not painted
  lost,       // the process was stopped and continued
  finish,     // the program has ended
};

Shown nextShown(Shown shown, ScreenEvent event);

// Whether the front end draws on the terminal at all (size changes, frames).
constexpr bool drawsOnTerminal(Shown shown) { return shown != Shown::gaveUp && shown != Shown::finished; }
// Whether a frame presented now is painted (or found unchanged).
constexpr bool paintsFrames(Shown shown) {
  return shown == Shown::cleared || shown == Shown::changed || shown == Shown::same;
}
// Whether the screen is free of the too-small message: the program's end
// screen may then stay on the terminal.
constexpr bool holdsTheScreen(Shown shown) { return shown != Shown::tooSmall && shown != Shown::gaveUp; }
// Whether the next frame may be emulated at once: the last one left the
// screen as it was, so it is not late however soon the next one comes.
constexpr bool mayRunAhead(Shown shown) { return shown == Shown::same; }
// Whether the front end asks the program to end.
constexpr bool endsTheProgram(Shown shown) { return shown == Shown::gaveUp; }

}  // namespace frontends::terminal
