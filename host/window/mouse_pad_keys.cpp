#include "host/window/mouse_pad_keys.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "host/page_constants.h"
#include "host/window/sdl_keys.h"

namespace host {
namespace {

// The key the keyboard's own `key` types, so each key has one code.
HostEvent KeyOf(SDL_Keycode key) {
  HostEvent typed{HostEvent::Key};
  BiosCodeForKey(key, 0, &typed.character, &typed.scan_code);
  return typed;
}

HostEvent Typed(char character) { return {HostEvent::Key, uint8_t(character), 0}; }

// Left stick travel, of 32767: past half way it types, inside the dead
// zone (about a quarter, which worn sticks rest within) it lets go. The page
// holds its gamepads to the same two marks.
constexpr int kStickEngage = page::kStickEngage;
constexpr int kStickDeadZone = page::kStickRelease;

// What holds a repeating direction: one of a pad's d-pad buttons or its stick.
enum class Holder : uint64_t { DpadUp, DpadDown, Stick };
uint64_t SourceOf(SDL_JoystickID pad, Holder holder) {
  return (uint64_t(uint32_t(pad)) << 2) | uint64_t(holder);
}

}  // namespace

int WheelNotches::Add(const SDL_MouseWheelEvent& wheel) {
  float amount = wheel.preciseY != 0 ? wheel.preciseY : float(wheel.y);
  // With "natural" scrolling SDL hands over the values reversed; turned back,
  // rolling the wheel or stroking the pad away from the user moves up.
  if (wheel.direction == SDL_MOUSEWHEEL_FLIPPED) amount = -amount;
  // A broken device's wild values type no more than a PC's key buffer holds.
  if (std::isnan(amount)) return 0;
  amount = std::clamp(amount, -float(kMostNotches), float(kMostNotches));
  if ((amount > 0 && rest_ < 0) || (amount < 0 && rest_ > 0)) rest_ = 0;  // turned back
  rest_ += amount;
  const int notches = int(rest_);  // toward zero: a part notch waits
  rest_ -= float(notches);
  return notches;
}

bool KeyForMouseButton(uint8_t button, uint8_t clicks, HostEvent* key) {
  switch (button) {
    case SDL_BUTTON_LEFT:  // a double click opens, as on the desktop
      if (clicks != 2) return false;
      *key = KeyOf(SDLK_RETURN);
      return true;
    case SDL_BUTTON_MIDDLE:  // pressing the wheel picks what it moved to
      *key = KeyOf(SDLK_RETURN);
      return true;
    case SDL_BUTTON_X1:  // the thumb's "back" button
      *key = KeyOf(SDLK_ESCAPE);
      return true;
    default:
      return false;
  }
}

bool KeyForPadButton(uint8_t button, HostEvent* key) {
  switch (button) {
    case SDL_CONTROLLER_BUTTON_DPAD_UP:
      *key = KeyOf(SDLK_UP);
      return true;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
      *key = KeyOf(SDLK_DOWN);
      return true;
    case SDL_CONTROLLER_BUTTON_A:
      *key = KeyOf(SDLK_RETURN);
      return true;
    case SDL_CONTROLLER_BUTTON_B:
      *key = KeyOf(SDLK_ESCAPE);
      return true;
    case SDL_CONTROLLER_BUTTON_START:
      *key = Typed('y');
      return true;
    default:
      return false;
  }
}

int StickZone(int zone, int16_t value) {
  if (value <= -kStickEngage) return -1;
  if (value >= kStickEngage) return 1;
  if (value > -kStickDeadZone && value < kStickDeadZone) return 0;
  // Between the dead zone and half way: where it was, unless it crossed over.
  return (zone < 0 && value < 0) || (zone > 0 && value > 0) ? zone : 0;
}

void KeyRepeat::Press(uint64_t source, const HostEvent& key, uint64_t now_ms) {
  held_ = true;
  source_ = source;
  key_ = key;
  next_ms_ = now_ms + kDelayMs;
}

void KeyRepeat::Release(uint64_t source) {
  if (held_ && source == source_) held_ = false;
}

bool KeyRepeat::Due(uint64_t now_ms, HostEvent* key) {
  if (!held_ || now_ms < next_ms_) return false;
  // Frames come every 14 ms, so a repeat is mostly a little late and the
  // next one keeps the beat; after a stall (a busy machine, a dragged
  // window) it carries on from now instead of typing the missed ones.
  next_ms_ = now_ms - next_ms_ < kPeriodMs ? next_ms_ + kPeriodMs : now_ms + kPeriodMs;
  *key = key_;
  return true;
}

MousePadKeys::~MousePadKeys() {
  for (const Pad& pad : pads_) SDL_GameControllerClose(pad.controller);
}

MousePadKeys::Pad* MousePadKeys::Find(SDL_JoystickID id) {
  for (Pad& pad : pads_)
    if (pad.id == id) return &pad;
  return nullptr;
}

void MousePadKeys::Open(int device_index) {
  // One handle per pad, whatever SDL reports.
  if (Find(SDL_JoystickGetDeviceInstanceID(device_index))) return;
  SDL_GameController* controller = SDL_GameControllerOpen(device_index);
  if (!controller) return;  // a pad that cannot be opened is no pad
  pads_.push_back(
      {controller, SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(controller)), 0});
}

void MousePadKeys::Close(SDL_JoystickID id) {
  Pad* pad = Find(id);
  if (!pad) return;  // SDL has let go of its buttons and stick before this
  SDL_GameControllerClose(pad->controller);
  pads_.erase(pads_.begin() + (pad - pads_.data()));
}

bool MousePadKeys::Translate(const SDL_Event& event, uint64_t now_ms,
                             std::vector<HostEvent>* keys) {
  HostEvent key;
  switch (event.type) {
    case SDL_MOUSEWHEEL: {
      const int notches = wheel_.Add(event.wheel);
      const HostEvent step = KeyOf(notches > 0 ? SDLK_UP : SDLK_DOWN);
      for (int i = 0; i < std::abs(notches); ++i) keys->push_back(step);
      return true;
    }
    case SDL_MOUSEBUTTONDOWN:
      if (event.button.which != SDL_TOUCH_MOUSEID &&
          KeyForMouseButton(event.button.button, event.button.clicks, &key))
        keys->push_back(key);
      return true;
    case SDL_MOUSEBUTTONUP:
      return true;
    case SDL_CONTROLLERDEVICEADDED:
      Open(event.cdevice.which);
      return true;
    case SDL_CONTROLLERDEVICEREMOVED:
      Close(event.cdevice.which);
      return true;
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP: {
      const SDL_JoystickID pad = event.cbutton.which;
      const uint8_t button = event.cbutton.button;
      const bool up = button == SDL_CONTROLLER_BUTTON_DPAD_UP;
      const bool down = button == SDL_CONTROLLER_BUTTON_DPAD_DOWN;
      const uint64_t source = SourceOf(pad, up ? Holder::DpadUp : Holder::DpadDown);
      if (event.type == SDL_CONTROLLERBUTTONUP) {
        if (up || down) repeat_.Release(source);
      } else if (KeyForPadButton(button, &key)) {
        keys->push_back(key);
        if (up || down) repeat_.Press(source, key, now_ms);
      }
      return true;
    }
    case SDL_CONTROLLERAXISMOTION: {
      Pad* pad = Find(event.caxis.which);
      if (!pad || event.caxis.axis != SDL_CONTROLLER_AXIS_LEFTY) return true;
      const int zone = StickZone(pad->stick_zone, event.caxis.value);
      if (zone == pad->stick_zone) return true;
      pad->stick_zone = zone;
      const uint64_t source = SourceOf(pad->id, Holder::Stick);
      repeat_.Release(source);
      if (zone != 0) {
        keys->push_back(KeyOf(zone < 0 ? SDLK_UP : SDLK_DOWN));
        repeat_.Press(source, keys->back(), now_ms);
      }
      return true;
    }
    case SDL_WINDOWEVENT:
      // Away from the window the pads' events no longer come, their
      // releases included: nothing may go on repeating meanwhile.
      if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
        repeat_.Stop();
        for (Pad& pad : pads_) pad.stick_zone = 0;
      }
      return false;
    default:
      return false;
  }
}

void MousePadKeys::Repeat(uint64_t now_ms, std::vector<HostEvent>* keys) {
  HostEvent key;
  if (repeat_.Due(now_ms, &key)) keys->push_back(key);
}

}  // namespace host
