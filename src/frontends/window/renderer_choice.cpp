/*
 * Decides between SDL's accelerated and software renderers. The caller asks
 * triesAcceleratedRenderer before making one and keepsAcceleratedRenderer after; under automatic
 * the second answer rests on isSoftwareRasteriser, while the gpu and software settings fix both
 * answers.
 */
#include "frontends/window/renderer_choice.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cctype>
#include <string_view>

namespace frontends::window {

namespace {

bool containsIgnoringCase(std::string_view text, std::string_view word) {
  // tolower is defined only for unsigned char values and EOF, so a char that may be negative is
  // cast first.
  return std::search(text.begin(), text.end(), word.begin(), word.end(), [](char a, char b) {
           return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
         }) != text.end();
}

}  // namespace

bool triesAcceleratedRenderer(RendererSetting setting, bool direct_rendering) {
  switch (setting) {
    case RendererSetting::gpu: return true;
    case RendererSetting::software: return false;
    case RendererSetting::automatic: return direct_rendering;
  }
  return false;
}

bool isSoftwareRasteriser(const AcceleratedReport& report) {
  if ((report.flags & SDL_RENDERER_SOFTWARE) != 0 || report.name == "software") return true;
  // Mesa's processor drivers name themselves in GL_RENDERER: "llvmpipe
  // (LLVM 15.0.6, 256 bits)", "softpipe", and the older "Software
  // Rasterizer" of swrast.
  for (const std::string_view word : {"llvmpipe", "softpipe", "software rasterizer"}) {
    // An empty gl_renderer contains none of these words, so a renderer that reports no such string
    // is taken to be a GPU's.
    if (containsIgnoringCase(report.gl_renderer, word)) return true;
  }
  return false;
}

bool keepsAcceleratedRenderer(RendererSetting setting, const AcceleratedReport& report) {
  switch (setting) {
    case RendererSetting::gpu: return true;
    case RendererSetting::software: return false;
    case RendererSetting::automatic: return !isSoftwareRasteriser(report);
  }
  return false;
}

}  // namespace frontends::window
