// Keys from a terminal, for the front ends that read one (the terminal's
// screen, the text front end's lines): at each sync point the bytes that
// have arrived are decoded into keys (key_decoder.h), an ESC alone taken as
// the Esc key once input has gone quiet after it; the break key is noted;
// the suspend key is taken out for the front end to act on; the typing
// line's keys go to it; and a hold for real time ends as soon as a key
// comes.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "frontends/host_key.h"
#include "frontends/real_time_pacer.h"
#include "frontends/terminal/key_decoder.h"
#include "frontends/terminal/terminal_session.h"
#include "frontends/typing_line.h"
#include "pc/front_end.h"

namespace frontends::terminal {

class TerminalInput {
 public:
  // Reads what has arrived and decodes it; the break key and Back (Alt+Left,
  // which no PC key the program reads is) are noted as they come.
  void take(const TerminalSession& session);
  // Takes the suspend key out of the keys waiting, and says whether it was
  // there; the keys typed after it stay, meant for after the stop.
  bool takeSuspendKey();
  // Whether the typing line takes `key` (typing_line.h: its own keys at
  // any time, every key but the break key and the front end's own controls
  // while it is open); a Back it takes is no Back.
  bool lineTakes(TypingLine& line, const HostKey& key);
  // Whether the reader has pressed Back since the last take; taking it
  // forgets it.
  bool backAsked() const { return back_asked_; }
  bool takeBack() { return std::exchange(back_asked_, false); }
  // The keys waiting, for a front end that acts on some itself (the
  // reader's controls); dropKeys forgets them once taken.
  const std::vector<HostKey>& waiting() const { return keys_; }
  // Forgets the keys waiting: while a reading is run again unseen, the
  // reader's keys are dropped.
  void dropKeys() { keys_.clear(); }
  // Whether the break key has been typed.
  bool breakTyped() const { return break_typed_; }
  // Waits up to `timeout_ns` for input, a signal cutting the wait short.
  void waitForInput(const TerminalSession& session, std::int64_t timeout_ns);
  // Holds emulated time to real time as the pacer's step says, input
  // ending the hold where the pacer lets it.
  void hold(const TerminalSession& session, const PacingStep& step);

 private:
  KeyDecoder decoder_;
  std::vector<HostKey> keys_;
  std::int64_t last_input_ns_ = 0;
  bool break_typed_ = false;
  bool back_asked_ = false;       // Back pressed, not yet taken
  bool nothing_to_read_ = false;  // the last wait ran out with no input
};

}  // namespace frontends::terminal
