// The page's program: the viewer on the machine, run again whenever the
// reader hands the page an article of their own. The page's script starts
// it on the first key or click (browsers start sound only after one).
#include <emscripten.h>

#include "driver/program.h"
#include "frontends/web/page_input.h"
#include "frontends/web/web_front_end.h"
#include "pc/machine.h"

namespace {

frontends::web::WebFrontEnd* page_front_end = nullptr;

}  // namespace

extern "C" {
// The page's side (page_library.js): writes the article the reader chose
// into the program's folder, if any.
void zuv_page_prepare_run();

// The page's calls into the program (page.js).

// A keydown event (page_input.h); whether it was a key of the PC keyboard,
// which the page then keeps from the browser.
EMSCRIPTEN_KEEPALIVE int zuv_key_event(const char* key, const char* code, int shift, int ctrl, int alt) {
  const frontends::web::PageKey press = frontends::web::pageKeyFor(key, code, {shift != 0, ctrl != 0, alt != 0});
  if (page_front_end) {
    if (press.kind == frontends::web::PageKey::Kind::keystroke) page_front_end->queueKeystroke(press.keystroke);
    if (press.kind == frontends::web::PageKey::Kind::breakKey) page_front_end->queueBreak();
  }
  return press.kind != frontends::web::PageKey::Kind::nothing;
}
// A key a touch gesture or the page's on-screen keys stand for, named as a
// keydown event names it; they reach the machine one a frame.
EMSCRIPTEN_KEEPALIVE void zuv_gesture_key(const char* key, const char* code) {
  const frontends::web::PageKey press = frontends::web::pageKeyFor(key, code, {});
  if (page_front_end && press.kind == frontends::web::PageKey::Kind::keystroke) {
    page_front_end->queueGestureKey(press.keystroke);
  }
}
EMSCRIPTEN_KEEPALIVE void zuv_restart() {
  if (page_front_end) page_front_end->requestRestart();
}
}

int main() {
  frontends::web::WebFrontEnd front_end;
  page_front_end = &front_end;
  pc::MachineConfig config;
  config.sound = true;
  for (;;) {
    zuv_page_prepare_run();
    front_end.startRun();
    {
      pc::Machine machine(config, front_end);
      const int status = driver::runProgram(machine, {});
      machine.programEnded(status);
    }
    front_end.waitForRestart();
  }
}
