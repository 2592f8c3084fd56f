/*
 * Checks that a page's key names and modifier bits become the same BIOS character and scan code as
 * the window gives for the matching SDL key or text input. It also checks that keys the program
 * should not see are refused. In the first test each case goes through BiosCodeForDomKey and
 * through either BiosCodeForKey or BiosCodeForText, and the two results are compared.
 */
#include "host/web/dom_keys.h"

#include <gtest/gtest.h>

#include <string>

#include "host/window/sdl_keys.h"

namespace host {
namespace {

// The page types what the window types for the same keys: its named keys
// as the window's keys, its characters as the window's text input.
TEST(PageKeyboard, KeyNamesGiveTheWindowsBiosCodes) {
  const struct {
    const char* key;
    uint8_t modifiers;
    SDL_Keycode window_key;  // 0: the window gets it as text
    uint16_t window_modifiers;
  } cases[] = {
      {"Enter", 0, SDLK_RETURN, 0},
      {"Escape", 0, SDLK_ESCAPE, 0},
      {"Backspace", 0, SDLK_BACKSPACE, 0},
      {"Tab", 0, SDLK_TAB, 0},
      {"ArrowUp", 0, SDLK_UP, 0},
      {"ArrowDown", 0, SDLK_DOWN, 0},
      {"ArrowLeft", 0, SDLK_LEFT, 0},
      {"ArrowRight", 0, SDLK_RIGHT, 0},
      {"Home", 0, SDLK_HOME, 0},
      {"End", 0, SDLK_END, 0},
      {"PageUp", 0, SDLK_PAGEUP, 0},
      {"PageDown", 0, SDLK_PAGEDOWN, 0},
      {"Insert", 0, SDLK_INSERT, 0},
      {"Delete", 0, SDLK_DELETE, 0},
      {"F1", 0, SDLK_F1, 0},
      {"F5", 0, SDLK_F5, 0},
      {"F10", 0, SDLK_F10, 0},
      {"ArrowUp", kDomCtrl, SDLK_UP, KMOD_LCTRL},
      {"y", 0, 0, 0},
      {"Y", kDomShift, 0, KMOD_LSHIFT},
      {" ", 0, 0, 0},
      {"2", 0, 0, 0},
      {"~", kDomShift, 0, KMOD_LSHIFT},
      {"@", kDomAltGraph | kDomCtrl | kDomAlt, 0, KMOD_RALT},
  };
  for (const auto& c : cases) {
    // The page's outputs start at 0xEE and the window's character at 0xDD, so a case where neither
    // side writes its character fails instead of matching by accident.
    uint8_t character = 0xEE, scan = 0xEE;
    ASSERT_TRUE(BiosCodeForDomKey(c.key, c.modifiers, &character, &scan)) << c.key;
    // window_scan starts at 0 because the text branch sets no scan code, so a text key's page scan
    // code must come out as 0.
    uint8_t window_character = 0xDD, window_scan = 0;
    if (c.window_key != 0) {
      ASSERT_TRUE(BiosCodeForKey(c.window_key, c.window_modifiers, &window_character, &window_scan))
          << c.key;
    } else {
      // Only the first byte is passed, which is enough because each text case is one printable
      // ASCII character.
      ASSERT_TRUE(BiosCodeForText(c.key[0], c.window_modifiers, &window_character)) << c.key;
    }
    EXPECT_EQ(character, window_character) << c.key;
    EXPECT_EQ(scan, window_scan) << c.key;
  }
}

// Names match exactly: "enter" in lower case and "F1 " with a trailing space are refused, as are
// Ctrl, Alt or Meta with a letter.
TEST(PageKeyboard, KeysTheProgramNeverSees) {
  const struct {
    std::string key;
    uint8_t modifiers;
  } cases[] = {
      {"Shift", kDomShift}, {"Control", kDomCtrl}, {"F11", 0},      {"F1 ", 0},
      {"Dead", 0},          {"Unidentified", 0},   {"c", kDomCtrl}, {"x", kDomAlt},
      {"v", kDomMeta},      {"\xC3\xA9", 0},       {"\x7F", 0},     {"", 0},
      {"enter", 0},
  };
  for (const auto& c : cases) {
    uint8_t character = 0, scan = 0;
    EXPECT_FALSE(BiosCodeForDomKey(c.key, c.modifiers, &character, &scan)) << c.key;
  }
}

}  // namespace
}  // namespace host
