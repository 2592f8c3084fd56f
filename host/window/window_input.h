// The window's events as the host sees them: keys for the program (BIOS
// codes), the hotkeys, closing the window, and when the window needs
// drawing again.
#pragma once

#include <SDL.h>

#include <vector>

#include "host/frontend.h"
#include "host/window/sdl_keys.h"

namespace host {

struct WindowAction {
  enum Kind { None, Redraw, Fullscreen, Mute };
  Kind kind = None;
};

// Turns one SDL event into host events (keys, quit, screenshot, sound
// capture) appended to `events`, or an action on the window itself.
WindowAction TranslateEvent(const SDL_Event& event, std::vector<HostEvent>* events);

// A key that only modifies others (Shift, Ctrl, Alt, locks).
bool IsModifierKey(SDL_Keycode key);

}  // namespace host
