#include "frontends/window/screen_picture.h"

#include <cstdio>
#include <functional>
#include <memory>
#include <span>
#include <system_error>

#include "frontends/window/monitor_rows.h"
#include "output/output_file.h"
#include "output/png.h"
#include "render/renderer.h"

namespace frontends::window {

namespace {

using PngBytes = std::function<void(std::span<const std::uint8_t>)>;

void writePngFile(const std::string& path, const std::function<void(const PngBytes&)>& encode) {
  output::OutputFile file(path);
  encode([&file](std::span<const std::uint8_t> bytes) { file.write(bytes); });
  file.commit();
}

bool taken(const std::filesystem::path& path) {
  std::error_code error;
  return std::filesystem::exists(std::filesystem::symlink_status(path, error));
}

}  // namespace

std::filesystem::path picturesFolder(const char* xdg_pictures_dir) {
  if (xdg_pictures_dir != nullptr && xdg_pictures_dir[0] == '/') return xdg_pictures_dir;
  return ".";
}

std::string pictureNameStem(std::string_view issue, const std::tm& when) {
  char time_text[32];
  std::strftime(time_text, sizeof time_text, "%Y%m%d-%H%M%S", &when);
  return std::string(issue) + "-" + time_text;
}

std::vector<std::string> saveScreenPicture(const pc::Frame& frame, Aspect aspect, const std::filesystem::path& folder,
                                           std::string_view stem) {
  // A second picture in the same second gets a number, so that neither
  // replaces the other.
  std::string name(stem);
  for (int n = 2; taken(folder / (name + ".png")) || taken(folder / (name + "-4x3.png")); ++n) {
    name = std::string(stem) + "-" + std::to_string(n);
  }
  auto image = std::make_unique<render::FrameImage>();
  render::renderFrame(frame, *image);
  std::vector<std::string> paths{(folder / (name + ".png")).string()};
  writePngFile(paths[0], [&image](const PngBytes& write) { output::writePng(*image, write); });
  if (aspect != Aspect::vgaMonitor) return paths;
  const PixelSize size = frameSizeAt(1, aspect);
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(size.width) * static_cast<std::size_t>(size.height));
  for (int row = 0; row < size.height; ++row) {
    drawMonitorRow(*image, monitorRow(row, size.height),
                   std::span(pixels).subspan(static_cast<std::size_t>(row) * static_cast<std::size_t>(size.width),
                                             static_cast<std::size_t>(size.width)));
  }
  paths.push_back((folder / (name + "-4x3.png")).string());
  writePngFile(paths[1], [&](const PngBytes& write) { output::writePng(pixels, size.width, size.height, write); });
  return paths;
}

}  // namespace frontends::window
