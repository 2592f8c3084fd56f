// The window's pixels shown from memory shared with an X server: what the
// server's window holds afterwards, read back over a connection of our own.
// Needs an X display; CTest runs these under a private Xvfb
// (tests/host/with_xvfb.sh) and they are skipped where there is none.
#include "host/window/x11_present.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include "host/screen_converter.h"
#include "host/window/window_video.h"
#include "host/window/x11_present.h"

// Xlib's headers last: their macros (None, Bool) would break the others.
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace host {
namespace {

class X11PresentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
    setenv("SDL_VIDEODRIVER", "x11", 1);
    setenv("SDL_RENDER_DRIVER", "software", 1);  // no GPU renderer: the window's own pixels
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    reader_ = XOpenDisplay(nullptr);
    ASSERT_NE(reader_, nullptr);
  }
  void TearDown() override {
    if (reader_) XCloseDisplay(reader_);
    SDL_Quit();  // all of it, as the program does: SDL's session bus too
  }

  // The pixels (0xRRGGBB) of a rectangle of the window as the server holds them.
  std::vector<uint32_t> ReadWindow(Window window, const SDL_Rect& r) {
    std::vector<uint32_t> pixels;
    XImage* image =
        XGetImage(reader_, window, r.x, r.y, unsigned(r.w), unsigned(r.h), AllPlanes, ZPixmap);
    if (!image) return pixels;
    for (int y = 0; y < r.h; ++y)
      for (int x = 0; x < r.w; ++x) pixels.push_back(uint32_t(XGetPixel(image, x, y)) & 0xFFFFFF);
    XDestroyImage(image);
    return pixels;
  }
  // Another client's drawing may reach the server after our request to read
  // it: read until it matches, for at most two seconds.
  std::vector<uint32_t> ReadWindowUntil(Window window, const SDL_Rect& r,
                                        const std::vector<uint32_t>& expected) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    std::vector<uint32_t> pixels;
    do {
      pixels = ReadWindow(window, r);
      if (pixels == expected) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    } while (std::chrono::steady_clock::now() < give_up);
    return pixels;
  }
  static Window XWindowOf(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    return SDL_GetWindowWMInfo(window, &info) ? info.info.x11.window : 0;
  }

  Display* reader_ = nullptr;
};

uint32_t Pattern(int x, int y) {
  return uint32_t(x * 4) << 16 | uint32_t(y * 5) << 8 | uint32_t(x ^ y);
}

TEST_F(X11PresentTest, ShownRectanglesReachTheWindowAndOnlyThem) {
  constexpr int kW = 64, kH = 48;
  SDL_Window* window = SDL_CreateWindow("test", 0, 0, kW, kH, 0);
  ASSERT_NE(window, nullptr) << SDL_GetError();
  {
    auto present = X11Present::Open(window);
    ASSERT_NE(present, nullptr);
    bool remade = false;
    SDL_Surface* canvas = present->Canvas(kW, kH, &remade);
    ASSERT_NE(canvas, nullptr);
    EXPECT_TRUE(remade);
    std::vector<uint32_t> expected;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        static_cast<uint32_t*>(canvas->pixels)[y * canvas->pitch / 4 + x] =
            0xFF000000u | Pattern(x, y);
        expected.push_back(Pattern(x, y));
      }
    const SDL_Rect whole{0, 0, kW, kH};
    present->Show(&whole, 1);
    EXPECT_EQ(ReadWindowUntil(XWindowOf(window), whole, expected), expected);

    // The next frame: everything drawn over, two rectangles shown.
    canvas = present->Canvas(kW, kH, &remade);
    ASSERT_NE(canvas, nullptr);
    EXPECT_FALSE(remade);
    SDL_FillRect(canvas, nullptr, 0xFF123456u);
    const SDL_Rect shown[2] = {{8, 4, 10, 6}, {40, 30, 24, 18}};
    for (const SDL_Rect& r : shown)
      for (int y = r.y; y < r.y + r.h; ++y)
        for (int x = r.x; x < r.x + r.w; ++x) expected[y * kW + x] = 0x123456;
    present->Show(shown, 2);
    EXPECT_EQ(ReadWindowUntil(XWindowOf(window), whole, expected), expected);

    // A new size: a new canvas, all black.
    canvas = present->Canvas(kW + 16, kH + 12, &remade);
    ASSERT_NE(canvas, nullptr);
    EXPECT_TRUE(remade);
    EXPECT_EQ(canvas->w, kW + 16);
    EXPECT_EQ(static_cast<uint32_t*>(canvas->pixels)[canvas->pitch / 4 * (kH + 11) + kW + 15],
              0xFF000000u);
  }
  SDL_DestroyWindow(window);
}

// The whole window as it draws without a renderer: the picture scaled into
// 4:3 at the top, again after only part of it changed.
TEST_F(X11PresentTest, TheWindowShowsTheScaledPictureAfterAPartialChange) {
  WindowVideo video;
  ASSERT_TRUE(video.Open(1, false, false)) << SDL_GetError();
  EXPECT_STREQ(video.renderer_name(), "shared memory");
  int width = 0, height = 0;
  WindowSizeFor(1, &width, &height);

  ScreenState state;
  state.mode = 0x13;
  for (int i = 0; i < 256 * 3; ++i) state.dac[i] = uint8_t((i * 7) & 63);
  state.video.resize(64000);
  for (int i = 0; i < 64000; ++i) state.video[i] = uint8_t(i % 320 + i / 320);
  ScreenConverter screen;
  screen.Update(state);
  video.Draw(screen, true);
  for (int y = 50; y < 60; ++y)
    for (int x = 100; x < 130; ++x) state.video[y * 320 + x] = 7;
  screen.Update(state);
  video.Draw(screen, false);

  const WindowLayout layout = LayoutFor(width, height);
  std::vector<uint32_t> scaled(size_t(layout.picture.w) * layout.picture.h);
  ScaleArea(screen.pixels().data(), 320, MakeAxisMap(320, layout.picture.w),
            MakeAxisMap(200, layout.picture.h), {0, 0, layout.picture.w, layout.picture.h},
            scaled.data(), layout.picture.w * 4);
  for (uint32_t& pixel : scaled) pixel &= 0xFFFFFF;
  const SDL_Rect picture{layout.picture.x, layout.picture.y, layout.picture.w, layout.picture.h};
  EXPECT_EQ(ReadWindowUntil(XWindowOf(video.window()), picture, scaled), scaled);
}

}  // namespace
}  // namespace host
