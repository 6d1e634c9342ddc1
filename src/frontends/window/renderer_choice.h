// Which of SDL's renderers draws the window.
//
// SDL's accelerated renderer is OpenGL, and without a GPU Mesa runs OpenGL
// on the processor (llvmpipe, softpipe): tens of threads, about 70 MB and
// 40-60 ms to start, to scale one 720x400 picture. SDL's software renderer
// with framebuffer acceleration off does the same job with a plain copy
// into the window's shared-memory image. So the window takes the GPU when
// there is one and the software renderer when there is none.
//
// Whether there is one is settled in two steps, each a pure function of
// what the display and SDL report: before making the accelerated renderer
// (a display that offers no direct rendering cannot reach a GPU, and making
// an OpenGL renderer only to drop it would cost the start-up and memory it
// saves), and after (its name, its flags and the OpenGL renderer string).
#pragma once

#include <cstdint>
#include <string>

namespace frontends::window {

// ZUV_RENDERER: auto (the GPU when there is one), gpu, software.
enum class RendererSetting { automatic, gpu, software };

// Whether to make SDL's accelerated renderer at all. `direct_rendering`:
// the display lets this process draw on a GPU (an X server with DRI3 or
// DRI2, and a DRM device the process may open).
bool triesAcceleratedRenderer(RendererSetting setting, bool direct_rendering);

// What SDL reports of the accelerated renderer it made.
struct AcceleratedReport {
  std::string name;         // SDL_RendererInfo's name: "opengl", "opengles2", "software", ...
  std::uint32_t flags = 0;  // SDL_RendererInfo's flags (SDL_RENDERER_SOFTWARE, ...)
  std::string gl_renderer;  // GL_RENDERER when it draws with OpenGL, else empty
};

// Whether that renderer draws on the processor.
bool isSoftwareRasteriser(const AcceleratedReport& report);

// Whether to keep it (else: SDL's software renderer instead).
bool keepsAcceleratedRenderer(RendererSetting setting, const AcceleratedReport& report);

}  // namespace frontends::window
