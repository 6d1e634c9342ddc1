#include "frontends/terminal/terminal_input.h"

#include <algorithm>

namespace frontends::terminal {

namespace {

// An ESC with nothing after it for this long is the Esc key: terminals send
// a whole sequence at once, well within two display frames.
constexpr std::int64_t kInputQuietNs = 25 * pc::kNsPerMs;

}  // namespace

void TerminalInput::take(const TerminalSession& session) {
  // After a wait that ran out with nothing to read there is nothing to read.
  const std::string bytes = nothing_to_read_ ? std::string() : session.readAvailable();
  nothing_to_read_ = false;
  if (!bytes.empty()) {
    last_input_ns_ = hostMonotonicNs();
    decoder_.feed(bytes, keys_);
  }
  if (decoder_.waiting() && hostMonotonicNs() - last_input_ns_ >= kInputQuietNs) decoder_.inputQuiet(keys_);
  for (const HostKey& key : keys_) {
    if (key.kind == HostKey::Kind::breakKey) break_typed_ = true;
    if (key.kind == HostKey::Kind::back) back_asked_ = true;
  }
}

bool TerminalInput::takeSuspendKey() {
  const auto suspend_key =
      std::find_if(keys_.begin(), keys_.end(), [](const HostKey& k) { return k.kind == HostKey::Kind::suspendKey; });
  if (suspend_key == keys_.end()) return false;
  keys_.erase(suspend_key);
  return true;
}

bool TerminalInput::lineTakes(TypingLine& line, const HostKey& key) {
  if (!line.take(key)) return false;
  if (key.kind == HostKey::Kind::back) back_asked_ = false;
  return true;
}

void TerminalInput::waitForInput(const TerminalSession& session, std::int64_t timeout_ns) {
  nothing_to_read_ = !session.waitForInput(timeout_ns);
}

void TerminalInput::hold(const TerminalSession& session, const PacingStep& step) {
  RealTimePacer::hold(step, [this, &session](std::int64_t until_ns) {
    waitForInput(session, until_ns - hostMonotonicNs());
    return !nothing_to_read_;
  });
}

}  // namespace frontends::terminal
