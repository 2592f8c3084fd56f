/*
 * Turns SDL keys into what the emulated PC's keyboard gets: window hotkeys from Ctrl+F5–F9 and
 * Alt+Enter, BIOS character and scan-code pairs for named keys, and characters for typed text. The
 * mouse and gamepad translation builds its keys through BiosCodeForKey with no modifiers, and
 * HoldFinalScreen uses HotkeyFor to decide what ends it. Keys with no code here return false.
 */
#include "host/window/sdl_keys.h"

#include "platform/keyboard.h"

namespace host {

// Any chord holding both Ctrl and Alt gives None, so AltGr typing, which may arrive as Ctrl+Alt,
// never fires a hotkey.
Hotkey HotkeyFor(SDL_Keycode key, uint16_t modifiers) {
  const bool ctrl = modifiers & KMOD_CTRL;
  const bool alt = modifiers & KMOD_ALT;
  if (alt && !ctrl && (key == SDLK_RETURN || key == SDLK_KP_ENTER)) return Hotkey::Fullscreen;
  if (!ctrl || alt) return Hotkey::None;
  switch (key) {
    case SDLK_F5:
      return Hotkey::Screenshot;
    case SDLK_F6:
      return Hotkey::SoundCapture;
    case SDLK_F7:
      return Hotkey::VideoCapture;
    case SDLK_F8:
      return Hotkey::Mute;
    case SDLK_F9:
      return Hotkey::Quit;
    default:
      return Hotkey::None;
  }
}

// Returns true only for named keys; letters, digits and symbols return false and are left to
// BiosCodeForText.
bool BiosCodeForKey(SDL_Keycode key, uint16_t modifiers, uint8_t* character, uint8_t* scan_code) {
  auto ordinary = [&](uint8_t c, uint8_t scan) {
    *character = c;
    *scan_code = scan;
    return true;
  };
  // An extended key carries character 0 and only a scan code.
  auto extended = [&](uint8_t scan) { return ordinary(0, scan); };
  // SDL numbers F1–F10 in a row, so SDLK_F3 gives kScanF1 + 2.
  if (key >= SDLK_F1 && key <= SDLK_F10) return extended(uint8_t(pc::kScanF1 + (key - SDLK_F1)));
  switch (key) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
      return ordinary(pc::kEnter, pc::kScanEnter);
    case SDLK_ESCAPE:
      return ordinary(pc::kEscape, pc::kScanEscape);
    case SDLK_BACKSPACE:
      return ordinary(pc::kBackspace, pc::kScanBackspace);
    case SDLK_TAB:
      return ordinary(pc::kTab, pc::kScanTab);
    case SDLK_UP:
      return extended(pc::kScanUp);
    case SDLK_DOWN:
      return extended(pc::kScanDown);
    case SDLK_LEFT:
      return extended(pc::kScanLeft);
    case SDLK_RIGHT:
      return extended(pc::kScanRight);
    case SDLK_HOME:
      return extended(pc::kScanHome);
    case SDLK_END:
      return extended(pc::kScanEnd);
    case SDLK_PAGEUP:
      return extended(pc::kScanPageUp);
    case SDLK_PAGEDOWN:
      return extended(pc::kScanPageDown);
    case SDLK_INSERT:
      return extended(pc::kScanInsert);
    case SDLK_DELETE:
      return extended(pc::kScanDelete);
    default:
      break;
  }
  // Without Num Lock the keypad is the cursor block, as on a PC; with it the
  // digits arrive as text.
  if (!(modifiers & KMOD_NUM)) {
    // With Num Lock on, the keypad keys fall through to false.
    switch (key) {
      case SDLK_KP_8:
        return extended(pc::kScanUp);
      case SDLK_KP_2:
        return extended(pc::kScanDown);
      case SDLK_KP_4:
        return extended(pc::kScanLeft);
      case SDLK_KP_6:
        return extended(pc::kScanRight);
      case SDLK_KP_7:
        return extended(pc::kScanHome);
      case SDLK_KP_1:
        return extended(pc::kScanEnd);
      case SDLK_KP_9:
        return extended(pc::kScanPageUp);
      case SDLK_KP_3:
        return extended(pc::kScanPageDown);
      case SDLK_KP_0:
        return extended(pc::kScanInsert);
      case SDLK_KP_PERIOD:
        return extended(pc::kScanDelete);
      default:
        break;
    }
  }
  return false;
}

bool BiosCodeForText(char byte, uint16_t modifiers, uint8_t* character) {
  const unsigned char c = static_cast<unsigned char>(byte);
  // Only printable ASCII passes; control bytes and bytes above 126, such as UTF-8 parts, give
  // false.
  if (c < 32 || c > 126) return false;
  // AltGr types text on many layouts and may show up as Ctrl+Alt; plain Ctrl
  // or left Alt chords are no text.
  const bool altgr = (modifiers & KMOD_RALT) || (modifiers & KMOD_MODE);
  // Ctrl+c or left Alt+c gives false; right Alt with Ctrl and q gives 'q'.
  if (!altgr && (modifiers & (KMOD_CTRL | KMOD_LALT))) return false;
  *character = c;
  return true;
}

}  // namespace host
