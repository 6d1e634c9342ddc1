#include "frontends/window/window_front_end.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string_view>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include "frontends/headless/headless.h"
#include "frontends/monitor_rows.h"
#include "frontends/screen_text.h"
#include "frontends/window/renderer_choice.h"
#include "frontends/window/screen_picture.h"
#include "frontends/window/sdl_keys.h"
#include "frontends/window/window_layout.h"
#include "pc/pc_keys.h"
#include "render/renderer.h"
#include "temp_dir.h"
#include "test_frames.h"

namespace frontends::window {
namespace {

using testing::blankFrame;
using testing::dacColour;
using testing::putText;
using testing::RecordingInput;

// A screen with text, blinking cells, the cursor and a raster bar: register
// 0 rewritten every few lines, so rows of pixels differ within a text row.
pc::Frame sampleFrame() {
  pc::Frame frame = blankFrame();
  for (std::size_t cell = 0; cell < 2000; ++cell) {
    frame.text[cell * 2] = static_cast<std::uint8_t>(cell * 13);
    frame.text[cell * 2 + 1] = static_cast<std::uint8_t>(cell * 5);
  }
  putText(frame, 12, 20, "The window shows the renderer's pixels", 0x0E);
  for (int line = 0; line < 400; line += 3) {
    frame.dac_writes.push_back({line, 85, 0, dacColour(line % 64, 0, 63 - line % 64)});
  }
  frame.cursor = {12, 5, 0x0D, 0x0E};
  return frame;
}

std::unique_ptr<render::FrameImage> rendered(const pc::Frame& frame) {
  auto image = std::make_unique<render::FrameImage>();
  render::renderFrame(frame, *image);
  return image;
}

class WindowFrontEndTest : public ::testing::Test {
 protected:
  // SDL's offscreen video driver, drawing in software into its frame
  // buffer. Kept from loading EGL (for OpenGL, which nothing here uses):
  // Mesa's EGL leaks memory at start-up, which the leak checker would report.
  static void SetUpTestSuite() {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_RENDER_DRIVER", "software", 1);
    setenv("SDL_VIDEO_EGL_DRIVER", "/nonexistent", 1);
  }

  std::unique_ptr<WindowFrontEnd> open(WindowSettings settings) {
    std::string error;
    auto window = WindowFrontEnd::open(settings, &error);
    EXPECT_NE(window, nullptr) << error;
    return window;
  }
};

TEST_F(WindowFrontEndTest, ShowsTheRenderersPixelsAtWholeMultiples) {
  const pc::Frame frame = sampleFrame();
  const auto expected = rendered(frame);
  for (const int scale : {1, 2}) {
    SCOPED_TRACE(scale);
    auto window = open({Aspect::squarePixels, scale, false});
    ASSERT_NE(window, nullptr);
    window->presentFrame(frame);
    PixelSize size{};
    const std::vector<std::uint32_t> shown = window->shownPixels(&size);
    ASSERT_EQ(size, frameSizeAt(scale, Aspect::squarePixels));
    int wrong = 0;
    for (int y = 0; y < size.height; ++y) {
      for (int x = 0; x < size.width; ++x) {
        const std::uint32_t want = expected->pixels[static_cast<std::size_t>((y / scale) * 720 + x / scale)];
        if (shown[static_cast<std::size_t>(y * size.width + x)] != want) ++wrong;
      }
    }
    EXPECT_EQ(wrong, 0);
  }
}

// The 4:3 picture as monitor_rows.h draws it from the renderer's image.
std::vector<std::uint32_t> monitorPicture(const render::FrameImage& image, int rows) {
  std::vector<std::uint32_t> picture(static_cast<std::size_t>(rows) * 720);
  for (int row = 0; row < rows; ++row) {
    drawMonitorRow(image, monitorRow(row, rows), std::span(picture).subspan(static_cast<std::size_t>(row) * 720, 720));
  }
  return picture;
}

// How many pixels of what the window shows differ from the 4:3 picture of
// `frame` at whole multiple `scale` (each picture column `scale` wide).
int differencesFromMonitorPicture(const WindowFrontEnd& window, const pc::Frame& frame, int scale) {
  PixelSize size{};
  const std::vector<std::uint32_t> shown = window.shownPixels(&size);
  EXPECT_EQ(size, frameSizeAt(scale, Aspect::vgaMonitor));
  if (size != frameSizeAt(scale, Aspect::vgaMonitor)) return -1;
  const std::vector<std::uint32_t> picture = monitorPicture(*rendered(frame), size.height);
  int wrong = 0;
  for (int y = 0; y < size.height; ++y) {
    for (int x = 0; x < size.width; ++x) {
      if (shown[static_cast<std::size_t>(y * size.width + x)] !=
          picture[static_cast<std::size_t>(y * 720 + x / scale)]) {
        ++wrong;
      }
    }
  }
  return wrong;
}

// 4:3 shows the even-rowed picture, first whole and then after changes that
// reach only the rows mixing a line with the next: the rows of a changed
// line, and no fewer, are drawn again.
TEST_F(WindowFrontEndTest, VgaMonitorAspectShowsTheEvenRowedPicture) {
  for (const int scale : {1, 2}) {
    SCOPED_TRACE(scale);
    auto window = open({Aspect::vgaMonitor, scale, false});
    ASSERT_NE(window, nullptr);
    pc::Frame frame = sampleFrame();
    window->presentFrame(frame);
    EXPECT_EQ(differencesFromMonitorPicture(*window, frame, scale), 0);

    // Register 0 yellow from the start of line 201 to its blanking, where
    // the bar's own write for the next line comes: line 201 alone changes.
    frame.number = 1;
    const auto bar_write_201 = std::find_if(frame.dac_writes.begin(), frame.dac_writes.end(),
                                            [](const pc::DacWrite& write) { return write.line == 201; });
    frame.dac_writes.insert(bar_write_201, {201, 0, 0, dacColour(63, 63, 0)});
    const std::int64_t rows_before = window->rowsUploaded();
    window->presentFrame(frame);
    EXPECT_EQ(differencesFromMonitorPicture(*window, frame, scale), 0);
    const int rows = 540 * scale;
    int rows_showing_201 = 0, rows_mixing_201_in = 0;
    for (int row = 0; row < rows; ++row) {
      const MonitorRow shows = monitorRow(row, rows);
      if (shows.line == 201) ++rows_showing_201;
      if (shows.line == 200 && shows.next_parts > 0) ++rows_mixing_201_in;
    }
    EXPECT_EQ(rows_mixing_201_in, 1);
    EXPECT_EQ(window->rowsUploaded() - rows_before, rows_showing_201 + rows_mixing_201_in);
  }
}

// At the default setting the window opens in the monitor's shape: the
// frame's box on the screen is 4:3 to within a pixel.
TEST_F(WindowFrontEndTest, TheDefaultShapeIsFourByThree) {
  auto window = open({});
  ASSERT_NE(window, nullptr);
  pc::Frame frame = blankFrame();
  for (std::size_t cell = 0; cell < 2000; ++cell) frame.text[cell * 2 + 1] = 0x70;  // grey to the edges
  window->presentFrame(frame);
  PixelSize size{};
  const std::vector<std::uint32_t> shown = window->shownPixels(&size);
  int left = size.width, right = -1, top = size.height, bottom = -1;
  for (int y = 0; y < size.height; ++y) {
    for (int x = 0; x < size.width; ++x) {
      if (shown[static_cast<std::size_t>(y * size.width + x)] == 0) continue;
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  }
  const int width = right - left + 1;
  const int height = bottom - top + 1;
  ASSERT_GT(height, 0);
  EXPECT_LE(std::abs(width * 3 - height * 4), 4) << width << "x" << height;
  EXPECT_GE(width, 720);
}

// What the window shows is the renderer's picture of the newest frame, though
// only the rows of pixels that changed went to the texture, and a frame
// that shows nothing new was not drawn at all.
TEST_F(WindowFrontEndTest, DrawsOnlyChangedFramesAndUploadsOnlyChangedRows) {
  auto window = open({Aspect::squarePixels, 1, false});
  ASSERT_NE(window, nullptr);
  pc::Frame frame = blankFrame();
  putText(frame, 5, 0, "idle", 0x07);
  for (int line = 200; line < 240; ++line) frame.dac_writes.push_back({line, 85, 0, dacColour(line - 200, 0, 0)});
  window->presentFrame(frame);
  EXPECT_EQ(window->framesDrawn(), 1);
  const std::int64_t first_rows = window->rowsUploaded();
  EXPECT_GT(first_rows, 40);
  EXPECT_LT(first_rows, 400) << "the black rows were black already";

  frame.number = 1;  // the bar's registers written again with the same values
  window->presentFrame(frame);
  frame.number = 16;  // a blink turn, with nothing that blinks
  window->presentFrame(frame);
  EXPECT_EQ(window->framesDrawn(), 1);

  frame.text[1] = 0x17;                               // row 0's first cell on blue
  frame.text[24 * 160 + 159] = 0x47;                  // row 24's last cell on red
  frame.dac_writes[10].colour = dacColour(0, 63, 0);  // one line of the bar, lines 210..
  window->presentFrame(frame);
  EXPECT_EQ(window->framesDrawn(), 2);
  EXPECT_EQ(window->rowsUploaded() - first_rows, 16 + 16 + 1);
  PixelSize size{};
  const std::vector<std::uint32_t> shown = window->shownPixels(&size);
  EXPECT_TRUE(std::equal(shown.begin(), shown.end(), rendered(frame)->pixels.begin()));

  frame.cursor = {5, 0, 0x0D, 0x0E};
  window->presentFrame(frame);
  frame.number = 32;  // a blink turn, with the cursor on
  window->presentFrame(frame);
  EXPECT_EQ(window->framesDrawn(), 4);
}

// Without a GPU (the offscreen driver offers no direct rendering), the
// window draws with SDL's software renderer; with no sound reaching a
// device (SDL's dummy audio driver), it asks for no sound.
TEST_F(WindowFrontEndTest, WithoutAGpuOrASoundDeviceItDrawsInSoftwareAndWantsNoSound) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  auto window = open({Aspect::squarePixels, 1, false});
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->drawsInSoftware());
  EXPECT_FALSE(window->needs().audio);
}

SDL_Event keyDown(SDL_Keycode sym, SDL_Scancode scancode, Uint16 mod);

// While a reading is replayed unseen the window is still served: its keys
// are dropped, and closing it is taken, at once or at the next turn.
TEST_F(WindowFrontEndTest, ServedUnseenItDropsKeysAndTakesTheClose) {
  auto window = open({Aspect::squarePixels, 1, false});
  ASSERT_NE(window, nullptr);
  SDL_Event key = keyDown(SDLK_DOWN, SDL_SCANCODE_DOWN, 0);
  SDL_PushEvent(&key);
  EXPECT_FALSE(window->serveHost());
  EXPECT_FALSE(SDL_HasEvent(SDL_KEYDOWN)) << "the key is read and dropped";
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  SDL_PushEvent(&quit);
  bool closed = false;
  for (int turn = 0; turn < 100 && !closed; ++turn) {
    closed = window->serveHost();
    SDL_Delay(5);
  }
  EXPECT_TRUE(closed);
  EXPECT_TRUE(window->serveHost()) << "a close, once taken, stays";
}

SDL_Event windowEvent(SDL_WindowEventID id) {
  SDL_Event event{};
  event.type = SDL_WINDOWEVENT;
  event.window.event = static_cast<Uint8>(id);
  return event;
}

int queuedEvents() { return SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT); }

// After the end, the window holds the final screen until a key or a close:
// the events after the one that ends the hold stay queued.
TEST_F(WindowFrontEndTest, TheEndScreenStaysUntilAKeyOrAClose) {
  pc::Frame end_screen = blankFrame();
  putText(end_screen, 10, 30, "ZUV ISSUE 5", 0x03);
  SDL_Event repeated = keyDown(SDLK_a, SDL_SCANCODE_A, KMOD_NONE);
  repeated.key.repeat = 1;
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  SDL_Event after{};
  after.type = SDL_USEREVENT;
  struct Case {
    const char* name;
    pc::Frame final_state;
    std::vector<SDL_Event> events;  // `after` follows them
  };
  const Case cases[] = {
      {"a key, after Shift alone, a held key's repeat, an exposure and a copy",
       end_screen,
       {keyDown(SDLK_LSHIFT, SDL_SCANCODE_LSHIFT, KMOD_LSHIFT), repeated, windowEvent(SDL_WINDOWEVENT_EXPOSED),
        keyDown(SDLK_INSERT, SDL_SCANCODE_INSERT, KMOD_LCTRL), keyDown(SDLK_a, SDL_SCANCODE_A, KMOD_NONE)}},
      {"the close button", end_screen, {windowEvent(SDL_WINDOWEVENT_CLOSE)}},
      {"a quit", end_screen, {quit}},
      {"nothing drawn: closes at once", blankFrame(), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto window = open({Aspect::squarePixels, 1, false});
    ASSERT_NE(window, nullptr);
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    for (SDL_Event event : c.events) SDL_PushEvent(&event);
    SDL_PushEvent(&after);
    window->programEnded(c.final_state, 0);
    EXPECT_EQ(queuedEvents(), 1);
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  }

  {
    SCOPED_TRACE("ended by closing the window: closes at once");
    auto window = open({Aspect::squarePixels, 1, false});
    ASSERT_NE(window, nullptr);
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    SDL_PushEvent(&quit);
    RecordingInput input;
    window->pollInput({}, input);
    EXPECT_EQ(input.closes, 1);
    SDL_PushEvent(&after);
    window->programEnded(end_screen, 255);
    EXPECT_EQ(queuedEvents(), 1);
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  }

  // With no event at all, it waits; what it shows is the final screen.
  auto window = open({Aspect::squarePixels, 1, false});
  ASSERT_NE(window, nullptr);
  SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  std::atomic<bool> ended = false;
  std::thread reader([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(ended.load()) << "the window closed with no key pressed";
    SDL_Event key = keyDown(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, KMOD_NONE);
    SDL_PushEvent(&key);
  });
  window->programEnded(end_screen, 0);
  ended = true;
  reader.join();
  PixelSize size{};
  const std::vector<std::uint32_t> shown = window->shownPixels(&size);
  EXPECT_TRUE(std::equal(shown.begin(), shown.end(), rendered(end_screen)->pixels.begin()));
}

SDL_Event keyDown(SDL_Keycode sym, SDL_Scancode scancode, Uint16 mod) {
  SDL_Event event{};
  event.type = SDL_KEYDOWN;
  event.key.state = SDL_PRESSED;
  event.key.keysym.sym = sym;
  event.key.keysym.scancode = scancode;
  event.key.keysym.mod = mod;
  return event;
}

SDL_Event textInput(const char* text) {
  SDL_Event event{};
  event.type = SDL_TEXTINPUT;
  SDL_strlcpy(event.text.text, text, sizeof event.text.text);
  return event;
}

TEST_F(WindowFrontEndTest, KeysAndTextBecomeKeystrokesAndClosingEndsTheProgram) {
  auto window = open({Aspect::squarePixels, 1, false});
  ASSERT_NE(window, nullptr);
  SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  // A German layout: the key at the US 'y' position types 'z'.
  SDL_Event events[] = {
      keyDown(SDLK_DOWN, SDL_SCANCODE_DOWN, KMOD_NONE),
      keyDown(SDLK_z, SDL_SCANCODE_Y, KMOD_NONE),
      textInput("z"),
      keyDown(SDLK_a, SDL_SCANCODE_A, KMOD_LALT),
      textInput("a"),
      keyDown(SDLK_UNKNOWN, SDL_SCANCODE_APOSTROPHE, KMOD_NONE),
      textInput("\xc3\xa4"),
      keyDown(SDLK_c, SDL_SCANCODE_C, KMOD_LCTRL),
  };
  for (SDL_Event& event : events) SDL_PushEvent(&event);
  RecordingInput input;
  window->pollInput({}, input);
  EXPECT_EQ(input.keys, (std::vector<pc::Keystroke>{pc::kKeyDown, {'z', 0x15}, {0, 0x1E}, {0x84, 0x28}}));
  EXPECT_EQ(input.breaks, 1);
  EXPECT_EQ(input.closes, 0);

  SDL_Event quit{};
  quit.type = SDL_QUIT;
  SDL_PushEvent(&quit);
  window->pollInput({}, input);
  EXPECT_EQ(input.closes, 1);
}

// A key that arrives while the window holds time back ends the hold at once
// where the machine may go on, and is taken; further ahead of real time the
// hold sleeps until the machine is two frames ahead, and then the key is
// taken.
TEST_F(WindowFrontEndTest, AKeyEndsTheHoldButNeverRunsTheMachineFarAhead) {
  auto window = open({Aspect::squarePixels, 1, false});
  ASSERT_NE(window, nullptr);
  SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  // Timed from before the base is taken: the hold ends no earlier after it.
  std::int64_t start = hostMonotonicNs();
  window->holdTime(pc::EmulatedTime{});  // the pacer's base
  SDL_Event down = keyDown(SDLK_DOWN, SDL_SCANCODE_DOWN, KMOD_NONE);
  SDL_PushEvent(&down);
  window->holdTime(pc::EmulatedTime{pc::kNsPerSecond});  // a second ahead of real time
  EXPECT_GE(hostMonotonicNs() - start, pc::kNsPerSecond + kFrameNs - kMaxInputLeadNs);
  RecordingInput input;
  window->pollInput({}, input);
  EXPECT_EQ(input.keys, std::vector<pc::Keystroke>{pc::kKeyDown});

  // Now two frames ahead: the key ends the hold at once.
  SDL_PushEvent(&down);
  start = hostMonotonicNs();
  window->holdTime(pc::EmulatedTime{pc::kNsPerSecond});
  EXPECT_LT(hostMonotonicNs() - start, kFrameNs * 2 / 3);
  input.keys.clear();
  window->pollInput({}, input);
  EXPECT_EQ(input.keys, std::vector<pc::Keystroke>{pc::kKeyDown});
}

// After a frame that left the window as it was, the next frame is
// emulated at once where the pacer lets the machine go on; a changed frame
// is held to its time. So the window sleeps at every other frame, and once
// a held frame.
TEST_F(WindowFrontEndTest, AFrameThatLeftTheWindowAsItWasNeedsNoHold) {
  auto window = open({Aspect::squarePixels, 1, false});
  ASSERT_NE(window, nullptr);
  SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  const pc::Frame frame = sampleFrame();
  window->presentFrame(frame);
  window->holdTime(pc::frameStartTime(0));  // the pacer's base
  struct Step {
    bool same_frame;
    std::int64_t least_ns, most_ns;  // how long the hold takes
  };
  const Step steps[] = {
      {true, 0, kFrameNs / 2},              // unchanged: not held
      {true, kFrameNs, 3 * kFrameNs},       // two frames' worth, at once
      {false, kFrameNs / 2, 2 * kFrameNs},  // changed: held to its time
      {false, kFrameNs / 2, 2 * kFrameNs},  // and the next one too
  };
  pc::Frame other = frame;
  other.text[0] ^= 1;
  const pc::Frame* shown = &frame;
  for (std::size_t i = 0; i < std::size(steps); ++i) {
    SCOPED_TRACE(i);
    if (!steps[i].same_frame) shown = shown == &frame ? &other : &frame;
    window->presentFrame(*shown);
    const std::int64_t start = hostMonotonicNs();
    window->holdTime(pc::frameStartTime(static_cast<std::int64_t>(i) + 1));
    const std::int64_t took = hostMonotonicNs() - start;
    EXPECT_GE(took, steps[i].least_ns);
    EXPECT_LE(took, steps[i].most_ns);
  }
}

SDL_Keysym keysym(SDL_Keycode sym, Uint16 mod, SDL_Scancode scancode = SDL_SCANCODE_UNKNOWN) {
  SDL_Keysym key{};
  key.sym = sym;
  key.mod = mod;
  key.scancode = scancode;
  return key;
}

HostKey stroke(int ascii, int scan) {
  return {HostKey::Kind::keystroke, {static_cast<std::uint8_t>(ascii), static_cast<std::uint8_t>(scan)}};
}

TEST(SdlKeys, KeyPressesGiveTheBiosKeystrokes) {
  struct Case {
    SDL_Keysym key;
    HostKey press;
  };
  const HostKey nothing{};
  const HostKey brk{HostKey::Kind::breakKey, {}};
  const Case cases[] = {
      {keysym(SDLK_UP, KMOD_NONE), stroke(0, 0x48)},
      {keysym(SDLK_DOWN, KMOD_NONE), stroke(0, 0x50)},
      {keysym(SDLK_LEFT, KMOD_NONE), stroke(0, 0x4B)},
      {keysym(SDLK_RIGHT, KMOD_NONE), stroke(0, 0x4D)},
      {keysym(SDLK_HOME, KMOD_NONE), stroke(0, 0x47)},
      {keysym(SDLK_END, KMOD_NONE), stroke(0, 0x4F)},
      {keysym(SDLK_PAGEUP, KMOD_NONE), stroke(0, 0x49)},
      {keysym(SDLK_PAGEDOWN, KMOD_NONE), stroke(0, 0x51)},
      {keysym(SDLK_INSERT, KMOD_NONE), stroke(0, 0x52)},
      {keysym(SDLK_DELETE, KMOD_NONE), stroke(0, 0x53)},
      {keysym(SDLK_LEFT, KMOD_LSHIFT), stroke(0, 0x4B)},
      {keysym(SDLK_LEFT, KMOD_LCTRL), stroke(0, 0x73)},
      {keysym(SDLK_PAGEUP, KMOD_RCTRL), stroke(0, 0x84)},
      // The reader's controls: keys the program's BIOS call stores no
      // keystroke for, and Ctrl+F5, whose keystroke the program ignores.
      {keysym(SDLK_UP, KMOD_LCTRL), {HostKey::Kind::volumeUp, {}}},
      {keysym(SDLK_DOWN, KMOD_RCTRL), {HostKey::Kind::volumeDown, {}}},
      {keysym(SDLK_DELETE, KMOD_LCTRL), {HostKey::Kind::muteKey, {}}},
      {keysym(SDLK_UP, KMOD_LALT), nothing},
      {keysym(SDLK_PAUSE, KMOD_NONE), {HostKey::Kind::pauseKey, {}}},
      {keysym(SDLK_F12, KMOD_NONE), {HostKey::Kind::pauseKey, {}}},
      {keysym(SDLK_F5, KMOD_LCTRL), {HostKey::Kind::screenshotKey, {}}},
      {keysym(SDLK_KP_8, KMOD_NONE), stroke(0, 0x48)},
      {keysym(SDLK_KP_8, KMOD_NUM), nothing},
      {keysym(SDLK_KP_3, KMOD_NONE), stroke(0, 0x51)},
      {keysym(SDLK_RETURN, KMOD_NONE), stroke(0x0D, 0x1C)},
      {keysym(SDLK_KP_ENTER, KMOD_NONE), stroke(0x0D, 0x1C)},
      {keysym(SDLK_ESCAPE, KMOD_NONE), stroke(0x1B, 0x01)},
      {keysym(SDLK_BACKSPACE, KMOD_NONE), stroke(0x08, 0x0E)},
      {keysym(SDLK_TAB, KMOD_NONE), stroke(0x09, 0x0F)},
      {keysym(SDLK_TAB, KMOD_LSHIFT), stroke(0, 0x0F)},
      {keysym(SDLK_F1, KMOD_NONE), stroke(0, 0x3B)},
      {keysym(SDLK_F10, KMOD_NONE), stroke(0, 0x44)},
      {keysym(SDLK_F1, KMOD_LSHIFT), stroke(0, 0x54)},
      {keysym(SDLK_F10, KMOD_RSHIFT), stroke(0, 0x5D)},
      {keysym(SDLK_F1, KMOD_LCTRL), stroke(0, 0x5E)},
      {keysym(SDLK_F10, KMOD_LCTRL), stroke(0, 0x67)},
      {keysym(SDLK_F1, KMOD_LALT), stroke(0, 0x68)},
      {keysym(SDLK_F10, KMOD_LALT), stroke(0, 0x71)},
      {keysym(SDLK_F5, KMOD_LALT | KMOD_LCTRL), stroke(0, 0x6C)},
      {keysym(SDLK_F11, KMOD_NONE), nothing},
      {keysym(SDLK_c, KMOD_LCTRL), brk},
      {keysym(SDLK_PAUSE, KMOD_RCTRL), brk},
      {keysym(SDLK_CANCEL, KMOD_NONE), brk},
      {keysym(SDLK_q, KMOD_LALT), stroke(0, 0x10)},
      {keysym(SDLK_1, KMOD_LALT), stroke(0, 0x78)},
      {keysym(SDLK_a, KMOD_LCTRL), stroke(0x01, 0x1E)},
      {keysym(SDLK_a, KMOD_NONE), nothing},
      {keysym(SDLK_a, KMOD_RALT), nothing},
      {keysym(SDLK_SPACE, KMOD_NONE), nothing},
      {keysym(SDLK_RETURN, KMOD_LALT), {HostKey::Kind::toggleFullScreen, {}}},
      {keysym(SDLK_LEFT, KMOD_LALT), {HostKey::Kind::back, {}}},
      {keysym(SDLK_KP_4, KMOD_LALT), {HostKey::Kind::back, {}}},
      {keysym(SDLK_RIGHT, KMOD_LALT), nothing},
      // The typing line's: Alt+/ and Alt+Down, which the program is never
      // given, and Alt+B, taken from it; AltGr+B types text.
      {keysym(SDLK_SLASH, KMOD_LALT), {HostKey::Kind::findKey, {}}},
      {keysym(SDLK_b, KMOD_LALT), {HostKey::Kind::bookmarkKey, {}}},
      {keysym(SDLK_b, KMOD_LALT | KMOD_LSHIFT), {HostKey::Kind::bookmarkKey, {}}},
      {keysym(SDLK_b, KMOD_RALT), nothing},
      {keysym(SDLK_DOWN, KMOD_LALT), {HostKey::Kind::bookmarksKey, {}}},
      {keysym(SDLK_SLASH, KMOD_NONE), nothing},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(keyPressFor(c.key), c.press) << SDL_GetKeyName(c.key.sym) << " mod " << c.key.mod;
  }
}

// SDL's scan codes and the page's `code` names reach the one place table:
// each place from exactly one SDL scan code, and the same place as its name.
TEST(SdlKeys, EachPlaceHasOneScanCodeAndTheNameThePageGivesIt) {
  std::map<KeyPlace, int> reached;
  for (int scancode = 0; scancode < SDL_NUM_SCANCODES; ++scancode) {
    if (const std::optional<KeyPlace> place = keyPlaceAt(static_cast<SDL_Scancode>(scancode))) ++reached[*place];
  }
  for (int place = 0; place <= static_cast<int>(KeyPlace::numpadDecimal); ++place) {
    EXPECT_EQ(reached[static_cast<KeyPlace>(place)], 1) << "place " << place;
  }
  const std::pair<SDL_Scancode, std::string_view> kSamePlace[] = {
      {SDL_SCANCODE_A, "KeyA"},
      {SDL_SCANCODE_Z, "KeyZ"},
      {SDL_SCANCODE_1, "Digit1"},
      {SDL_SCANCODE_0, "Digit0"},
      {SDL_SCANCODE_GRAVE, "Backquote"},
      {SDL_SCANCODE_APOSTROPHE, "Quote"},
      {SDL_SCANCODE_NONUSHASH, "IntlHash"},
      {SDL_SCANCODE_NONUSBACKSLASH, "IntlBackslash"},
      {SDL_SCANCODE_KP_MINUS, "NumpadSubtract"},
      {SDL_SCANCODE_KP_PERIOD, "NumpadDecimal"},
      {SDL_SCANCODE_KP_0, "Numpad0"},
  };
  for (const auto& [scancode, code] : kSamePlace) {
    EXPECT_EQ(keyPlaceAt(scancode), keyPlaceNamed(code)) << code;
    EXPECT_NE(pcScanCode(scancode), 0) << code;
  }
  for (int i = 0; i < 26; ++i) {
    const char letter = static_cast<char>('a' + i);
    EXPECT_EQ(pcScanCode(static_cast<SDL_Scancode>(SDL_SCANCODE_A + i)), pc::printableKeystroke(letter)->scan)
        << letter;
  }
}

TEST(SdlKeys, TextBecomesCodePage437WithTheKeysScanCode) {
  EXPECT_EQ(textKeystrokes("a", 0x1E), (std::vector<pc::Keystroke>{{'a', 0x1E}}));
  EXPECT_EQ(textKeystrokes(" ", 0x39), (std::vector<pc::Keystroke>{{' ', 0x39}}));
  EXPECT_EQ(textKeystrokes("\xc3\xa9\xc3\x9f", 0x1A), (std::vector<pc::Keystroke>{{0x82, 0x1A}, {0xE1, 0}}));
  EXPECT_EQ(textKeystrokes("\xe2\x82\xac", 0x12), std::vector<pc::Keystroke>{}) << "no euro sign in code page 437";
  EXPECT_EQ(textKeystrokes("\xe2\x98\xba", 0), std::vector<pc::Keystroke>{}) << "no layout types the pictures";
  EXPECT_EQ(pcScanCode(SDL_SCANCODE_Q), 0x10);
  EXPECT_EQ(pcScanCode(SDL_SCANCODE_0), 0x0B);
  EXPECT_EQ(pcScanCode(SDL_SCANCODE_M), 0x32);
  EXPECT_EQ(pcScanCode(SDL_SCANCODE_SLASH), 0x35);
  EXPECT_EQ(pcScanCode(SDL_SCANCODE_F13), 0);
}

TEST(RendererChoice, TheGpuWhenThereIsOneElseSoftware) {
  using S = RendererSetting;
  EXPECT_TRUE(triesAcceleratedRenderer(S::automatic, true));
  EXPECT_FALSE(triesAcceleratedRenderer(S::automatic, false)) << "no GPU to reach: not even made";
  EXPECT_TRUE(triesAcceleratedRenderer(S::gpu, false));
  EXPECT_FALSE(triesAcceleratedRenderer(S::software, true));

  struct Case {
    AcceleratedReport report;
    bool software;
  };
  const Case cases[] = {
      {{"opengl", SDL_RENDERER_ACCELERATED, "llvmpipe (LLVM 15.0.6, 256 bits)"}, true},
      {{"opengles2", SDL_RENDERER_ACCELERATED, "softpipe"}, true},
      {{"opengl", SDL_RENDERER_ACCELERATED, "Mesa X11 Software Rasterizer"}, true},
      {{"software", SDL_RENDERER_SOFTWARE, ""}, true},
      {{"opengl", SDL_RENDERER_SOFTWARE | SDL_RENDERER_TARGETTEXTURE, "Mesa Intel(R) UHD Graphics 620"}, true},
      {{"opengl", SDL_RENDERER_ACCELERATED, "Mesa Intel(R) UHD Graphics 620 (KBL GT2)"}, false},
      {{"opengl", SDL_RENDERER_ACCELERATED, "AMD Radeon RX 6600 (radeonsi, navi23, LLVM 15.0.6, DRM 3.49)"}, false},
      {{"opengles2", SDL_RENDERER_ACCELERATED, "NVIDIA GeForce GTX 1060/PCIe/SSE2"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.report.name + " " + c.report.gl_renderer);
    EXPECT_EQ(isSoftwareRasteriser(c.report), c.software);
    EXPECT_EQ(keepsAcceleratedRenderer(S::automatic, c.report), !c.software);
    EXPECT_TRUE(keepsAcceleratedRenderer(S::gpu, c.report));
    EXPECT_FALSE(keepsAcceleratedRenderer(S::software, c.report));
  }
}

TEST(WindowLayout, LargestWholeMultipleCentredOnBlack) {
  struct Case {
    PixelSize output;
    Aspect aspect;
    PixelRect place;
  };
  const Case cases[] = {
      {{720, 400}, Aspect::squarePixels, {0, 0, 720, 400}},
      {{1440, 800}, Aspect::squarePixels, {0, 0, 1440, 800}},
      {{1920, 1080}, Aspect::squarePixels, {240, 140, 1440, 800}},
      {{2200, 1300}, Aspect::squarePixels, {20, 50, 2160, 1200}},
      {{1920, 1080}, Aspect::vgaMonitor, {240, 0, 1440, 1080}},
      {{1920, 1200}, Aspect::vgaMonitor, {240, 60, 1440, 1080}},
      // Smaller than the frame: shrunk to fit, aspect kept.
      {{1000, 450}, Aspect::vgaMonitor, {200, 0, 600, 450}},
      {{360, 400}, Aspect::squarePixels, {0, 100, 360, 200}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(frameRectIn(c.output, c.aspect), c.place) << c.output.width << "x" << c.output.height;
  }
  EXPECT_EQ(largestScaleWithin({1920, 1040}, Aspect::squarePixels), 2);
  EXPECT_EQ(largestScaleWithin({3840, 2100}, Aspect::squarePixels), 5);
  EXPECT_EQ(largestScaleWithin({1920, 1040}, Aspect::vgaMonitor), 1);
  EXPECT_EQ(largestScaleWithin({640, 480}, Aspect::squarePixels), 1);
  EXPECT_EQ(frameSizeAt(3, Aspect::vgaMonitor), (PixelSize{2160, 1620}));
}

// The 4:3 picture's rows at 1x to 4x: in order, every frame line the same
// height to the 400th of a row, a row that mixes two lines only where a
// line's edge crosses it, every other row a copy of one line.
TEST(MonitorRows, EveryLineTheSameHeightAndOnlyEdgeRowsMixed) {
  for (const int scale : {1, 2, 3, 4}) {
    const int rows = 540 * scale;
    SCOPED_TRACE(rows);
    std::vector<int> parts_of_line(400, 0);
    int mixed = 0;
    int previous_line = 0;
    for (int row = 0; row < rows; ++row) {
      const MonitorRow shows = monitorRow(row, rows);
      ASSERT_GE(shows.line, previous_line);
      ASSERT_LE(shows.line, previous_line + 1) << "row " << row << " skips a line";
      ASSERT_GE(shows.next_parts, 0);
      ASSERT_LT(shows.next_parts, kRowParts);
      ASSERT_LT(shows.line + (shows.next_parts > 0 ? 1 : 0), 400);
      parts_of_line[static_cast<std::size_t>(shows.line)] += kRowParts - shows.next_parts;
      if (shows.next_parts > 0) parts_of_line[static_cast<std::size_t>(shows.line + 1)] += shows.next_parts;
      // The row's top and bottom, in 400ths of a row, as lines of rows/400
      // rows each: one line, or a line's edge between them.
      const bool edge_inside = (kRowParts * row) / rows != (kRowParts * row + kRowParts - 1) / rows;
      EXPECT_EQ(shows.next_parts > 0, edge_inside) << "row " << row;
      if (shows.next_parts > 0) ++mixed;
      previous_line = shows.line + (shows.next_parts > 0 ? 1 : 0);
    }
    EXPECT_EQ(previous_line, 399);
    for (int line = 0; line < 400; ++line) {
      ASSERT_EQ(parts_of_line[static_cast<std::size_t>(line)], rows) << "line " << line;
    }
    // A line's edge falls on a row's edge only where line * rows / 400 is
    // whole: every 20th line at 1x and 3x, every 10th at 2x, every 5th at 4x.
    const int edges_between_rows = (scale == 4 ? 80 : scale == 2 ? 40 : 20) - 1;
    EXPECT_EQ(mixed, 399 - edges_between_rows);
  }
}

TEST(MonitorRows, AMixedRowIsTheLinesMixByTheirParts) {
  auto image = std::make_unique<render::FrameImage>();
  image->pixels.fill(0);
  std::fill(image->pixels.begin() + 11 * 720, image->pixels.begin() + 12 * 720, 0xFF8001);
  std::vector<std::uint32_t> row(720);
  const struct {
    MonitorRow shows;
    std::uint32_t pixel;
  } cases[] = {
      {{11, 0}, 0xFF8001},   {{10, 0}, 0x000000},   {{10, 100}, 0x402000},  // 255 / 4 = 63.75, 128 / 4 = 32, 1 / 4
      {{11, 300}, 0x402000}, {{11, 140}, 0xA65301},                         // 255 * 0.65 = 165.75, 128 * 0.65 = 83.2
  };
  for (const auto& c : cases) {
    drawMonitorRow(*image, c.shows, row);
    EXPECT_EQ(row[0], c.pixel) << c.shows.line << " " << c.shows.next_parts;
    EXPECT_EQ(row[719], c.pixel);
  }
}

// A screen with a box drawn in double lines, shades and accented text.
pc::Frame boxedScreen() {
  pc::Frame frame = blankFrame();
  putText(frame, 0, 0, "\xC9\xCD\xCD\xBB", 0x1F);
  putText(frame, 1, 0, "\xBA\xB1\xDB\xBA caf\x82", 0x1F);
  putText(frame, 24, 76, "\xC8\xCD\xCD\xBC", 0x1F);
  return frame;
}

// Ctrl+Insert puts the screen's text on the clipboard and gives the program
// no key; Insert alone stays the program's.
TEST_F(WindowFrontEndTest, CtrlInsertCopiesTheScreensTextAndTheProgramSeesNoKey) {
  auto window = open({Aspect::vgaMonitor, 1, false});
  ASSERT_NE(window, nullptr);
  SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  SDL_SetClipboardText("");
  const pc::Frame frame = boxedScreen();
  window->presentFrame(frame);
  SDL_Event events[] = {
      keyDown(SDLK_INSERT, SDL_SCANCODE_INSERT, KMOD_LCTRL),
      keyDown(SDLK_INSERT, SDL_SCANCODE_INSERT, KMOD_NONE),
      keyDown(SDLK_INSERT, SDL_SCANCODE_INSERT, KMOD_RCTRL),
  };
  for (SDL_Event& event : events) SDL_PushEvent(&event);
  RecordingInput input;
  window->pollInput({}, input);
  EXPECT_EQ(input.keys, std::vector<pc::Keystroke>{pc::kKeyInsert});
  char* copied = SDL_GetClipboardText();
  const std::string text = copied;
  SDL_free(copied);
  EXPECT_EQ(text, screenAsText(frame.text));
  EXPECT_EQ(text.substr(0, text.find('\n')), "\u2554\u2550\u2550\u2557" + std::string(76, ' '));
  const std::string second_row = "\u2551\u2592\u2588\u2551 caf\u00e9";
  EXPECT_EQ(text.substr(text.find('\n') + 1, second_row.size()), second_row);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 25);
}

// The title names the issue, says from the start that no sound reaches a
// device, shows a note for the reader before it, and once the program has
// ended, says that a key closes the window.
TEST_F(WindowFrontEndTest, TheTitleNamesTheIssueAndSaysWhatTheReaderShouldKnow) {
  const testing_support::TempDir folder;
  const std::string issue = "ZUV issue #5 (August 1995)";
  const struct {
    const char* driver;
    std::string title;
  } cases[] = {
      {"dummy", issue + " \u2014 no sound device"},
      {"disk", issue},  // writing its samples to a file in the test's folder
  };
  setenv("SDL_DISKAUDIOFILE", (folder / "sound.raw").c_str(), 1);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.driver);
    setenv("SDL_AUDIODRIVER", c.driver, 1);
    auto window = open({});
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->title(), c.title);
  }
  setenv("SDL_AUDIODRIVER", "dummy", 1);

  auto window = open({});
  ASSERT_NE(window, nullptr);
  // A long read: its progress follows, and goes when the read is over.
  window->fileProgress(pc::FileProgress{"zuv-05.txt", 16 << 20, 4 << 20, 3 * pc::kNsPerSecond});
  EXPECT_EQ(window->title(), issue + " \u2014 no sound device \u2014 reading zuv-05.txt: 25 % of 16.0 MiB");
  window->fileProgress(std::nullopt);
  EXPECT_EQ(window->title(), issue + " \u2014 no sound device");
  // A note for the reader stands before the title, the next in its place.
  window->showNote("zuv-05.txt:70: section 2 moved");
  EXPECT_EQ(window->title(), "zuv-05.txt:70: section 2 moved \u2014 " + issue + " \u2014 no sound device");
  window->showNote("zuv-05.txt: every section starts where the layout starts it");
  window->holdTime(pc::EmulatedTime{});
  EXPECT_EQ(window->title(),
            "zuv-05.txt: every section starts where the layout starts it \u2014 " + issue + " \u2014 no sound device");
  SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  SDL_Event key = keyDown(SDLK_SPACE, SDL_SCANCODE_SPACE, KMOD_NONE);
  SDL_PushEvent(&key);
  window->programEnded(boxedScreen(), 0);
  EXPECT_EQ(window->title(), issue + " \u2014 ended: a key closes the window");
}

// The X server's clipboard: another program (xclip) reads the screen's text
// from the window on an Xvfb server of the test's own, reached only through
// an abstract socket, with no lock file, so that nothing is left behind.
// It never resets: an X server resets when its last client leaves, and a
// window opened again meanwhile (a test's second window) is refused.
class XvfbServer {
 public:
  explicit XvfbServer(const char* screen = "1024x768x24") {
    int display_pipe[2];
    if (pipe(display_pipe) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(display_pipe[1], 3);
      const int null = ::open("/dev/null", O_WRONLY);
      dup2(null, 1);
      dup2(null, 2);
      execlp("Xvfb", "Xvfb", "-displayfd", "3", "-nolisten", "tcp", "-nolisten", "unix", "-nolock", "-noreset",
             "-screen", "0", screen, static_cast<char*>(nullptr));
      _exit(127);
    }
    close(display_pipe[1]);
    std::string number;
    char c = 0;
    while (read(display_pipe[0], &c, 1) == 1 && c != '\n') number.push_back(c);
    close(display_pipe[0]);
    if (!number.empty()) display_ = ":" + number;
  }
  ~XvfbServer() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  XvfbServer(const XvfbServer&) = delete;
  XvfbServer& operator=(const XvfbServer&) = delete;
  const std::string& display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

bool onPath(const char* program) {
  return std::system((std::string("command -v ") + program + " >/dev/null 2>&1").c_str()) == 0;
}

// Windows of this process on an X server of the test's own (SDL's x11
// driver, no sound device), DISPLAY the server's while it lives. On X11,
// libX11 keeps its locale modifiers and SDL its D-Bus connection (for input
// methods) until the process ends: no leaks of the window's, so the leak
// checker passes over what is allocated meanwhile.
class WindowsOnXvfb {
 public:
  WindowsOnXvfb() {
    if (!started()) return;
    setenv("DISPLAY", server_.display().c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
  }
  ~WindowsOnXvfb() { unsetenv("DISPLAY"); }
  WindowsOnXvfb(const WindowsOnXvfb&) = delete;
  WindowsOnXvfb& operator=(const WindowsOnXvfb&) = delete;

  bool started() const { return !server_.display().empty(); }
  // A window of `aspect` at 1x drawing in software; none (and a failure)
  // when it does not open.
  std::unique_ptr<WindowFrontEnd> open(Aspect aspect) const {
    std::string error;
    auto window = WindowFrontEnd::open({aspect, 1, false, RendererSetting::software}, &error);
    EXPECT_NE(window, nullptr) << error;
    return window;
  }

 private:
#if defined(__SANITIZE_ADDRESS__)
  __lsan::ScopedDisabler kept_until_the_end_;
#endif
  XvfbServer server_;
};

TEST(WindowClipboard, CtrlInsertPutsTheScreenOnTheDesktopsClipboard) {
  if (!onPath("Xvfb") || !onPath("xclip")) GTEST_SKIP() << "needs xvfb and xclip (scripts/deps.sh installs them)";
  const WindowsOnXvfb desktop;
  ASSERT_TRUE(desktop.started()) << "Xvfb did not start";
  auto window = desktop.open(Aspect::vgaMonitor);
  ASSERT_NE(window, nullptr);
  const pc::Frame frame = boxedScreen();
  window->presentFrame(frame);
  SDL_Event copy = keyDown(SDLK_INSERT, SDL_SCANCODE_INSERT, KMOD_LCTRL);
  SDL_PushEvent(&copy);
  RecordingInput input;
  window->pollInput({}, input);
  EXPECT_TRUE(input.keys.empty());

  // xclip asks the window for the selection: the window answers while it
  // takes its events.
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  const pid_t xclip = fork();
  if (xclip == 0) {
    dup2(out[1], 1);
    execlp("xclip", "xclip", "-o", "-selection", "clipboard", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(out[1]);
  fcntl(out[0], F_SETFL, O_NONBLOCK);
  std::string pasted;
  const std::int64_t deadline = hostMonotonicNs() + 10 * pc::kNsPerSecond;
  for (;;) {
    char buffer[4096];
    const ssize_t got = read(out[0], buffer, sizeof buffer);
    if (got > 0) {
      pasted.append(buffer, static_cast<std::size_t>(got));
      continue;
    }
    if (got == 0 || hostMonotonicNs() > deadline) break;
    window->pollInput({}, input);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  close(out[0]);
  int status = 0;
  waitpid(xclip, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(pasted, screenAsText(frame.text));
}

// What an x11-utils or xdotool command says of `display`.
std::string askDisplay(const std::string& display, const std::string& command) {
  std::string said;
  FILE* pipe = popen(("LC_ALL=C.UTF-8 DISPLAY=" + display + " " + command + " 2>/dev/null").c_str(), "r");
  if (pipe == nullptr) return said;
  char buffer[4096];
  for (std::size_t got; (got = fread(buffer, 1, sizeof buffer, pipe)) > 0;) said.append(buffer, got);
  pclose(pipe);
  return said;
}

// Waits up to `seconds` for `holds` to hold.
bool waitFor(const std::function<bool()>& holds, int seconds = 10) {
  const std::int64_t deadline_ns = hostMonotonicNs() + seconds * pc::kNsPerSecond;
  while (!holds()) {
    if (hostMonotonicNs() > deadline_ns) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

// The viewer itself, zuv, on an X server of the test's own, reading the
// issue at host speed with no sound device: its window seen from outside,
// as the window manager and the desktop see it.
class ZuvOnDisplay {
 public:
  ZuvOnDisplay(const std::string& display, const std::filesystem::path& folder) : display_(display) {
    std::filesystem::copy_file(std::filesystem::path(ZUV_ISSUE_DIR) / "zuv-05.txt", folder / "zuv-05.txt");
    pid_ = fork();
    if (pid_ == 0) {
      if (chdir(folder.c_str()) != 0) _exit(127);
      const int null = ::open("/dev/null", O_RDWR);
      dup2(null, 0);
      dup2(null, 1);
      dup2(null, 2);
      setenv("DISPLAY", display.c_str(), 1);
      setenv("SDL_VIDEODRIVER", "x11", 1);
      setenv("SDL_AUDIODRIVER", "dummy", 1);
      setenv("ZUV_FRONTEND", "window", 1);
      setenv("ZUV_SPEED", "host", 1);
      setenv("XDG_STATE_HOME", folder.c_str(), 1);  // the reading kept at the end stays in the test's folder
      execl(ZUV_PROGRAM, "zuv", static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  ~ZuvOnDisplay() {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  ZuvOnDisplay(const ZuvOnDisplay&) = delete;
  ZuvOnDisplay& operator=(const ZuvOnDisplay&) = delete;

  std::string ask(const std::string& command) const { return askDisplay(display_, command); }
  // The viewer's window (its class is "zuv"), once it is there; "" before.
  std::string window() const {
    const std::string tree = ask("xwininfo -root -tree");
    const std::size_t mark = tree.find(": (\"zuv\" \"zuv\")");
    if (mark == std::string::npos) return "";
    const std::size_t line = tree.rfind('\n', mark) + 1;
    const std::size_t id = tree.find_first_not_of(' ', line);
    return tree.substr(id, tree.find(' ', id) - id);
  }

 private:
  std::string display_;
  pid_t pid_ = -1;
};

// The title the X server holds for a window manager to show (_NET_WM_NAME,
// UTF-8), em dash and all: no sound device while the issue is read, and
// after Esc has ended the program, that a key closes the window.
TEST(WindowOnTheDesktop, TheTitleReachesTheWindowManagerWhole) {
  if (!onPath("Xvfb") || !onPath("xprop") || !onPath("xdotool")) {
    GTEST_SKIP() << "needs xvfb, x11-utils and xdotool (scripts/deps.sh installs them)";
  }
  XvfbServer server;
  ASSERT_FALSE(server.display().empty()) << "Xvfb did not start";
  const testing_support::TempDir folder;
  const ZuvOnDisplay zuv(server.display(), folder.path());
  std::string id, said;
  // The Esc is read once the title animation has run (about 9 s at host
  // speed), so the wait is long enough for a loaded machine.
  const auto titleIs = [&](const std::string& title) {
    return waitFor(
        [&] {
          id = zuv.window();
          said = id.empty() ? "" : zuv.ask("xprop -id " + id + " _NET_WM_NAME");
          return said == "_NET_WM_NAME(UTF8_STRING) = \"" + title + "\"\n";
        },
        30);
  };
  const std::string issue = "ZUV issue #5 (August 1995)";
  ASSERT_TRUE(titleIs(issue + " \u2014 no sound device")) << said;
  // Esc through the X server's test extension, to the window given the focus.
  zuv.ask("xdotool windowfocus --sync " + id + " key Escape");
  EXPECT_TRUE(titleIs(issue + " \u2014 ended: a key closes the window")) << said;
}

// Under a window manager (openbox) on a 1920x1080 screen, the default
// window with the frame the manager puts round it lies inside the screen:
// 2x (1440x1080) would leave the frame's title bar and foot outside, so it
// is 1x, centred.
TEST(WindowOnTheDesktop, TheDefaultWindowWithItsFrameLiesInsideTheScreen) {
  if (!onPath("Xvfb") || !onPath("xwininfo") || !onPath("openbox")) {
    GTEST_SKIP() << "needs xvfb, x11-utils and openbox (scripts/deps.sh installs them)";
  }
  XvfbServer server("1920x1080x24");
  ASSERT_FALSE(server.display().empty()) << "Xvfb did not start";
  const testing_support::TempDir folder;
  const pid_t manager = fork();
  if (manager == 0) {
    const int null = ::open("/dev/null", O_RDWR);
    dup2(null, 1);
    dup2(null, 2);
    setenv("DISPLAY", server.display().c_str(), 1);
    setenv("HOME", folder.path().c_str(), 1);  // openbox's own files go in the test's folder
    execlp("openbox", "openbox", static_cast<char*>(nullptr));
    _exit(127);
  }
  EXPECT_TRUE(waitFor([&] {
    return askDisplay(server.display(), "xprop -root _NET_SUPPORTING_WM_CHECK").find("window id") != std::string::npos;
  })) << "openbox did not start";
  {
    const ZuvOnDisplay zuv(server.display(), folder.path());
    std::string seen;
    EXPECT_TRUE(waitFor([&] {
      const std::string id = zuv.window();
      if (id.empty()) return false;
      const std::string extents = zuv.ask("xprop -id " + id + " _NET_FRAME_EXTENTS");
      const std::string geometry = zuv.ask("xwininfo -id " + id);
      seen = extents + geometry;
      int left = -1, right = -1, top = -1, bottom = -1;
      std::sscanf(extents.c_str(), "_NET_FRAME_EXTENTS(CARDINAL) = %d, %d, %d, %d", &left, &right, &top, &bottom);
      const auto field = [&](const char* name) {
        const std::size_t at = geometry.find(name);
        return at == std::string::npos ? 0 : std::atoi(geometry.c_str() + at + std::strlen(name));
      };
      const int x = field("Absolute upper-left X:"), y = field("Absolute upper-left Y:");
      const int width = field("Width:"), height = field("Height:");
      return top > 0 && x - left >= 0 && y - top >= 0 && x + width + right <= 1920 && y + height + bottom <= 1080 &&
             width > 0 && width % 720 == 0 && height == width / 4 * 3;
    })) << seen;
  }
  kill(manager, SIGTERM);
  waitpid(manager, nullptr, 0);
}

}  // namespace
}  // namespace frontends::window

namespace frontends::window {
namespace {

// Pause holds time at the sync point until the next key (not a modifier
// alone), which the program never sees; keys before the pause key reach it;
// a break key ends the pause and reaches the program at the next sync point.
TEST_F(WindowFrontEndTest, PauseHoldsTimeUntilTheNextKeyWhichTheProgramNeverSees) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  auto window = open({Aspect::squarePixels, 1, false});
  ASSERT_NE(window, nullptr);
  SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  const std::string issue = window->title();
  window->holdTime(pc::EmulatedTime{});
  SDL_Event before[] = {
      keyDown(SDLK_DOWN, SDL_SCANCODE_DOWN, KMOD_NONE),
      keyDown(SDLK_PAUSE, SDL_SCANCODE_PAUSE, KMOD_NONE),
      keyDown(SDLK_LSHIFT, SDL_SCANCODE_LSHIFT, KMOD_LSHIFT),
  };
  for (SDL_Event& event : before) SDL_PushEvent(&event);
  RecordingInput input;
  window->pollInput({}, input);
  EXPECT_EQ(input.keys, std::vector<pc::Keystroke>{pc::kKeyDown});
  EXPECT_EQ(window->title(), issue + " \u2014 paused \u2014 a key goes on");

  // The hold lasts until a key comes, however far real time runs past the
  // machine; the key and its text go nowhere.
  std::thread typist([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    SDL_Event key = keyDown(SDLK_x, SDL_SCANCODE_X, KMOD_NONE);
    SDL_Event text = textInput("x");
    SDL_PushEvent(&key);
    SDL_PushEvent(&text);
  });
  const std::int64_t start = hostMonotonicNs();
  window->holdTime(pc::EmulatedTime{kFrameNs});
  typist.join();
  EXPECT_GE(hostMonotonicNs() - start, 400 * pc::kNsPerMs);
  EXPECT_EQ(window->title(), issue);
  input.keys.clear();
  window->pollInput({}, input);
  EXPECT_TRUE(input.keys.empty());
  // Real time went on while emulated time stood still: the frames after
  // are not raced through to catch up, each is held to its own time.
  window->holdTime(pc::EmulatedTime{2 * kFrameNs});
  const std::int64_t resumed = hostMonotonicNs();
  window->holdTime(pc::EmulatedTime{3 * kFrameNs});
  EXPECT_GE(hostMonotonicNs() - resumed, kFrameNs / 2);

  SDL_Event pause = keyDown(SDLK_F12, SDL_SCANCODE_F12, KMOD_NONE);
  SDL_PushEvent(&pause);
  // SDL hands out what was pushed after the last poll's end mark at the
  // poll after.
  window->pollInput({}, input);
  window->pollInput({}, input);
  EXPECT_EQ(window->title(), issue + " \u2014 paused \u2014 a key goes on");
  std::thread breaker([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    SDL_Event brk = keyDown(SDLK_c, SDL_SCANCODE_C, KMOD_LCTRL);
    SDL_PushEvent(&brk);
  });
  window->holdTime(pc::EmulatedTime{4 * kFrameNs});
  breaker.join();
  EXPECT_EQ(input.breaks, 0);
  window->pollInput({}, input);
  EXPECT_EQ(input.breaks, 1);
  EXPECT_TRUE(input.keys.empty());
}

// The mute and volume keys say in the title what they did, and give the
// program nothing.
TEST_F(WindowFrontEndTest, MuteAndVolumeKeysSayTheLevelInTheTitle) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  WindowSettings settings{Aspect::squarePixels, 1, false};
  settings.sound.volume = 60;
  auto window = open(settings);
  ASSERT_NE(window, nullptr);
  SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  const std::string issue = window->title();
  const struct {
    SDL_Keycode key;
    std::string says;
  } steps[] = {
      {SDLK_UP, "volume 70%"},
      {SDLK_DELETE, "muted"},
      {SDLK_DELETE, "volume 70%"},
      {SDLK_DOWN, "volume 60%"},
  };
  RecordingInput input;
  for (const auto& step : steps) {
    SDL_Event key = keyDown(step.key, SDL_GetScancodeFromKey(step.key), KMOD_LCTRL);
    SDL_PushEvent(&key);
    window->pollInput({}, input);
    EXPECT_EQ(window->title(), step.says + " \u2014 " + issue);
  }
  EXPECT_TRUE(input.keys.empty());
}

std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The PNG's size from its header.
PixelSize pngSize(const std::string& png) {
  const auto at = [&png](std::size_t i) { return static_cast<int>(static_cast<unsigned char>(png[i])); };
  return {at(16) << 24 | at(17) << 16 | at(18) << 8 | at(19), at(20) << 24 | at(21) << 16 | at(22) << 8 | at(23)};
}

// Ctrl+F5 on a window of an X server saves the frame on screen in
// XDG_PICTURES_DIR: the 720x400 PNG byte for byte what zuv-capture's `png`
// writes of the same frame, and with the monitor's shape a 720x540 one
// beside it; the title says where they went. The program sees no key.
TEST(WindowPicture, CtrlF5SavesTheFrameAsZuvCapturesPng) {
  if (!onPath("Xvfb")) GTEST_SKIP() << "needs xvfb (scripts/deps.sh installs it)";
  const WindowsOnXvfb desktop;
  ASSERT_TRUE(desktop.started()) << "Xvfb did not start";
  const testing_support::TempDir folder;
  setenv("XDG_PICTURES_DIR", folder.path().c_str(), 1);
  const pc::Frame frame = sampleFrame();

  // zuv-capture's own picture of the frame, `at end png`.
  const std::string captured = (folder / "captured.png").string();
  headless::HeadlessFrontEnd capture(headless::parseCaptureScript("at end png " + captured + "\n"), false);
  capture.programEnded(frame, 0);
  ASSERT_TRUE(capture.outputErrors().empty());

  for (const Aspect aspect : {Aspect::squarePixels, Aspect::vgaMonitor}) {
    SCOPED_TRACE(aspect == Aspect::vgaMonitor ? "4:3" : "1:1");
    auto window = desktop.open(aspect);
    ASSERT_NE(window, nullptr);
    window->presentFrame(frame);
    SDL_Event picture = keyDown(SDLK_F5, SDL_SCANCODE_F5, KMOD_LCTRL);
    SDL_PushEvent(&picture);
    RecordingInput input;
    window->pollInput({}, input);
    EXPECT_TRUE(input.keys.empty());

    std::vector<std::filesystem::path> saved;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
      if (entry.path().filename().string().starts_with("zuv-05-")) saved.push_back(entry.path());
    }
    // The 720x400 picture's name is the shorter.
    std::sort(saved.begin(), saved.end(),
              [](const auto& a, const auto& b) { return a.string().size() < b.string().size(); });
    ASSERT_EQ(saved.size(), aspect == Aspect::vgaMonitor ? 2u : 1u);
    EXPECT_EQ(readFile(saved[0]), readFile(captured));
    EXPECT_NE(window->title().find("saved " + saved[0].string() + " (720x400)"), std::string::npos) << window->title();
    if (aspect == Aspect::vgaMonitor) {
      EXPECT_EQ(saved[1].filename().string(), saved[0].stem().string() + "-4x3.png");
      EXPECT_EQ(pngSize(readFile(saved[1])), (PixelSize{720, 540}));
      EXPECT_NE(window->title().find(saved[1].filename().string() + " (4:3)"), std::string::npos);
    }
    for (const auto& path : saved) std::filesystem::remove(path);
  }
  unsetenv("XDG_PICTURES_DIR");
}

// On the end screen Ctrl+F5 still saves a picture and the sound's keys
// close nothing; the next other key closes the window.
TEST_F(WindowFrontEndTest, OnTheEndScreenAPictureCanStillBeSaved) {
  const testing_support::TempDir folder;
  setenv("XDG_PICTURES_DIR", folder.path().c_str(), 1);
  auto window = open({Aspect::squarePixels, 1, false});
  ASSERT_NE(window, nullptr);
  SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  SDL_Event events[] = {
      keyDown(SDLK_F5, SDL_SCANCODE_F5, KMOD_LCTRL),
      keyDown(SDLK_DELETE, SDL_SCANCODE_DELETE, KMOD_LCTRL),
      keyDown(SDLK_SPACE, SDL_SCANCODE_SPACE, KMOD_NONE),
      keyDown(SDLK_a, SDL_SCANCODE_A, KMOD_NONE),
  };
  for (SDL_Event& event : events) SDL_PushEvent(&event);
  window->programEnded(boxedScreen(), 0);
  EXPECT_EQ(queuedEvents(), 1) << "the space closed the window, the key after it stays queued";
  int pictures = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
    pictures += entry.path().filename().string().starts_with("zuv-05-") ? 1 : 0;
  }
  EXPECT_EQ(pictures, 1);
  EXPECT_TRUE(window->title().starts_with("saved ") && window->title().ends_with("ended: a key closes the window"))
      << window->title();
  unsetenv("XDG_PICTURES_DIR");
}

// The pictures' names: the issue and the local time, a number added when
// the name is taken, so that no picture replaces another; the folder is
// XDG_PICTURES_DIR when it is an absolute path.
TEST(WindowPicture, NamesSayTheIssueAndTheTimeAndNeverReplaceAPicture) {
  std::tm when{};
  when.tm_year = 127;
  when.tm_mon = 0;
  when.tm_mday = 4;
  when.tm_hour = 6;
  when.tm_min = 5;
  when.tm_sec = 9;
  EXPECT_EQ(pictureNameStem("zuv-05", when), "zuv-05-20270104-060509");
  EXPECT_EQ(picturesFolder("/home/reader/Pictures"), "/home/reader/Pictures");
  EXPECT_EQ(picturesFolder(nullptr), ".");
  EXPECT_EQ(picturesFolder("Pictures"), ".");

  const testing_support::TempDir folder;
  const pc::Frame frame = sampleFrame();
  const std::vector<std::string> first = saveScreenPicture(frame, Aspect::squarePixels, folder.path(), "zuv-05-x");
  const std::vector<std::string> second = saveScreenPicture(frame, Aspect::vgaMonitor, folder.path(), "zuv-05-x");
  const std::vector<std::string> third = saveScreenPicture(frame, Aspect::squarePixels, folder.path(), "zuv-05-x");
  EXPECT_EQ(first, std::vector<std::string>{(folder / "zuv-05-x.png").string()});
  EXPECT_EQ(second,
            (std::vector<std::string>{(folder / "zuv-05-x-2.png").string(), (folder / "zuv-05-x-2-4x3.png").string()}));
  EXPECT_EQ(third, std::vector<std::string>{(folder / "zuv-05-x-3.png").string()});
  EXPECT_THROW(saveScreenPicture(frame, Aspect::squarePixels, folder / "missing", "zuv-05-x"), std::exception);
}

}  // namespace
}  // namespace frontends::window

namespace frontends::window {
namespace {

// The typing line in the window: Alt+/ opens it over the picture's bottom
// row, drawn by the shared renderer in the PC's own font; the word comes to
// it as text (Alt+/'s own text dropped), and no key reaches the program, a
// cursor key neither; Enter asks the reading's owner to find the word; Esc
// closes it, the row the program's again, and keys go to the program as
// ever.
TEST_F(WindowFrontEndTest, TheTypingLineShowsOverThePictureAndTheProgramGetsNoKey) {
  auto window = open({Aspect::squarePixels, 1, false});
  ASSERT_NE(window, nullptr);
  SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  const pc::Frame frame = sampleFrame();
  const auto shownAsRendered = [&window](const pc::Frame& expected) {
    const auto image = rendered(expected);
    PixelSize size{};
    const std::vector<std::uint32_t> shown = window->shownPixels(&size);
    return size == frameSizeAt(1, Aspect::squarePixels) &&
           std::equal(shown.begin(), shown.end(), image->pixels.begin());
  };
  window->presentFrame(frame);
  ASSERT_TRUE(shownAsRendered(frame));
  std::vector<SDL_Event> events = {keyDown(SDLK_SLASH, SDL_SCANCODE_SLASH, KMOD_LALT), textInput("/")};
  for (const char c : std::string_view("AdLib")) {
    const auto sym = static_cast<SDL_Keycode>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    events.push_back(keyDown(sym, SDL_SCANCODE_UNKNOWN, c >= 'A' && c <= 'Z' ? KMOD_LSHIFT : KMOD_NONE));
    events.push_back(textInput(std::string(1, c).c_str()));
  }
  events.push_back(keyDown(SDLK_DOWN, SDL_SCANCODE_DOWN, KMOD_NONE));
  events.push_back(keyDown(SDLK_RETURN, SDL_SCANCODE_RETURN, KMOD_NONE));
  for (SDL_Event& event : events) SDL_PushEvent(&event);
  RecordingInput input;
  window->pollInput({}, input);
  EXPECT_TRUE(input.keys.empty());
  EXPECT_EQ(window->typingLine().takeRequest(), (LineRequest{LineRequest::Kind::find, "AdLib", ChoiceList::hits, 0}));
  window->presentFrame(frame);
  pc::Frame with_line = frame;
  putOnBottomRow("Find: AdLib", with_line);
  EXPECT_TRUE(shownAsRendered(with_line));

  SDL_Event close_line[] = {keyDown(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, KMOD_NONE)};
  for (SDL_Event& event : close_line) SDL_PushEvent(&event);
  window->pollInput({}, input);
  EXPECT_TRUE(input.keys.empty()) << "the Esc was the line's";
  window->presentFrame(frame);
  EXPECT_TRUE(shownAsRendered(frame));
  SDL_Event down = keyDown(SDLK_DOWN, SDL_SCANCODE_DOWN, KMOD_NONE);
  SDL_PushEvent(&down);
  window->pollInput({}, input);
  EXPECT_EQ(input.keys, std::vector<pc::Keystroke>{pc::kKeyDown});
}

}  // namespace
}  // namespace frontends::window
