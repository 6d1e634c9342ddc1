#include "frontends/calm_view.h"

namespace frontends {

namespace {

// The same picture, blink phase aside: the same text, cursor and colour
// registers.
bool samePicture(const pc::Frame& a, const pc::Frame& b) {
  return a.text == b.text && a.cursor == b.cursor && a.dac_at_start == b.dac_at_start;
}

}  // namespace

CalmView::CalmView(pc::FrontEnd& shown, Motion motion) : shown_(shown), motion_(motion) {}

void CalmView::setMotion(Motion motion) {
  motion_ = motion;
  // Calm again: the picture on screen now is where it starts.
  started_ = false;
}

void CalmView::presentFrame(const pc::Frame& frame) {
  if (motion_ == Motion::faithful) {
    shown_.presentFrame(frame);
    return;
  }
  const bool unchanged = started_ && samePicture(frame, latest_);
  unchanged_frames_ = unchanged ? unchanged_frames_ + 1 : 1;
  if (!unchanged) {
    latest_.text = frame.text;
    latest_.cursor = frame.cursor;
    latest_.dac_at_start = frame.dac_at_start;
  }
  if (!started_ || (unchanged_frames_ >= kSettledFrames && !samePicture(latest_, shown_frame_))) {
    shown_frame_.text = latest_.text;
    shown_frame_.cursor = latest_.cursor;
    shown_frame_.dac_at_start = latest_.dac_at_start;
  }
  started_ = true;
  shown_frame_.number = frame.number;
  shown_frame_.start = frame.start;
  shown_.presentFrame(shown_frame_);
}

}  // namespace frontends
