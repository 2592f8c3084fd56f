// The window host itself, drawing into memory (SDL's offscreen video) with
// a silent sound device that still pulls samples in real time.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "app/driver.h"
#include "host/runner.h"
#include "host/snapshot.h"
#include "host/window/sdl_frontend.h"
#include "host/window/window_geometry.h"
#include "host/window/window_video.h"
#include "platform/keyboard.h"
#include "platform/machine.h"
#include "platform/ports.h"
#include "platform/video.h"
#include "tests/host/tiny_pack.h"
#include "tests/host/virtual_pad.h"
#if QUILLROW_VIDEO
#include "host/video/video_writer.h"
#include "tests/host/decode_video.h"
#endif

namespace host {
namespace {

namespace fs = std::filesystem;

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    // A software rasteriser would be found out and dropped for the window's
    // own surface anyway; asking for SDL's software renderer on a plain
    // framebuffer keeps the OpenGL drivers, and what they leak at unload,
    // out of the tests.
    setenv("SDL_RENDER_DRIVER", "software", 1);
    setenv("SDL_FRAMEBUFFER_ACCELERATION", "0", 1);
    dir_ = std::make_unique<ScratchDirectory>(
        std::string("window-") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    options_.pack = dir_->path();
    options_.snap_dir = dir_->path() / "snaps";
    options_.trace = dir_->path() / "trace.txt";
  }
  std::unique_ptr<ScratchDirectory> dir_;
  Options options_;
};

void WaitRetrace() {
  while (pc::InPort(0x3DA) & 8) {
  }
  while (!(pc::InPort(0x3DA) & 8)) {
  }
}

// A key press as the window would see it.
void PressKey(SDL_Keycode key, uint16_t modifiers = 0) {
  SDL_Event press{};
  press.type = SDL_KEYDOWN;
  press.key.keysym.sym = key;
  press.key.keysym.mod = modifiers;
  SDL_PushEvent(&press);
}

// Plays Sound Blaster bytes at 12175 Hz and changes the picture every frame
// until Esc; then presses the key that closes its final screen.
int BusyProgram() {
  pc::SetVideoMode(0x13);
  pc::OutPort(0x43, 0x36);
  pc::OutPort(0x40, 98);
  pc::OutPort(0x40, 0);
  pc::OutPort(0x22C, 0xD1);
  for (int i = 0;; ++i) {
    pc::OutPort(0x3C8, 0);
    for (int c = 0; c < 3; ++c) pc::OutPort(0x3C9, uint8_t(i & 63));
    pc::OutPort(0x3F2, i % 2 ? 0x1C : 0x0C);
    pc::OutPort(0x22C, 0x10);
    pc::OutPort(0x22C, uint8_t(i));
    WaitRetrace();
    if (pc::KeyPressed() && pc::ReadKey() == 27) {
      PressKey(SDLK_SPACE);
      return 0;
    }
  }
}

TEST_F(WindowTest, RunsPacedFramesUntilMaxFrames) {
  options_.max_frames = 35;  // half a second
  std::unique_ptr<SdlFrontend> frontend = SdlFrontend::Open(options_, std::cerr);
  ASSERT_TRUE(frontend);
  std::ostringstream out, err;
  const auto start = std::chrono::steady_clock::now();
  const int code = RunMachine(options_, *frontend, BusyProgram, out, err);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(code, kExitMaxFrames) << err.str();
  // Held to the wall clock: 35 frames take about half a second, not a blink.
  EXPECT_GT(seconds, 0.4);
  EXPECT_GT(frontend->frames_drawn(), 30u);
}

TEST_F(WindowTest, ScriptedKeysReachTheProgramInAWindowToo) {
  std::string error;
  ASSERT_TRUE(ParseKeysScript("@10 esc", &options_.keys, &error));
  options_.max_frames = 200;
  std::unique_ptr<SdlFrontend> frontend = SdlFrontend::Open(options_, std::cerr);
  ASSERT_TRUE(frontend);
  std::ostringstream out, err;
  EXPECT_EQ(RunMachine(options_, *frontend, BusyProgram, out, err), 0) << err.str();
}

// Presses Ctrl+F9 as the window would see it, then runs on.
int QuitHotkeyProgram() {
  PressKey(SDLK_F9, KMOD_LCTRL);
  return BusyProgram();
}

TEST_F(WindowTest, QuitHotkeyEndsTheRunCleanly) {
  options_.max_frames = 500;
  std::unique_ptr<SdlFrontend> frontend = SdlFrontend::Open(options_, std::cerr);
  ASSERT_TRUE(frontend);
  std::ostringstream out, err;
  EXPECT_EQ(RunMachine(options_, *frontend, QuitHotkeyProgram, out, err), 0) << err.str();
  std::ifstream trace(options_.trace);
  std::string first;
  std::getline(trace, first);
  EXPECT_EQ(first, "");  // stopped at the first retrace, before its trace line
}

// Ends in text mode with a key already pressed: the final screen is held
// until that key, then the run returns.
int GoodbyeProgram() {
  WaitRetrace();
  PressKey(SDLK_SPACE);
  return 5;
}

TEST_F(WindowTest, FinalScreenStaysUntilAKey) {
  std::unique_ptr<SdlFrontend> frontend = SdlFrontend::Open(options_, std::cerr);
  ASSERT_TRUE(frontend);
  std::ostringstream out, err;
  EXPECT_EQ(RunMachine(options_, *frontend, GoodbyeProgram, out, err), 5);
  EXPECT_NE(out.str().find("C:\\"), std::string::npos);  // printed to the terminal too
}

// Takes a screenshot and records a stretch of its sound and a video through
// the hotkeys.
int HotkeyProgram() {
  PressKey(SDLK_F5, KMOD_LCTRL);
  PressKey(SDLK_F6, KMOD_LCTRL);
  PressKey(SDLK_F7, KMOD_LCTRL);
  pc::SetVideoMode(0x13);
  pc::OutPort(0x43, 0x36);
  pc::OutPort(0x40, 98);
  pc::OutPort(0x40, 0);
  for (int i = 0; i < 20; ++i) {
    pc::OutPort(0x22C, 0x10);
    pc::OutPort(0x22C, uint8_t(i));
    WaitRetrace();
    if (i == 10) {  // both stop at the next frame
      PressKey(SDLK_F6, KMOD_LCTRL);
      PressKey(SDLK_F7, KMOD_LCTRL);
    }
  }
  PressKey(SDLK_SPACE);
  return 0;
}

TEST_F(WindowTest, HotkeysTakeScreenshotsAndRecordSoundAndVideo) {
#if !QUILLROW_VIDEO
  GTEST_SKIP() << "built without FFmpeg: no video writer";
#else
  std::unique_ptr<SdlFrontend> frontend = SdlFrontend::Open(options_, std::cerr);
  ASSERT_TRUE(frontend);
  std::ostringstream out, err;
  EXPECT_EQ(RunMachine(options_, *frontend, HotkeyProgram, out, err, OpenVideoWriter), 0)
      << err.str();
  // Both hotkeys are seen at frame 1: the screen then, and the sound from
  // then until frame 12, where the second Ctrl+F6 is seen.
  EXPECT_TRUE(fs::exists(options_.snap_dir / "frame-000001.png"));
  std::ifstream wav(options_.snap_dir / "sound-000001.wav", std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(wav), {}};
  ASSERT_GT(bytes.size(), 44u) << err.str();
  EXPECT_EQ(bytes.substr(0, 4), "RIFF");
  // The bytes sent after frames 1 to 11, and a pad byte for the odd size.
  EXPECT_EQ(bytes.size(), 44u + 11 + 1);
  EXPECT_EQ(uint8_t(bytes[40]), 11);
  EXPECT_EQ(uint8_t(bytes[44]), 1);
  EXPECT_EQ(uint8_t(bytes[54]), 11);
  EXPECT_NE(err.str().find("recording sound to"), std::string::npos);
  EXPECT_NE(err.str().find("sound recording stopped"), std::string::npos);
  // The video holds frames 1 to 11 and their sound.
  const Decoded video = Decode(options_.snap_dir / "video-000001.webm");
  EXPECT_EQ(video.error, "");
  EXPECT_EQ(video.frames.size(), 11u);
  EXPECT_NEAR(double(video.sound_frames) / 48000, 11 * 500.0 / 35043, 0.025);
  EXPECT_NE(err.str().find("recording video to"), std::string::npos);
  EXPECT_NE(err.str().find("video recording stopped"), std::string::npos);
#endif
}

// Plugs in a gamepad and types with it and the mouse wheel, as the window
// would see them; keeps the bytes it read and closes its final screen with
// the pad's A button.
std::string pad_and_wheel_read;
int PadAndWheelProgram() {
  const int device = AttachVirtualPad();
  if (device < 0) return 9;
  WaitRetrace();  // the window opens the pad
  SDL_Joystick* pad = SDL_JoystickFromInstanceID(SDL_JoystickGetDeviceInstanceID(device));
  if (!pad) return 9;
  SDL_JoystickSetVirtualButton(pad, SDL_CONTROLLER_BUTTON_START, 1);
  pad_and_wheel_read += char(pc::ReadKey());
  SDL_JoystickSetVirtualButton(pad, SDL_CONTROLLER_BUTTON_START, 0);
  SDL_Event wheel{};
  wheel.wheel.type = SDL_MOUSEWHEEL;
  wheel.wheel.y = -1;
  wheel.wheel.preciseY = -1;
  SDL_PushEvent(&wheel);
  pad_and_wheel_read += char(pc::ReadKey());
  pad_and_wheel_read += char(pc::ReadKey());
  SDL_JoystickSetVirtualButton(pad, SDL_CONTROLLER_BUTTON_A, 1);
  return 0;
}

TEST_F(WindowTest, GamepadAndMouseWheelTypeKeys) {
  // A window in memory never holds the focus, and SDL keeps a pad's events
  // from a window that does not.
  setenv("SDL_JOYSTICK_ALLOW_BACKGROUND_EVENTS", "1", 1);
  options_.max_frames = 300;
  std::unique_ptr<SdlFrontend> frontend = SdlFrontend::Open(options_, std::cerr);
  ASSERT_TRUE(frontend);
  std::ostringstream out, err;
  EXPECT_EQ(RunMachine(options_, *frontend, PadAndWheelProgram, out, err), 0) << err.str();
  // Start is "y", a notch toward the user is Down (0, then its scan code).
  EXPECT_EQ(pad_and_wheel_read, std::string("y\0P", 3));
}

TEST_F(WindowTest, TheProgramReachesItsMenuInAWindow) {
  WriteTinyPack(dir_->path());
  std::string error;
  ASSERT_TRUE(ParseKeysScript("n", &options_.keys, &error));
  options_.max_frames = 200;  // the picture comes at frame 166
  std::unique_ptr<SdlFrontend> frontend = SdlFrontend::Open(options_, std::cerr);
  ASSERT_TRUE(frontend);
  std::ostringstream out, err;
  EXPECT_EQ(RunMachine(options_, *frontend, &app::RunProgram, out, err), kExitMaxFrames)
      << err.str();
  EXPECT_EQ(pc::VideoMode(), 0x13);
  EXPECT_GT(frontend->frames_drawn(), 50u);
}

// The window draws through SDL's scaled blit where the picture is a whole
// multiple of the screen on both axes; there the two must agree to the pixel,
// and elsewhere SDL's scalers do not (the hand-written one stays).
TEST(WindowScalingTest, SdlBlitMatchesAreaScalingAtWholeFactorsOnly) {
  const struct {
    int sw, sh, dw, dh;
    bool same;
  } cases[] = {
      {320, 200, 1600, 1200, true}, {640, 400, 1280, 800, true}, {320, 200, 640, 400, true},
      {320, 200, 960, 720, false},  {640, 400, 960, 720, false},
  };
  for (const auto& c : cases) {
    std::vector<uint32_t> source(size_t(c.sw) * c.sh);
    for (size_t i = 0; i < source.size(); ++i)
      source[i] = 0xFF000000u | ((uint32_t(i) * 2654435761u) & 0xFFFFFF);
    std::vector<uint32_t> area_scaled(size_t(c.dw) * c.dh);
    ScaleArea(source.data(), c.sw, MakeAxisMap(c.sw, c.dw), MakeAxisMap(c.sh, c.dh),
              {0, 0, c.dw, c.dh}, area_scaled.data(), c.dw * 4);
    SDL_Surface* from = SDL_CreateRGBSurfaceWithFormatFrom(source.data(), c.sw, c.sh, 32, c.sw * 4,
                                                           SDL_PIXELFORMAT_ARGB8888);
    SDL_Surface* to = SDL_CreateRGBSurfaceWithFormat(0, c.dw, c.dh, 32, SDL_PIXELFORMAT_ARGB8888);
    ASSERT_TRUE(from && to);
    SDL_SetSurfaceBlendMode(from, SDL_BLENDMODE_NONE);
    ASSERT_EQ(SDL_BlitScaled(from, nullptr, to, nullptr), 0);
    const bool same =
        std::equal(area_scaled.begin(), area_scaled.end(), static_cast<uint32_t*>(to->pixels));
    EXPECT_EQ(same, c.same) << c.sw << "x" << c.sh << " to " << c.dw << "x" << c.dh;
    SDL_FreeSurface(from);
    SDL_FreeSurface(to);
  }
}

TEST(WindowMessagesTest, CountsReadAsWords) {
  EXPECT_EQ(HowOften(1), "once");
  EXPECT_EQ(HowOften(2), "twice");
  EXPECT_EQ(HowOften(3), "3 times");
  EXPECT_EQ(HowOften(10), "10 times");
}

TEST(WindowLayoutTest, PictureIsFourByThreeWithThePanelBelow) {
  const struct {
    int w, h;
    WindowRect picture, panel;
  } cases[] = {
      {960, 750, {0, 0, 960, 720}, {0, 720, 960, 30}},
      {320, 250, {0, 0, 320, 240}, {0, 240, 320, 10}},
      {1920, 1080, {269, 0, 1382, 1036}, {269, 1036, 1382, 44}},  // pillarboxed
      {960, 1000, {0, 125, 960, 720}, {0, 845, 960, 30}},         // letterboxed
  };
  for (const auto& c : cases) {
    const WindowLayout layout = LayoutFor(c.w, c.h);
    EXPECT_EQ(layout.picture, c.picture) << c.w << "x" << c.h;
    EXPECT_EQ(layout.panel, c.panel) << c.w << "x" << c.h;
  }
  int w, h;
  WindowSizeFor(3, &w, &h);
  EXPECT_EQ(w, 960);
  EXPECT_EQ(h, 750);
}

}  // namespace
}  // namespace host
