#include "run_viewer.h"

#include <unistd.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "driver/program.h"
#include "frontends/headless/capture_script.h"
#include "frontends/headless/headless.h"
#include "frontends/places/reading_runs.h"
#include "pc/machine.h"

namespace testing_support {

std::string crlfLines(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& line : lines) out += line + "\r\n";
  return out;
}

std::vector<std::string> numberedLines(int count) {
  std::vector<std::string> lines;
  for (int n = 1; n <= count; ++n) lines.push_back("Line " + std::to_string(n));
  return lines;
}

void writeFile(const std::filesystem::path& path, std::string_view bytes) {
  // Binary mode keeps the CR LF ends as given, and truncation drops the former contents of an
  // existing file.
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string readFile(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

std::string rowText(const pc::TextMemory& text, int row) {
  std::string out;
  for (int column = 0; column < pc::kTextColumns; ++column) {
    // Rows count from 1 and attributes are skipped: with 80 columns, row 2 starts at byte 160.
    out.push_back(static_cast<char>(text[static_cast<std::size_t>(((row - 1) * pc::kTextColumns + column) * 2)]));
  }
  return out;
}

RunResult runViewer(const std::filesystem::path& directory, std::string_view script_text,
                    const std::vector<std::string>& args, const pc::SpeedModel& speed,
                    const std::function<void(pc::Machine&)>& prepare,
                    const std::function<void(const pc::Frame&)>& frame_observer) {
  frontends::headless::CaptureScript script;
  try {
    script = frontends::headless::parseCaptureScript(script_text);
  } catch (const frontends::headless::ScriptError& error) {
    throw std::runtime_error("bad test script, line " + std::to_string(error.line()) + ": " + error.what());
  }
  // Output files named in the script are relative to the run's directory.
  for (auto& capture : script.captures) {
    if (std::filesystem::path(capture.file).is_relative()) capture.file = (directory / capture.file).string();
  }
  if (script.wav_file && std::filesystem::path(*script.wav_file).is_relative()) {
    script.wav_file = (directory / *script.wav_file).string();
  }
  const bool sound = script.wav_file.has_value();
  frontends::headless::HeadlessFrontEnd front_end(std::move(script), false);
  if (frame_observer) front_end.setFrameObserver(frame_observer);
  pc::MachineConfig config;
  config.speed = speed;
  config.current_directory = directory;
  config.sound = sound;
  RunResult result;
  const auto run = [&](pc::FrontEnd& shown) {
    pc::Machine machine(config, shown);
    if (prepare) prepare(machine);
    const int status = driver::runProgram(machine, args);
    result.final_text = machine.textMemory();
    result.final_cursor = machine.cursor();
    result.final_dac = machine.dac().registers();
    result.end_time_ns = machine.now().ns;
    result.keys_left = machine.keyboard().size();
    return status;
  };
  result.status = frontends::places::runReading(front_end, run).status;
  result.timed_out = front_end.timedOut();
  result.standard_output = front_end.standardOutputText();
  result.output_errors = front_end.outputErrors();
  for (const auto& missed : front_end.missedOutputs()) {
    result.output_errors.push_back("line " + std::to_string(missed.line()) + ": " + missed.what());
  }
  return result;
}

}  // namespace testing_support
