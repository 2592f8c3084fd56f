/*
 * Turns SDL events into host events and window actions. A key press is tried as a hotkey first,
 * then as a BIOS code for keys that type no text; printable characters come through text input
 * events.
 */
#include "host/window/window_input.h"

namespace host {

bool IsModifierKey(SDL_Keycode key) {
  switch (key) {
    case SDLK_LSHIFT:
    case SDLK_RSHIFT:
    case SDLK_LCTRL:
    case SDLK_RCTRL:
    case SDLK_LALT:
    case SDLK_RALT:
    case SDLK_LGUI:
    case SDLK_RGUI:
    case SDLK_MODE:
    case SDLK_CAPSLOCK:
    case SDLK_NUMLOCKCLEAR:
    case SDLK_SCROLLLOCK:
      return true;
    default:
      return false;
  }
}

WindowAction TranslateEvent(const SDL_Event& event, std::vector<HostEvent>* events) {
  switch (event.type) {
    case SDL_QUIT:
      events->push_back({HostEvent::Quit});
      break;
    case SDL_WINDOWEVENT:
      switch (event.window.event) {
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_MAXIMIZED:
          // Only redraws the window: no host event is added.
          return {WindowAction::Redraw};
        default:
          break;
      }
      break;
    case SDL_KEYDOWN: {
      const SDL_Keycode key = event.key.keysym.sym;
      const uint16_t mod = event.key.keysym.mod;
      const bool repeat = event.key.repeat != 0;
      switch (HotkeyFor(key, mod)) {
        case Hotkey::Fullscreen:
          return {repeat ? WindowAction::None : WindowAction::Fullscreen};
        case Hotkey::Mute:
          return {repeat ? WindowAction::None : WindowAction::Mute};
        case Hotkey::Screenshot:
          if (!repeat) events->push_back({HostEvent::Screenshot});
          return {};
        case Hotkey::SoundCapture:
          if (!repeat) events->push_back({HostEvent::ToggleSoundCapture});
          return {};
        case Hotkey::VideoCapture:
          if (!repeat) events->push_back({HostEvent::ToggleVideoCapture});
          return {};
        // Unlike the other hotkeys, Quit is also sent on key repeats.
        case Hotkey::Quit:
          events->push_back({HostEvent::Quit});
          return {};
        case Hotkey::None:
          break;
      }
      // Keys that neither match a hotkey nor get a BIOS code add nothing here.
      HostEvent typed{HostEvent::Key};
      if (BiosCodeForKey(key, mod, &typed.character, &typed.scan_code)) events->push_back(typed);
      break;
    }
    case SDL_TEXTINPUT: {
      // Text events carry no modifiers, so the current state is read. Each byte of the text is
      // tested alone, so only single-byte printable characters get through.
      const uint16_t mod = SDL_GetModState();
      for (const char* c = event.text.text; *c; ++c) {
        HostEvent typed{HostEvent::Key};
        if (BiosCodeForText(*c, mod, &typed.character)) events->push_back(typed);
      }
      break;
    }
    default:
      break;
  }
  return {};
}

}  // namespace host
