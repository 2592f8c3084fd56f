/*
 * Checks how SDL key input becomes what the emulated program reads. Keys that carry no text give a
 * BIOS character and scan-code pair. Hotkey chords map to host actions instead of reaching the
 * program. Typed text passes only as printable ASCII when no Ctrl or left-Alt chord is held.
 */
#include "host/window/sdl_keys.h"

#include <gtest/gtest.h>

namespace host {
namespace {

TEST(RealKeyboard, KeysWithoutTextGiveTheirBiosCodes) {
  const struct {
    SDL_Keycode key;
    uint16_t mod;
    uint8_t character, scan;
  } cases[] = {
      {SDLK_RETURN, 0, 13, 0x1C},   {SDLK_KP_ENTER, 0, 13, 0x1C}, {SDLK_ESCAPE, 0, 27, 0x01},
      {SDLK_BACKSPACE, 0, 8, 0x0E}, {SDLK_TAB, 0, 9, 0x0F},       {SDLK_UP, 0, 0, 72},
      {SDLK_DOWN, 0, 0, 80},        {SDLK_LEFT, 0, 0, 75},        {SDLK_RIGHT, 0, 0, 77},
      {SDLK_HOME, 0, 0, 71},        {SDLK_END, 0, 0, 79},         {SDLK_PAGEUP, 0, 0, 73},
      {SDLK_PAGEDOWN, 0, 0, 81},    {SDLK_INSERT, 0, 0, 82},      {SDLK_DELETE, 0, 0, 83},
      {SDLK_F1, 0, 0, 59},          {SDLK_F10, 0, 0, 68},         {SDLK_F5, 0, 0, 63},
      {SDLK_KP_8, 0, 0, 72},        {SDLK_KP_2, 0, 0, 80},  // keypad without Num Lock
  };
  for (const auto& c : cases) {
    // Both outputs start at 0xEE, which no case expects, so a code left unwritten fails the
    // comparison.
    uint8_t character = 0xEE, scan = 0xEE;
    ASSERT_TRUE(BiosCodeForKey(c.key, c.mod, &character, &scan)) << SDL_GetKeyName(c.key);
    EXPECT_EQ(character, c.character) << SDL_GetKeyName(c.key);
    EXPECT_EQ(scan, c.scan) << SDL_GetKeyName(c.key);
  }
  // Keys that arrive as text, or have no BIOS code here, return false, and their outputs go
  // unchecked.
  uint8_t character, scan;
  EXPECT_FALSE(BiosCodeForKey(SDLK_a, 0, &character, &scan));            // comes as text
  EXPECT_FALSE(BiosCodeForKey(SDLK_KP_8, KMOD_NUM, &character, &scan));  // '8' as text
  EXPECT_FALSE(BiosCodeForKey(SDLK_F11, 0, &character, &scan));
}

TEST(RealKeyboard, HotkeysNeverReachTheProgram) {
  const struct {
    SDL_Keycode key;
    uint16_t mod;
    Hotkey hotkey;
  } cases[] = {
      {SDLK_RETURN, KMOD_LALT, Hotkey::Fullscreen},
      {SDLK_F5, KMOD_LCTRL, Hotkey::Screenshot},
      {SDLK_F6, KMOD_RCTRL, Hotkey::SoundCapture},
      {SDLK_F7, KMOD_LCTRL, Hotkey::VideoCapture},
      {SDLK_F8, KMOD_LCTRL, Hotkey::Mute},
      {SDLK_F9, KMOD_LCTRL, Hotkey::Quit},
      {SDLK_RETURN, 0, Hotkey::None},
      {SDLK_F5, 0, Hotkey::None},
      {SDLK_F9, KMOD_LALT, Hotkey::None},
      {SDLK_F4, KMOD_LCTRL, Hotkey::None},
      {SDLK_F10, KMOD_LCTRL, Hotkey::None},
  };
  // Either Ctrl works (F6 uses the right one); the same keys without their modifier, or F4 and F10
  // with Ctrl, give Hotkey::None and reach the program.
  for (const auto& c : cases) EXPECT_EQ(HotkeyFor(c.key, c.mod), c.hotkey) << SDL_GetKeyName(c.key);
}

TEST(RealKeyboard, TextIsPrintableAsciiOutsideChords) {
  uint8_t c = 0;
  EXPECT_TRUE(BiosCodeForText('Y', KMOD_SHIFT, &c));
  EXPECT_EQ(c, 'Y');
  EXPECT_TRUE(BiosCodeForText(' ', 0, &c));
  EXPECT_EQ(c, ' ');
  EXPECT_TRUE(BiosCodeForText('@', KMOD_RALT, &c));  // AltGr types text
  // Left Ctrl or left Alt makes the letter part of a chord, so no text is given.
  EXPECT_FALSE(BiosCodeForText('y', KMOD_LCTRL, &c));
  EXPECT_FALSE(BiosCodeForText('y', KMOD_LALT, &c));
  EXPECT_FALSE(BiosCodeForText('\xC3', 0, &c));  // a byte of a non-ASCII character
  // 0x7F is refused although it is below 0x80.
  EXPECT_FALSE(BiosCodeForText('\x7F', 0, &c));
}

}  // namespace
}  // namespace host
