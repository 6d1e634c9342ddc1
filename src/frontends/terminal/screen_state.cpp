/*
 * Settles the two states that end drawing first, so the switch decides only for states in which
 * the front end still draws.
 */
#include "frontends/terminal/screen_state.h"

namespace frontends::terminal {

Shown nextShown(Shown shown, ScreenEvent event) {
  // Tested before gaveUp, because finish is the one event that leaves that state.
  if (shown == Shown::finished || event == ScreenEvent::finish) return Shown::finished;
  if (shown == Shown::gaveUp) return Shown::gaveUp;
  switch (event) {
    case ScreenEvent::fits: return Shown::cleared;
    case ScreenEvent::tooSmall: return Shown::tooSmall;
    case ScreenEvent::waitOver: return shown == Shown::tooSmall ? Shown::gaveUp : shown;
    case ScreenEvent::painted: return paintsFrames(shown) ? Shown::changed : shown;
    case ScreenEvent::unchanged: return shown == Shown::changed ? Shown::same : shown;
    case ScreenEvent::lost: return Shown::unknown;
    // Already returned above; listed so the switch names every event without a default.
    case ScreenEvent::finish: break;
  }
  return Shown::finished;
}

}  // namespace frontends::terminal
