// The VGA: DAC ports, modes, rendering and the power-on screen.
#include "platform/video.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/interrupts.h"
#include "platform/machine.h"
#include "platform/memory.h"
#include "platform/ports.h"

namespace {

class VideoTest : public ::testing::Test {
 protected:
  void SetUp() override { pc::PowerOn(); }
  static void WriteDac(uint8_t index, uint8_t r, uint8_t g, uint8_t b) {
    pc::OutPort(0x3C8, index);
    pc::OutPort(0x3C9, r);
    pc::OutPort(0x3C9, g);
    pc::OutPort(0x3C9, b);
  }
  static std::vector<std::string> Rows() {
    std::vector<std::string> rows;
    std::string text = pc::TextScreenUtf8();
    for (size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos;
         start = end + 1)
      rows.push_back(text.substr(start, end - start));
    return rows;
  }
  static const uint8_t* Pixel(const pc::ScreenImage& image, int x, int y) {
    return &image.pixels[(size_t(y) * image.width + x) * 3];
  }
};

TEST_F(VideoTest, DacKeepsSixBitsAndReadsBackRedGreenBlue) {
  struct Case {
    uint8_t written, kept;
  } cases[] = {{0, 0}, {63, 63}, {64, 0}, {0x7F, 63}, {0xC5, 5}, {255, 63}};
  for (const Case& c : cases) {
    WriteDac(200, c.written, uint8_t(c.written ^ 1), 7);
    pc::OutPort(0x3C7, 200);
    EXPECT_EQ(pc::InPort(0x3C9), c.kept) << int(c.written);
    EXPECT_EQ(pc::InPort(0x3C9), (c.written ^ 1) & 63);
    EXPECT_EQ(pc::InPort(0x3C9), 7);
  }
}

TEST_F(VideoTest, DacIndexesMoveOnAfterBlue) {
  pc::OutPort(0x3C8, 254);
  for (uint8_t v = 1; v <= 9; ++v) pc::OutPort(0x3C9, v);  // 254, 255, then wraps to 0
  EXPECT_EQ(pc::DacLevels(254).blue, 3);
  EXPECT_EQ(pc::DacLevels(255).red, 4);
  EXPECT_EQ(pc::DacLevels(0).red, 7);
  pc::OutPort(0x3C7, 255);
  uint8_t read[6];
  for (uint8_t& v : read) v = pc::InPort(0x3C9);
  const uint8_t expected[6] = {4, 5, 6, 7, 8, 9};
  EXPECT_TRUE(std::equal(read, read + 6, expected));
}

TEST_F(VideoTest, PowerOnShowsTheDosPromptWithTheCursorBelow) {
  std::vector<std::string> rows = Rows();
  ASSERT_EQ(rows.size(), 25u);
  EXPECT_EQ(rows[0], "C:\\QUILLROW>quillrow" + std::string(60, ' '));
  EXPECT_EQ(pc::ConsoleTextAttribute(), 7);
  EXPECT_EQ(pc::VideoMode(), 3);
  EXPECT_TRUE(pc::InterruptsEnabled());
  EXPECT_EQ(pc::InterruptMask() & 1, 0);
}

TEST_F(VideoTest, ConsoleWritesAtOneBasedPositionsAndScrollsAtTheBottom) {
  pc::SetVideoMode(3);
  pc::ConsoleGotoXY(20, 11);
  pc::ConsoleWriteLine("\xDA\xC4\xBF");
  pc::ConsoleWrite("next");
  std::vector<std::string> rows = Rows();
  EXPECT_EQ(rows[10].substr(19, 9), "\u250C\u2500\u2510");
  EXPECT_EQ(rows[11].substr(0, 4), "next");
  pc::ConsoleGotoXY(1, 25);
  pc::ConsoleWriteLine("bottom");
  rows = Rows();
  EXPECT_EQ(rows[23].substr(0, 6), "bottom");
  EXPECT_EQ(rows[10].substr(0, 4), "next");  // everything moved up one row
  EXPECT_EQ(rows[24], std::string(80, ' '));
}

TEST_F(VideoTest, ModeThirteenClearsTheScreenAndLoadsTheDefaultPalette) {
  pc::FillBytes(pc::kVideoSegment, 0, 0x55, 64000);
  pc::SetVideoMode(0x13);
  EXPECT_EQ(pc::VideoMode(), 0x13);
  EXPECT_EQ(pc::PeekByte(pc::kVideoSegment, 0), 0);
  EXPECT_EQ(pc::PeekByte(pc::kVideoSegment, 63999), 0);
  EXPECT_EQ(pc::TextScreenUtf8(), "");
  struct Case {
    uint8_t index, r, g, b;
  } cases[] = {{6, 42, 21, 0},    {15, 63, 63, 63}, {16, 0, 0, 0},   {31, 63, 63, 63},
               {32, 0, 0, 63},    {36, 63, 0, 63},  {40, 63, 0, 0},  {44, 63, 63, 0},
               {48, 0, 63, 0},    {52, 0, 63, 63},  {104, 0, 0, 28}, {176, 0, 0, 16},
               {247, 11, 12, 16}, {248, 0, 0, 0},   {255, 0, 0, 0}};
  for (const Case& c : cases) {
    pc::DacEntry e = pc::DacLevels(c.index);
    EXPECT_EQ(e.red, c.r) << int(c.index);
    EXPECT_EQ(e.green, c.g) << int(c.index);
    EXPECT_EQ(e.blue, c.b) << int(c.index);
  }
  pc::ScreenImage image = pc::CaptureScreen();
  EXPECT_TRUE(image.indexed);
  EXPECT_EQ(image.width * image.height, 64000);
  EXPECT_EQ(image.palette[6][0], (42 * 255 + 31) / 63);
}

TEST_F(VideoTest, WriteCharacterDrawsSetBitsOnlyAndLeavesTheCursor) {
  pc::SetVideoMode(0x13);
  pc::FillBytes(pc::kVideoSegment, 0, 9, 64000);
  pc::SetCursorPosition(3, 39);
  pc::WriteCharacter(0xDB, 4, 2);  // full block: the second copy wraps to row 4, column 0
  EXPECT_EQ(pc::PeekByte(pc::kVideoSegment, 24 * 320 + 312), 4);
  EXPECT_EQ(pc::PeekByte(pc::kVideoSegment, 31 * 320 + 319), 4);
  EXPECT_EQ(pc::PeekByte(pc::kVideoSegment, 32 * 320 + 0), 4);
  EXPECT_EQ(pc::PeekByte(pc::kVideoSegment, 32 * 320 + 8), 9);
  pc::SetCursorPosition(0, 0);
  pc::WriteCharacter(' ', 4, 1);
  EXPECT_EQ(pc::PeekByte(pc::kVideoSegment, 3 * 320 + 3), 9);  // clear bits keep the pixel
  pc::WriteCharacter('A', 4, 1);
  int lit = 0;
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) lit += pc::PeekByte(pc::kVideoSegment, uint16_t(y * 320 + x)) == 4;
  EXPECT_GT(lit, 8);
  pc::SetCursorPosition(24, 39);
  pc::WriteCharacter(0xDB, 4, 5);  // copies past the last cell are dropped
  EXPECT_EQ(pc::PeekByte(pc::kVideoSegment, 63999), 4);
}

TEST_F(VideoTest, EveryCharacterHasAGlyphInBothFonts) {
  pc::SetVideoMode(0x13);
  for (int c = 1; c < 256; ++c) {
    if (c == ' ' || c == 0xFF) continue;
    pc::FillBytes(pc::kVideoSegment, 0, 0, 8 * 320);
    pc::SetCursorPosition(0, 0);
    pc::WriteCharacter(uint8_t(c), 1, 1);
    int lit = 0;
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) lit += pc::PeekByte(pc::kVideoSegment, uint16_t(y * 320 + x));
    EXPECT_GT(lit, 0) << c;
  }
  pc::SetVideoMode(3);
  pc::SetCursorShape(0x20, 0);
  for (int c = 0; c < 256; ++c) pc::PokeByte(pc::kTextSegment, uint16_t(c * 2), uint8_t(c));
  pc::ScreenImage image = pc::CaptureScreen();
  for (int c = 1; c < 256; ++c) {
    if (c == ' ' || c == 0xFF) continue;
    int x0 = (c % 80) * 8, y0 = (c / 80) * 16, lit = 0;
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 8; ++x) lit += Pixel(image, x0 + x, y0 + y)[0] != 0;
    EXPECT_GT(lit, 0) << c;
  }
}

TEST_F(VideoTest, TextColoursGoThroughTheAttributeMappingAndTheDac) {
  pc::SetCursorShape(0x20, 0);
  // Full blocks show their foreground, spaces their background.
  struct Case {
    uint8_t character, attribute, dac;
  } cases[] = {{0xDB, 0x07, 7}, {0xDB, 0x06, 20}, {0xDB, 0x0F, 63}, {0xDB, 0x08, 56},
               {' ', 0x17, 1},  {' ', 0xE0, 20},  {' ', 0x90, 1}};
  for (int i = 0; i < 64; ++i) {
    pc::OutPort(0x3C8, uint8_t(i));
    for (int k = 0; k < 3; ++k) pc::OutPort(0x3C9, uint8_t(i));  // entry i: grey level i
  }
  int column = 0;
  for (const Case& c : cases) {
    pc::PokeByte(pc::kTextSegment, uint16_t(column * 2), c.character);
    pc::PokeByte(pc::kTextSegment, uint16_t(column * 2 + 1), c.attribute);
    ++column;
  }
  pc::ScreenImage image = pc::CaptureScreen();
  EXPECT_FALSE(image.indexed);
  EXPECT_EQ(image.width, 640);
  EXPECT_EQ(image.height, 400);
  column = 0;
  for (const Case& c : cases) {
    const uint8_t* p = Pixel(image, column * 8 + 3, 8);
    EXPECT_EQ(p[0], (c.dac * 255 + 31) / 63) << int(c.attribute);
    ++column;
  }
}

TEST_F(VideoTest, VisibleCursorIsDrawnSteadyAndHiddenOneNot) {
  pc::SetVideoMode(3);
  pc::SetCursorPosition(5, 10);
  pc::ScreenImage shown = pc::CaptureScreen();
  EXPECT_NE(Pixel(shown, 10 * 8, 5 * 16 + 14)[0], 0);
  EXPECT_EQ(pc::CaptureScreen().pixels, shown.pixels);  // no blinking between frames
  pc::SetCursorShape(0x20, 0);
  EXPECT_EQ(Pixel(pc::CaptureScreen(), 10 * 8, 5 * 16 + 14)[0], 0);
}

TEST_F(VideoTest, CodePageTranslatesToUtf8) {
  EXPECT_EQ(pc::Cp437ToUtf8("A\x82\xC4\xDB\x01"), "A\u00E9\u2500\u2588\u263A");
  EXPECT_EQ(pc::Cp437ToUtf8(std::string(1, '\0')), " ");
}

}  // namespace
