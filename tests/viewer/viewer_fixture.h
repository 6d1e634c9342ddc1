// A viewer on a PC of the 486 speed model, reading an article file written
// for the test into a folder of its own: line n reads "line n" padded with
// dots to 60 characters, unless the test gives it other text.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "article/article.h"
#include "console/console.h"
#include "pc/machine.h"
#include "screen/palette.h"
#include "screen/screen_buffer.h"
#include "temp_dir.h"
#include "viewer/viewer.h"

namespace viewer_test {

inline constexpr int kFixtureLines = 960;  // past the last section's end line, 946

inline std::string numberedLine(int n) {
  std::string line = "line " + std::to_string(n) + " ";
  line.resize(60, '.');
  return line;
}

// A front end that presses one key at the first frame start at or after a
// given emulated time.
class KeyAtTimeFrontEnd final : public pc::NullFrontEnd {
 public:
  void pressAt(pc::EmulatedTime time, pc::Keystroke key) {
    press_time_ = time;
    key_ = key;
    armed_ = true;
  }
  bool pressed() const { return pressed_; }
  pc::EmulatedTime pressedAt() const { return pressed_at_; }

  void pollInput(pc::EmulatedTime now, pc::HostInput& input) override {
    if (!armed_ || now < press_time_) return;
    armed_ = false;
    pressed_ = true;
    pressed_at_ = now;
    input.pressKey(key_);
  }

 private:
  pc::EmulatedTime press_time_{};
  pc::Keystroke key_{};
  bool armed_ = false;
  bool pressed_ = false;
  pc::EmulatedTime pressed_at_{};
};

// Writes the article file (CR LF line ends) into the folder and gives its path.
inline const std::filesystem::path& writeArticle(const testing_support::TempDir& folder,
                                                 const std::map<int, std::string>& special_lines,
                                                 int line_count = kFixtureLines) {
  std::ofstream file(folder.path() / article::kArticleFileName, std::ios::binary | std::ios::trunc);
  for (int n = 1; n <= line_count; ++n) {
    const auto special = special_lines.find(n);
    file << (special != special_lines.end() ? special->second : numberedLine(n)) << "\r\n";
  }
  return folder.path();
}

struct ViewerMachine {
  explicit ViewerMachine(const std::filesystem::path& article_dir)
      : machine(pc::MachineConfig{.speed = pc::kPc486Speed, .current_directory = article_dir}, frontEnd) {
    console::startConsole(console, machine);
    article::openArticle(article, machine);
    while (!article::indexStep(article)) {
    }
    console::setTextColour(console, 14);
    viewer = viewer::Viewer{&machine, &console, &article, viewer::ViewerState{}};
  }

  // Puts section `section` on the screen at top line `top` without slide or
  // fades: its picture, then its page.
  void show(int section, int top) {
    viewer.state.currentSection = static_cast<std::int8_t>(section);
    viewer.state.topLine[static_cast<std::size_t>(section)] = static_cast<std::int16_t>(top);
    screen::showPicture(machine, article::kSectionTable.section(section).pictureIndex);
    viewer::drawPage(viewer);
  }

  int top() const { return viewer.state.topLine[static_cast<std::size_t>(viewer.state.currentSection)]; }

  // Row `row` (1..25) of the screen: its 80 characters.
  std::string rowText(int row) const {
    std::string text;
    for (int column = 0; column < 80; ++column) {
      text += static_cast<char>(machine.textMemory()[static_cast<std::size_t>(((row - 1) * 80 + column) * 2)]);
    }
    return text;
  }
  // What row `row` shows when it holds article line `line`, written from
  // column 1 over a blank row.
  static std::string rowOfLine(const std::string& line) {
    std::string text = line.substr(0, 79);
    text.resize(80, ' ');
    return text;
  }
  std::string pictureRow(int picture, int row) const {
    std::string text;
    for (int column = 1; column <= 80; ++column) {
      text += static_cast<char>(
          screen::kPictureBank[static_cast<std::size_t>(picture)].character(screen::Picture::cellAt(row, column)));
    }
    return text;
  }
  pc::DacColour textColour() const { return machine.dac().registers()[screen::kTextColour]; }

  KeyAtTimeFrontEnd frontEnd;
  pc::Machine machine;
  console::Console console;
  article::Article article;
  viewer::Viewer viewer;
};

}  // namespace viewer_test
