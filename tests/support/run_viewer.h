// Running the whole program on a headless machine from a test, in a fresh
// temporary directory that holds an article file of the test's making.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "pc/front_end.h"
#include "pc/machine.h"
#include "pc/speed_model.h"
#include "temp_dir.h"

namespace testing_support {

// Lines joined with CR LF after each.
std::string crlfLines(const std::vector<std::string>& lines);
// An article of `count` lines, line n reading "Line n" (n from 1).
std::vector<std::string> numberedLines(int count);
void writeFile(const std::filesystem::path& path, std::string_view bytes);
std::string readFile(const std::filesystem::path& path);

struct RunResult {
  int status = -1;
  bool timed_out = false;
  std::string standard_output;
  std::vector<std::string> output_errors;
  // The machine as the program left it.
  pc::TextMemory final_text{};
  pc::CursorState final_cursor;
  pc::DacRegisters final_dac{};
  std::int64_t end_time_ns = 0;
  int keys_left = 0;  // keystrokes still in the keyboard buffer
};

// The text of screen row `row` (1..25) of a text memory, as bytes.
std::string rowText(const pc::TextMemory& text, int row);

// Runs the viewer with the capture script `script` in `directory` (relative
// output file names in the script land there too).
RunResult runViewer(const std::filesystem::path& directory, std::string_view script,
                    const std::vector<std::string>& args = {}, const pc::SpeedModel& speed = pc::kPc486Speed,
                    const std::function<void(pc::Machine&)>& prepare = {},
                    const std::function<void(const pc::Frame&)>& frame_observer = {});

}  // namespace testing_support
