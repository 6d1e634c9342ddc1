#include "tools/zuv/reading_record.h"

namespace tools::zuv {

ReadingRecord::ReadingRecord(const std::string& path, frontends::Motion motion)
    : file_(path), motion_(motion), rewritable_(file_.seekable()) {
  begin({});
}

void ReadingRecord::begin(const std::vector<frontends::headless::KeyEvent>& reading) {
  file_.write(frontends::headless::readingScriptHead());
  if (motion_ == frontends::Motion::calm) file_.write(frontends::headless::motionLine(motion_));
  for (const frontends::headless::KeyEvent& event : reading) file_.write(frontends::headless::readingScriptLine(event));
  written_ = reading.size();
  file_.publish();
}

void ReadingRecord::add(const std::vector<frontends::headless::KeyEvent>& reading) {
  for (; written_ < reading.size(); ++written_) file_.write(frontends::headless::readingScriptLine(reading[written_]));
  file_.flush();
}

void ReadingRecord::grow(const std::vector<frontends::headless::KeyEvent>& reading) {
  if (!failure_.empty()) return;
  try {
    add(reading);
  } catch (const output::OutputError& failure) {
    failure_ = failure.what();
  }
}

void ReadingRecord::startAgain(const std::vector<frontends::headless::KeyEvent>& reading) {
  if (!failure_.empty()) return;
  if (!rewritable_) {
    // The key taken back was written whole with its event: the keys after
    // it come in later events.
    written_ = reading.size();
    return;
  }
  try {
    file_ = output::OutputFile(file_.path());
    begin(reading);
  } catch (const output::OutputError& failure) {
    failure_ = failure.what();
  }
}

bool ReadingRecord::finish(const std::vector<frontends::headless::KeyEvent>& reading, pc::EmulatedTime end) {
  if (!failure_.empty()) return false;
  try {
    add(reading);
    file_.write(frontends::headless::readingScriptEnd(end));
    file_.commit();
  } catch (const output::OutputError& failure) {
    failure_ = failure.what();
  }
  return failure_.empty();
}

}  // namespace tools::zuv
