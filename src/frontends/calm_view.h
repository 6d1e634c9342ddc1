// The calm picture: a view of the machine's frames without their motion,
// for readers whom flashing or movement makes ill. It stands between the
// machine and the front end the reader sees, and changes nothing the
// program does: its keys, its timing and its sound are the faithful
// reading's; only the frames shown differ.
//
// Two rules make it:
// - Colour register changes within a frame are left out: each frame shows
//   the registers as they stood when its line 0 began. The raster bar, which
//   rewrites register 0 line by line and puts it back to black before the
//   frame ends, so shows as one steady colour, the black it rests on. (A
//   write in vertical blanking shows on no line of its frame anyway.)
// - A picture is shown once it has settled: once the frames have shown it,
//   so stripped, for kSettledFrames frames in a row. Until then the last
//   settled picture stays. A fade, a slide, the intro's and the exit's
//   animations change the picture frame after frame, so each shows as a
//   cut from the picture before it to the picture it ends on; a key that
//   scrolls the text shows kSettledFrames frames later (about a tenth of a
//   second), as it did.
//
// The blink of the cursor and of attribute bit 7 is not motion that
// unsettles a picture: it follows the frame being shown, as it does in the
// faithful picture (16 frames on, 16 off, about two a second).
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "pc/front_end.h"

namespace frontends {

// The picture a reading is shown in: the program's own, or the calm view.
enum class Motion { faithful, calm };

class CalmView final : public pc::FrontEnd {
 public:
  // Longer than the gaps between the steps of any of the program's
  // animations, so that none shows as settled half way.
  static constexpr int kSettledFrames = 8;

  explicit CalmView(pc::FrontEnd& shown, Motion motion = Motion::calm);
  // The page's control switches the picture while the reading goes on; the
  // faithful picture passes every frame on as it is.
  void setMotion(Motion motion);

  pc::FrontEndNeeds needs() const override { return shown_.needs(); }
  void presentFrame(const pc::Frame& frame) override;
  void playAudio(std::span<const std::int16_t> samples) override { shown_.playAudio(samples); }
  void pollInput(pc::EmulatedTime now, pc::HostInput& input) override { shown_.pollInput(now, input); }
  void holdTime(pc::EmulatedTime now) override { shown_.holdTime(now); }
  void standardOutput(std::string_view bytes) override { shown_.standardOutput(bytes); }
  void fileProgress(const std::optional<pc::FileProgress>& progress) override { shown_.fileProgress(progress); }
  bool shown() const override { return shown_.shown(); }
  bool serveHost() override { return shown_.serveHost(); }
  // The screen the program left is settled: it is shown as it is.
  void programEnded(const pc::Frame& final_state, int status) override { shown_.programEnded(final_state, status); }

 private:
  pc::FrontEnd& shown_;
  Motion motion_;
  bool started_ = false;
  int unchanged_frames_ = 0;  // frames the latest picture has stayed the same
  pc::Frame latest_;          // the machine's latest frame, its colour writes left out
  pc::Frame shown_frame_;     // the settled picture, numbered as the frame it stands for
};

}  // namespace frontends
