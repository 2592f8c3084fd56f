#include "host/web/dom_keys.h"

#include <gtest/gtest.h>

#include <string>

namespace host {
namespace {

// The page types what the window types for the same keys.
TEST(PageKeyboard, KeyNamesGiveTheWindowsBiosCodes) {
  const struct {
    const char* key;
    uint8_t modifiers;
    uint8_t character, scan;
  } cases[] = {
      {"Enter", 0, 13, 0x1C},    {"Escape", 0, 27, 0x01},
      {"Backspace", 0, 8, 0x0E}, {"Tab", 0, 9, 0x0F},
      {"ArrowUp", 0, 0, 72},     {"ArrowDown", 0, 0, 80},
      {"ArrowLeft", 0, 0, 75},   {"ArrowRight", 0, 0, 77},
      {"Home", 0, 0, 71},        {"End", 0, 0, 79},
      {"PageUp", 0, 0, 73},      {"PageDown", 0, 0, 81},
      {"Insert", 0, 0, 82},      {"Delete", 0, 0, 83},
      {"F1", 0, 0, 59},          {"F5", 0, 0, 63},
      {"F10", 0, 0, 68},         {"ArrowUp", kDomCtrl, 0, 72},
      {"y", 0, 'y', 0},          {"Y", kDomShift, 'Y', 0},
      {" ", 0, ' ', 0},          {"2", 0, '2', 0},
      {"~", kDomShift, '~', 0},  {"@", kDomAltGraph | kDomCtrl | kDomAlt, '@', 0},
  };
  for (const auto& c : cases) {
    uint8_t character = 0xEE, scan = 0xEE;
    ASSERT_TRUE(BiosCodeForDomKey(c.key, c.modifiers, &character, &scan)) << c.key;
    EXPECT_EQ(character, c.character) << c.key;
    EXPECT_EQ(scan, c.scan) << c.key;
  }
}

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
