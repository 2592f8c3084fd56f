// The real keyboard as the emulated BIOS sees it, and the window's hotkeys.
#pragma once

#include <SDL.h>

#include <cstdint>

namespace host {

enum class Hotkey { None, Fullscreen, Screenshot, SoundCapture, VideoCapture, Mute, Quit };

// Alt+Enter, Ctrl+F5 to Ctrl+F9: these never reach the program.
Hotkey HotkeyFor(SDL_Keycode key, uint16_t modifiers);

// The BIOS code of a key that types no text: Enter 13, Esc 27, Backspace 8,
// Tab 9, and the extended keys (0 and the scan code). Printable characters
// come from text input instead, so shifted and foreign layouts type what
// their keycaps say.
bool BiosCodeForKey(SDL_Keycode key, uint16_t modifiers, uint8_t* character, uint8_t* scan_code);

// A byte of text input typed as an ordinary key: printable ASCII only, and
// not while Ctrl or the left Alt is held (those are chords, not text).
bool BiosCodeForText(char byte, uint16_t modifiers, uint8_t* character);

}  // namespace host
