// The VGA adapter and the video BIOS (software interrupt 0x10).
//
// Ports: DAC write index 0x3C8, read index 0x3C7, data 0x3C9 (six-bit levels,
// red, green, blue in turn); input status 0x3DA (bit 3 = vertical retrace).
// Mode 13h pixels live at A000:0000, colour text at B800:0000. Text mode is
// drawn through the attribute controller's default mapping (colours 0-5 and 7
// to DAC entries 0-5 and 7, colour 6 to 20, colours 8-15 to 56-63), then the
// DAC, so fades of entries 1-15 behave as on a VGA.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/cp437.h"  // the text screen in UTF-8

namespace pc {

inline constexpr uint16_t kDacReadIndexPort = 0x3C7;
inline constexpr uint16_t kDacWriteIndexPort = 0x3C8;
inline constexpr uint16_t kDacDataPort = 0x3C9;
inline constexpr uint16_t kInputStatusPort = 0x3DA;
inline constexpr uint8_t kVerticalRetrace = 0x08;  // bit 3 of the input status

// Mode 13h: 200 rows of 320 one-byte pixels; pixel (row, column) is at
// row x 320 + column of the video segment.
inline constexpr uint8_t kGraphicsMode = 0x13;
inline constexpr int kGraphicsWidth = 320, kGraphicsHeight = 200;
inline constexpr int kScreenRowBytes = kGraphicsWidth;
inline constexpr int kGraphicsBytes = kGraphicsWidth * kGraphicsHeight;
// Text mode 3: 25 rows of 80 cells, a character byte and an attribute byte
// each, drawn with 8x16 glyphs in 640x400 pixels.
inline constexpr uint8_t kTextMode = 3;
inline constexpr int kTextColumns = 80, kTextRows = 25;
inline constexpr int kTextBytes = kTextColumns * kTextRows * 2;
inline constexpr int kGlyphWidth = 8, kTextGlyphHeight = 16;
inline constexpr int kTextWidth = kTextColumns * kGlyphWidth;
inline constexpr int kTextHeight = kTextRows * kTextGlyphHeight;

// Video BIOS services.
void SetVideoMode(uint8_t mode);  // service 0x00: 0x13 or 3; clears the screen
uint8_t VideoMode();
void SetCursorShape(uint8_t start_line, uint8_t end_line);  // service 0x01
// Service 0x02 on display page 0, the only page the program shows or names.
void SetCursorPosition(uint8_t row, uint8_t column);
// Service 0x0A: `count` copies of `character` from the cursor on. In mode 13h
// each draws its 8x8 glyph in `colour` (set bits only); in text mode the
// character bytes are written and the attributes kept.
void WriteCharacter(uint8_t character, uint8_t colour, uint16_t count);

// Software interrupt 0x33, function 0. No driver is installed: the call
// returns 0 (no mouse), which the program ignores.
void MouseReset();

// The adapter's state, for the host and tests.
struct DacEntry {
  uint8_t red, green, blue;  // six-bit levels
};
// A six-bit DAC level as an eight-bit one, 0 to 0 and 63 to 255, rounded.
constexpr uint8_t EightBitLevel(unsigned six_bit) {
  return uint8_t(((six_bit & 63) * 255 + 31) / 63);
}
DacEntry DacLevels(uint8_t index);
bool InVerticalRetrace();  // the level of bit 3 of 0x3DA right now

// The screen as it stands: in mode 13h 320x200 indexed pixels (the video
// memory bytes) with the DAC as palette; in text mode 640x400 RGB pixels,
// 8x16 glyphs, and the text as 25 lines of 80 characters in UTF-8.
struct ScreenImage {
  int width = 0, height = 0;
  bool indexed = false;
  std::vector<uint8_t> pixels;   // indexed: one byte each; else RGB triples
  uint8_t palette[256][3] = {};  // eight-bit levels, EightBitLevel of the DAC's
};
ScreenImage CaptureScreen();
std::string TextScreenUtf8();  // empty in mode 13h

}  // namespace pc
