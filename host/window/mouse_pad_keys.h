// The mouse and gamepads in the window, typed as keys the program already
// reads; the program never learns how a key was made.
//
// Mouse: each wheel notch types Up (rolled away from the user) or Down; the
// wheel's press (middle button) and a double click type Enter, the side
// "back" button Esc. A single click, left or right, types nothing: the
// picture has nothing to point at, and the click that brings the window
// forward must not open a review or leave.
//
// Gamepads (SDL's game controller API): d-pad up/down and the left stick
// type Up/Down and repeat while held, A Enter, B Esc, Start 'y' (the answer
// "sound on").
#pragma once

#include <SDL.h>

#include <cstdint>
#include <vector>

#include "host/frontend.h"

namespace host {

// Turns the wheel's movement into whole notches: positive up, negative down.
// Fractions (high-resolution wheels, trackpads) add up until they make one,
// so a slow trackpad stroke types a key now and then, not one per event.
class WheelNotches {
 public:
  static constexpr int kMostNotches = 15;  // in one event
  int Add(const SDL_MouseWheelEvent& wheel);

 private:
  float rest_ = 0;
};

// The key a press of a mouse button types, if any; `clicks` counts a quick
// succession of presses (2 for a double click).
bool KeyForMouseButton(uint8_t button, uint8_t clicks, HostEvent* key);

// The key a gamepad button types, if any.
bool KeyForPadButton(uint8_t button, HostEvent* key);

// Where the stick stands after a new value of its vertical axis: -1 pushed
// up, +1 down, 0 at rest. Past half way it engages; it lets go only back
// inside the dead zone, so a stick held near the threshold does not chatter.
int StickZone(int zone, int16_t value);

// A direction held on a gamepad repeats like a held key: the first repeat
// 400 ms after the press, then one every 100 ms, at most one per frame.
class KeyRepeat {
 public:
  static constexpr uint64_t kDelayMs = 400, kPeriodMs = 100;
  // `source` tells apart what holds the key (a pad's d-pad button or stick);
  // the latest press is the one that repeats, as on a keyboard.
  void Press(uint64_t source, const HostEvent& key, uint64_t now_ms);
  void Release(uint64_t source);
  void Stop() { held_ = false; }
  // The repeated key, when one is due.
  bool Due(uint64_t now_ms, HostEvent* key);

 private:
  bool held_ = false;
  uint64_t source_ = 0;
  HostEvent key_;
  uint64_t next_ms_ = 0;
};

// The mouse's and the gamepads' part of the window's events. Opens each
// game controller as it is attached (SDL reports those present at start the
// same way) and closes it when it goes.
class MousePadKeys {
 public:
  MousePadKeys() = default;
  ~MousePadKeys();
  MousePadKeys(const MousePadKeys&) = delete;
  MousePadKeys& operator=(const MousePadKeys&) = delete;

  // Takes one SDL event at `now_ms`; true when it was the mouse's or a
  // gamepad's, with any keys it typed appended to `keys`.
  bool Translate(const SDL_Event& event, uint64_t now_ms, std::vector<HostEvent>* keys);
  // Once a frame: the repeat of a direction held on a gamepad.
  void Repeat(uint64_t now_ms, std::vector<HostEvent>* keys);
  size_t pads_open() const { return pads_.size(); }

 private:
  struct Pad {
    SDL_GameController* controller;
    SDL_JoystickID id;
    int stick_zone;
  };
  void Open(int device_index);
  void Close(SDL_JoystickID id);
  Pad* Find(SDL_JoystickID id);

  WheelNotches wheel_;
  KeyRepeat repeat_;
  std::vector<Pad> pads_;
};

}  // namespace host
