// The mouse and gamepads as keys: the mapping on its own, then real SDL
// events from SDL's virtual gamepad and pushed wheel events.
#include "host/window/mouse_pad_keys.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <optional>
#include <string>

#include "platform/keyboard.h"
#include "tests/host/virtual_pad.h"

namespace host {
namespace {

constexpr HostEvent kUp{HostEvent::Key, 0, pc::kScanUp};
constexpr HostEvent kDown{HostEvent::Key, 0, pc::kScanDown};
constexpr HostEvent kEnter{HostEvent::Key, 13, 0x1C};
constexpr HostEvent kEsc{HostEvent::Key, 27, 0x01};
constexpr HostEvent kYes{HostEvent::Key, 'y', 0};

// Keys as text, for readable failures: "up down enter esc y".
std::string Names(const std::vector<HostEvent>& keys) {
  std::string names;
  for (const HostEvent& key : keys) {
    if (!names.empty()) names += ' ';
    if (key.kind != HostEvent::Key)
      names += "(not a key)";
    else if (key.character == 0 && key.scan_code == pc::kScanUp)
      names += "up";
    else if (key.character == 0 && key.scan_code == pc::kScanDown)
      names += "down";
    else if (key.character == 13 && key.scan_code == 0x1C)
      names += "enter";
    else if (key.character == 27 && key.scan_code == 0x01)
      names += "esc";
    else if (key.character >= 32 && key.character < 127 && key.scan_code == 0)
      names += char(key.character);
    else
      names.append("?")
          .append(std::to_string(key.character))
          .append("/")
          .append(std::to_string(key.scan_code));
  }
  return names;
}

// Each pad button and the keys it types: the mapping on its own and a real
// pad's presses through SDL's queue read the same table.
const struct PadButtonCase {
  SDL_GameControllerButton button;
  const char* keys;
} kPadButtons[] = {
    {SDL_CONTROLLER_BUTTON_A, "enter"},
    {SDL_CONTROLLER_BUTTON_B, "esc"},
    {SDL_CONTROLLER_BUTTON_START, "y"},
    {SDL_CONTROLLER_BUTTON_DPAD_UP, "up"},
    {SDL_CONTROLLER_BUTTON_DPAD_DOWN, "down"},
    {SDL_CONTROLLER_BUTTON_X, ""},
    {SDL_CONTROLLER_BUTTON_Y, ""},
    {SDL_CONTROLLER_BUTTON_BACK, ""},
    {SDL_CONTROLLER_BUTTON_GUIDE, ""},
    {SDL_CONTROLLER_BUTTON_DPAD_LEFT, ""},
    {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, ""},
};

TEST(PadMapping, ButtonsTypeTheKeysTheProgramReads) {
  for (const auto& c : kPadButtons) {
    std::vector<HostEvent> keys(1);
    if (!KeyForPadButton(uint8_t(c.button), &keys[0])) keys.clear();
    EXPECT_EQ(Names(keys), c.keys) << SDL_GameControllerGetStringForButton(c.button);
  }
}

TEST(MouseMapping, SingleClicksTypeNothing) {
  const struct {
    uint8_t button, clicks;
    const char* keys;
  } cases[] = {
      {SDL_BUTTON_LEFT, 1, ""},  // the click that brings the window forward opens nothing
      {SDL_BUTTON_LEFT, 2, "enter"},
      {SDL_BUTTON_LEFT, 3, ""},  // a triple click's third press:
                                 // opened already
      {SDL_BUTTON_RIGHT, 1, ""},
      {SDL_BUTTON_RIGHT, 2, ""},
      {SDL_BUTTON_MIDDLE, 1, "enter"},
      {SDL_BUTTON_X1, 1, "esc"},
      {SDL_BUTTON_X2, 1, ""},
  };
  for (const auto& c : cases) {
    std::vector<HostEvent> keys(1);
    if (!KeyForMouseButton(c.button, c.clicks, &keys[0])) keys.clear();
    EXPECT_EQ(Names(keys), c.keys) << "button " << int(c.button) << " clicks " << int(c.clicks);
  }
}

SDL_MouseWheelEvent Wheel(float precise_y, uint32_t direction = SDL_MOUSEWHEEL_NORMAL) {
  SDL_MouseWheelEvent wheel{};
  wheel.type = SDL_MOUSEWHEEL;
  wheel.y = std::abs(precise_y) < 1e6f ? int(precise_y) : 0;  // NaN too
  wheel.preciseY = precise_y;
  wheel.direction = direction;
  return wheel;
}

TEST(MouseMapping, EachWholeWheelNotchIsOneKey) {
  const struct {
    const char* what;
    std::vector<SDL_MouseWheelEvent> events;
    std::vector<int> notches;  // after each event
  } cases[] = {
      {"away, toward", {Wheel(1), Wheel(-1)}, {1, -1}},
      {"a fast spin", {Wheel(3)}, {3}},
      {"natural scrolling turned back", {Wheel(1, SDL_MOUSEWHEEL_FLIPPED)}, {-1}},
      {"a trackpad's fractions", {Wheel(0.25), Wheel(0.25), Wheel(0.25), Wheel(0.5)}, {0, 0, 0, 1}},
      {"part of a notch back the other way", {Wheel(0.75), Wheel(-0.5), Wheel(-0.5)}, {0, 0, -1}},
      {"whole and part", {Wheel(1.5), Wheel(0.5)}, {1, 1}},
      {"sideways only", {Wheel(0)}, {0}},
      {"a broken device", {Wheel(1e30f), Wheel(-1e30f), Wheel(NAN), Wheel(1)}, {15, -15, 0, 1}},
  };
  for (const auto& c : cases) {
    WheelNotches wheel;
    std::vector<int> notches;
    for (const auto& event : c.events) notches.push_back(wheel.Add(event));
    EXPECT_EQ(notches, c.notches) << c.what;
  }
  // An event without the precise value (older SDL, or made by hand).
  SDL_MouseWheelEvent coarse = Wheel(0);
  coarse.y = -2;
  WheelNotches wheel;
  EXPECT_EQ(wheel.Add(coarse), -2);
}

TEST(PadMapping, StickEngagesPastHalfWayAndLetsGoInTheDeadZone) {
  const struct {
    int zone;
    int16_t value;
    int expected;
  } cases[] = {
      {0, 0, 0},     {0, -7999, 0}, {0, -16383, 0},   {0, -16384, -1}, {0, -32768, -1},
      {0, 16384, 1}, {0, 32767, 1}, {-1, -16383, -1}, {-1, -8000, -1}, {-1, -7999, 0},
      {1, 8000, 1},  {1, 7999, 0},  {-1, 12000, 0},   {-1, 20000, 1},  {1, -20000, -1},
  };
  for (const auto& c : cases)
    EXPECT_EQ(StickZone(c.zone, c.value), c.expected) << "from " << c.zone << " to " << c.value;
}

// Frames every 14 ms from `from_ms` to `to_ms`: the times a repeat was typed.
std::vector<uint64_t> RepeatTimes(KeyRepeat* repeat, uint64_t from_ms, uint64_t to_ms) {
  std::vector<uint64_t> times;
  HostEvent key;
  for (uint64_t now = from_ms; now <= to_ms; now += 14)
    if (repeat->Due(now, &key)) times.push_back(now);
  return times;
}

TEST(PadMapping, AHeldDirectionRepeatsLikeAKey) {
  KeyRepeat repeat;
  repeat.Press(1, kDown, 1000);
  HostEvent key;
  EXPECT_FALSE(repeat.Due(1399, &key));
  const std::vector<uint64_t> times = RepeatTimes(&repeat, 1400, 2400);
  ASSERT_FALSE(times.empty());
  EXPECT_EQ(times[0], 1400u);
  // Every 100 ms on average, at frame times.
  EXPECT_EQ(times.size(), 10u);
  for (size_t i = 1; i < times.size(); ++i) EXPECT_NEAR(double(times[i] - times[i - 1]), 100, 14);
  EXPECT_TRUE(repeat.Due(2500, &key));
  EXPECT_EQ(Names({key}), "down");

  // Another holder's release leaves it; its own stops it.
  repeat.Release(2);
  EXPECT_FALSE(RepeatTimes(&repeat, 2600, 2800).empty());
  repeat.Release(1);
  EXPECT_TRUE(RepeatTimes(&repeat, 2800, 4000).empty());

  // The latest press repeats, from its own start.
  repeat.Press(1, kDown, 5000);
  repeat.Press(2, kUp, 5200);
  EXPECT_FALSE(repeat.Due(5500, &key));
  EXPECT_TRUE(repeat.Due(5600, &key));
  EXPECT_EQ(Names({key}), "up");
  repeat.Release(1);
  EXPECT_TRUE(repeat.Due(5700, &key));

  // After a stall of a second, one repeat, then the beat again from then.
  EXPECT_TRUE(repeat.Due(6700, &key));
  EXPECT_FALSE(repeat.Due(6714, &key));
  EXPECT_TRUE(repeat.Due(6800, &key));
}

// SDL's gamepad subsystem with one virtual pad, whose buttons and stick are
// set as a player would and whose events arrive through SDL's queue.
class VirtualPadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    SDL_SetMainReady();
    ASSERT_EQ(SDL_Init(SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
    device_ = AttachVirtualPad();
    ASSERT_GE(device_, 0) << SDL_GetError();
    ASSERT_TRUE(SDL_IsGameController(device_));
    EXPECT_EQ(Pump(), "");  // attaching types nothing
    ASSERT_EQ(input_->pads_open(), 1u);
    joystick_ = SDL_JoystickFromInstanceID(SDL_JoystickGetDeviceInstanceID(device_));
    ASSERT_TRUE(joystick_);
  }
  void TearDown() override {
    input_.reset();  // its pad closes before SDL quits
    if (device_ >= 0) SDL_JoystickDetachVirtual(device_);
    SDL_Quit();
  }
  // Every event waiting, through the mapping at the test's clock.
  std::string Pump() {
    std::vector<HostEvent> keys;
    SDL_Event event;
    while (SDL_PollEvent(&event)) input_->Translate(event, now_ms_, &keys);
    return Names(keys);
  }
  std::string Button(SDL_GameControllerButton button, bool down) {
    SDL_JoystickSetVirtualButton(joystick_, button, down);
    return Pump();
  }
  std::string Stick(int16_t value) {
    SDL_JoystickSetVirtualAxis(joystick_, SDL_CONTROLLER_AXIS_LEFTY, value);
    return Pump();
  }
  // The frames (every 14 ms) of the next `ms`: the repeats they typed.
  std::string Frames(uint64_t ms) {
    std::vector<HostEvent> keys;
    const uint64_t end = now_ms_ + ms;
    for (uint64_t frame = now_ms_ + 14; frame <= end; frame += 14) input_->Repeat(frame, &keys);
    now_ms_ = end;
    return Names(keys);
  }

  std::optional<MousePadKeys> input_{std::in_place};
  int device_ = -1;
  SDL_Joystick* joystick_ = nullptr;
  uint64_t now_ms_ = 10000;
};

TEST(PadAtStart, APadPluggedInBeforeTheWindowIsOpenedToo) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  SDL_SetMainReady();
  ASSERT_EQ(SDL_Init(SDL_INIT_JOYSTICK), 0) << SDL_GetError();
  ASSERT_GE(AttachVirtualPad(), 0) << SDL_GetError();
  SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
  {
    MousePadKeys input;
    std::vector<HostEvent> keys;
    SDL_Event event;
    while (SDL_PollEvent(&event)) input.Translate(event, 0, &keys);
    EXPECT_EQ(input.pads_open(), 1u);
  }
  SDL_Quit();
}

TEST_F(VirtualPadTest, ButtonsTypeOnPressOnly) {
  for (const auto& c : kPadButtons) {
    EXPECT_EQ(Button(c.button, true), c.keys) << SDL_GameControllerGetStringForButton(c.button);
    EXPECT_EQ(Button(c.button, false), "") << SDL_GameControllerGetStringForButton(c.button);
  }
}

TEST_F(VirtualPadTest, StickTypesOncePerPushPastTheThreshold) {
  const struct {
    int16_t value;
    const char* keys;
  } steps[] = {
      {6000, ""},       // inside the dead zone
      {-12000, ""},     // not yet half way
      {-20000, "up"},   // pushed up
      {-32768, ""},     // further: still the same push
      {-10000, ""},     // eased back, not yet let go
      {-20000, ""},     // and pushed again: the same push
      {0, ""},          // let go
      {-20000, "up"},   // a second push
      {32767, "down"},  // flung across
      {12000, ""},      // eased back
      {2000, ""},       // let go
      {20000, "down"},  // pushed down
  };
  for (const auto& step : steps) EXPECT_EQ(Stick(step.value), step.keys) << step.value;
}

TEST_F(VirtualPadTest, HeldDirectionsRepeatUntilReleased) {
  EXPECT_EQ(Button(SDL_CONTROLLER_BUTTON_DPAD_DOWN, true), "down");
  EXPECT_EQ(Frames(390), "");
  EXPECT_EQ(Frames(320), "down down down");
  EXPECT_EQ(Button(SDL_CONTROLLER_BUTTON_DPAD_DOWN, false), "");
  EXPECT_EQ(Frames(1000), "");

  EXPECT_EQ(Stick(-30000), "up");
  EXPECT_EQ(Frames(520), "up up");
  EXPECT_EQ(Stick(-10000), "");  // within the hysteresis it is still held
  EXPECT_EQ(Frames(100), "up");
  EXPECT_EQ(Stick(0), "");
  EXPECT_EQ(Frames(1000), "");

  // Buttons other than directions do not repeat.
  EXPECT_EQ(Button(SDL_CONTROLLER_BUTTON_A, true), "enter");
  EXPECT_EQ(Frames(1000), "");
  EXPECT_EQ(Button(SDL_CONTROLLER_BUTTON_A, false), "");
}

TEST_F(VirtualPadTest, UnpluggingAHeldPadStopsItsRepeat) {
  EXPECT_EQ(Button(SDL_CONTROLLER_BUTTON_DPAD_UP, true), "up");
  ASSERT_EQ(SDL_JoystickDetachVirtual(device_), 0);
  device_ = -1;
  EXPECT_EQ(Pump(), "");
  EXPECT_EQ(input_->pads_open(), 0u);
  EXPECT_EQ(Frames(1000), "");
}

TEST_F(VirtualPadTest, LeavingTheWindowStopsARepeat) {
  EXPECT_EQ(Stick(30000), "down");
  SDL_Event focus{};
  focus.type = SDL_WINDOWEVENT;
  focus.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
  std::vector<HostEvent> keys;
  EXPECT_FALSE(input_->Translate(focus, now_ms_, &keys));  // the window's own business too
  EXPECT_EQ(Frames(1000), "");
  EXPECT_EQ(Stick(31000), "down");  // back: the stick still held is a new push
}

TEST_F(VirtualPadTest, WheelEventsFromTheQueueTypeArrows) {
  const struct {
    float precise_y;
    uint32_t direction;
    const char* keys;
  } cases[] = {
      {1, SDL_MOUSEWHEEL_NORMAL, "up"},    {-2, SDL_MOUSEWHEEL_NORMAL, "down down"},
      {1, SDL_MOUSEWHEEL_FLIPPED, "down"}, {0.5, SDL_MOUSEWHEEL_NORMAL, ""},
      {0.5, SDL_MOUSEWHEEL_NORMAL, "up"},
  };
  for (const auto& c : cases) {
    SDL_Event event{};
    event.wheel = Wheel(c.precise_y, c.direction);
    ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
    EXPECT_EQ(Pump(), c.keys) << c.precise_y;
  }
  const struct {
    uint8_t button, clicks;
  } presses[] = {
      {SDL_BUTTON_LEFT, 1}, {SDL_BUTTON_MIDDLE, 1}, {SDL_BUTTON_X1, 1}, {SDL_BUTTON_LEFT, 2}};
  for (const auto& press : presses) {
    SDL_Event event{};
    event.button.type = SDL_MOUSEBUTTONDOWN;
    event.button.button = press.button;
    event.button.state = SDL_PRESSED;
    event.button.clicks = press.clicks;
    ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
  }
  EXPECT_EQ(Pump(), "enter esc enter");
}

}  // namespace
}  // namespace host
