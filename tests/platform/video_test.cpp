// The VGA: DAC ports, modes, rendering and the power-on screen.
#include "platform/video.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <map>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/interrupts.h"
#include "platform/machine.h"
#include "platform/memory.h"
#include "platform/ports.h"

namespace {

// Checks the emulated VGA through ports, BIOS-style calls and screen captures, each test starting
// from PowerOn in SetUp. DAC tests write and read palette entries over ports 0x3C8, 0x3C7 and
// 0x3C9, and mode tests check what SetVideoMode clears and loads. The font tests render every
// character through Glyph8x8 in mode 13h and Glyph8x16 in text mode, then compare glyphs with each
// other and check that line-drawing characters meet at cell edges. Text colour, cursor and
// code-page tests read the RGB capture or the UTF-8 text screen.
class VideoTest : public ::testing::Test {
 protected:
  void SetUp() override { pc::PowerOn(); }
  // Port 0x3C8 picks the entry to write; the next three writes to 0x3C9 fill its red, green and
  // blue in that order.
  static void WriteDac(uint8_t index, uint8_t r, uint8_t g, uint8_t b) {
    pc::OutPort(0x3C8, index);
    pc::OutPort(0x3C9, r);
    pc::OutPort(0x3C9, g);
    pc::OutPort(0x3C9, b);
  }
  // Splits the text screen at each newline; a last piece with no newline after it is not kept.
  static std::vector<std::string> Rows() {
    std::vector<std::string> rows;
    std::string text = pc::TextScreenUtf8();
    for (size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos;
         start = end + 1)
      rows.push_back(text.substr(start, end - start));
    return rows;
  }
  // Images hold three bytes per pixel, row by row, so element 0 of the result is the red byte.
  static const uint8_t* Pixel(const pc::ScreenImage& image, int x, int y) {
    return &image.pixels[(size_t(y) * image.width + x) * 3];
  }
};

TEST_F(VideoTest, DacKeepsSixBitsAndReadsBackRedGreenBlue) {
  struct Case {
    uint8_t written, kept;
  } cases[] = {{0, 0}, {63, 63}, {64, 0}, {0x7F, 63}, {0xC5, 5}, {255, 63}};
  // Only the low six bits are kept: 64 reads back 0, 0xC5 reads 5 and 255 reads 63. Green is
  // written with bit 0 flipped so that it differs from red.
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
  // Reading from 255 gives its red, green and blue, then wraps to entry 0, so the six reads are 4
  // to 9.
  pc::OutPort(0x3C7, 255);
  uint8_t read[6];
  for (uint8_t& v : read) v = pc::InPort(0x3C9);
  const uint8_t expected[6] = {4, 5, 6, 7, 8, 9};
  EXPECT_TRUE(std::equal(read, read + 6, expected));
}

TEST_F(VideoTest, PowerOnShowsTheDosPromptWithTheCursorBelow) {
  std::vector<std::string> rows = Rows();
  ASSERT_EQ(rows.size(), 25u);
  // Each row is 80 columns, so the prompt line is padded with spaces to full width.
  EXPECT_EQ(rows[0], "C:\\QUILLROW>quillrow" + std::string(60, ' '));
  EXPECT_EQ(pc::ConsoleTextAttribute(), 7);
  EXPECT_EQ(pc::VideoMode(), 3);
  EXPECT_TRUE(pc::InterruptsEnabled());
  EXPECT_EQ(pc::InterruptMask() & 1, 0);
}

TEST_F(VideoTest, ConsoleWritesAtOneBasedPositionsAndScrollsAtTheBottom) {
  pc::SetVideoMode(3);
  pc::ConsoleGotoXY(20, 11);
  // One-based (20, 11) is column 19 of row index 10. Each of the three code-page characters
  // becomes three UTF-8 bytes, hence substr(19, 9).
  pc::ConsoleWriteLine("\xDA\xC4\xBF");
  pc::ConsoleWrite("next");
  std::vector<std::string> rows = Rows();
  EXPECT_EQ(rows[10].substr(19, 9), "\u250C\u2500\u2510");
  EXPECT_EQ(rows[11].substr(0, 4), "next");
  pc::ConsoleGotoXY(1, 25);
  // Ending a line on row 25 scrolls the screen, so "bottom" ends up on row index 23 and row 24 is
  // blank.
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
  // In mode 13h the text screen comes out as an empty string.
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
  // Levels scale from 6 bits to 8 with rounding: (42 * 255 + 31) / 63 = 170, and 63 gives 255.
  EXPECT_EQ(image.palette[6][0], (42 * 255 + 31) / 63);
}

TEST_F(VideoTest, WriteCharacterDrawsSetBitsOnlyAndLeavesTheCursor) {
  pc::SetVideoMode(0x13);
  pc::FillBytes(pc::kVideoSegment, 0, 9, 64000);
  pc::SetCursorPosition(3, 39);
  pc::WriteCharacter(0xDB, 4, 2);  // full block: the second copy wraps to row 4, column 0
  // Mode 13h has 8x8 cells, 40 to a row. Row 3, column 39 starts at pixel (312, 24), and the
  // wrapped copy starts at (0, 32).
  EXPECT_EQ(pc::PeekByte(pc::kVideoSegment, 24 * 320 + 312), 4);
  EXPECT_EQ(pc::PeekByte(pc::kVideoSegment, 31 * 320 + 319), 4);
  EXPECT_EQ(pc::PeekByte(pc::kVideoSegment, 32 * 320 + 0), 4);
  // Column 1 of row 4 lies past the two copies and keeps the fill.
  EXPECT_EQ(pc::PeekByte(pc::kVideoSegment, 32 * 320 + 8), 9);
  pc::SetCursorPosition(0, 0);
  pc::WriteCharacter(' ', 4, 1);
  EXPECT_EQ(pc::PeekByte(pc::kVideoSegment, 3 * 320 + 3), 9);  // clear bits keep the pixel
  // The space did not move the cursor, so 'A' lands on the same cell.
  pc::WriteCharacter('A', 4, 1);
  int lit = 0;
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) lit += pc::PeekByte(pc::kVideoSegment, uint16_t(y * 320 + x)) == 4;
  EXPECT_GT(lit, 8);
  pc::SetCursorPosition(24, 39);
  pc::WriteCharacter(0xDB, 4, 5);  // copies past the last cell are dropped
  EXPECT_EQ(pc::PeekByte(pc::kVideoSegment, 63999), 4);
}

// The glyph of a character as the machine draws it: in mode 13h through the
// BIOS's write-character service (8x8), in text mode from the captured screen
// (8x16, white on black, no cursor). One row per entry, bit 7 leftmost.
std::vector<uint8_t> Glyph8x8(uint8_t character) {
  // The fresh mode 13h screen is all zero, so any nonzero pixel in the top-left 8x8 cell is a lit
  // glyph bit.
  pc::SetVideoMode(0x13);
  pc::SetCursorPosition(0, 0);
  pc::WriteCharacter(character, 15, 1);
  std::vector<uint8_t> rows(8);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x)
      if (pc::PeekByte(pc::kVideoSegment, uint16_t(y * 320 + x)) != 0) rows[y] |= 0x80 >> x;
  return rows;
}

std::vector<uint8_t> Glyph8x16(uint8_t character) {
  pc::SetVideoMode(3);
  // This cursor shape hides the cursor, so it adds no pixels to the cell.
  pc::SetCursorShape(0x20, 0);
  pc::PokeByte(pc::kTextSegment, 0, character);
  pc::PokeByte(pc::kTextSegment, 1, 0x0F);
  pc::ScreenImage image = pc::CaptureScreen();
  std::vector<uint8_t> rows(16);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 8; ++x)
      if (image.pixels[(size_t(y) * image.width + x) * 3] != 0) rows[y] |= 0x80 >> x;
  return rows;
}

using GlyphOf = std::vector<uint8_t> (*)(uint8_t);
const struct Font {
  const char* name;
  GlyphOf glyph;
} kFonts[] = {{"8x8", &Glyph8x8}, {"8x16", &Glyph8x16}};

TEST_F(VideoTest, EveryCharacterHasAGlyphOfItsOwnInBothFonts) {
  // Only the null, the space and the no-break space are blank; no two other
  // characters look alike (a font that stands one glyph in for several, such
  // as single lines for double ones, fails here).
  for (const Font& font : kFonts) {
    std::map<std::string, int> seen;
    for (int c = 0; c < 256; ++c) {
      std::vector<uint8_t> glyph = font.glyph(uint8_t(c));
      bool blank = std::all_of(glyph.begin(), glyph.end(), [](uint8_t row) { return row == 0; });
      bool meant_blank = c == 0 || c == ' ' || c == 0xFF;
      EXPECT_EQ(blank, meant_blank) << font.name << " " << c;
      if (meant_blank) continue;
      // The glyph rows, used as a string key, map to the first character that drew them. A failed
      // emplace names that character.
      auto [it, fresh] = seen.emplace(std::string(glyph.begin(), glyph.end()), c);
      EXPECT_TRUE(fresh) << font.name << ": " << c << " looks like " << it->second;
    }
  }
}

TEST_F(VideoTest, LineDrawingCharactersJoinAtTheCellEdges) {
  // Each character's arms as left, right, up, down: 0 none, 1 single, 2 double.
  const struct {
    uint8_t code;
    const char* arms;
  } kBoxes[] = {
      {0xB3, "0011"}, {0xB4, "1011"}, {0xB5, "2011"}, {0xB6, "1022"}, {0xB7, "1002"},
      {0xB8, "2001"}, {0xB9, "2022"}, {0xBA, "0022"}, {0xBB, "2002"}, {0xBC, "2020"},
      {0xBD, "1020"}, {0xBE, "2010"}, {0xBF, "1001"}, {0xC0, "0110"}, {0xC1, "1110"},
      {0xC2, "1101"}, {0xC3, "0111"}, {0xC4, "1100"}, {0xC5, "1111"}, {0xC6, "0211"},
      {0xC7, "0122"}, {0xC8, "0220"}, {0xC9, "0202"}, {0xCA, "2220"}, {0xCB, "2202"},
      {0xCC, "0222"}, {0xCD, "2200"}, {0xCE, "2222"}, {0xCF, "2210"}, {0xD0, "1120"},
      {0xD1, "2201"}, {0xD2, "1102"}, {0xD3, "0120"}, {0xD4, "0210"}, {0xD5, "0201"},
      {0xD6, "0102"}, {0xD7, "1122"}, {0xD8, "2211"}, {0xD9, "1010"}, {0xDA, "0101"},
  };
  for (const Font& font : kFonts) {
    // The lit pixels along each edge: rows at the left and right, columns
    // at the top and bottom, as bit masks.
    auto edges = [&](uint8_t code) {
      std::vector<uint8_t> g = font.glyph(code);
      uint32_t left = 0, right = 0;
      for (size_t y = 0; y < g.size(); ++y) {
        if (g[y] & 0x80) left |= 1u << y;
        if (g[y] & 0x01) right |= 1u << y;
      }
      return std::array<uint32_t, 4>{left, right, g.front(), g.back()};
    };
    // What an arm of each weight leaves on the edge it crosses, taken from
    // the plain lines and their doubles; a run of set bits per stroke.
    std::array<uint32_t, 4> single_h = edges(0xC4), double_h = edges(0xCD);
    std::array<uint32_t, 4> single_v = edges(0xB3), double_v = edges(0xBA);
    // Keeps the lowest bit of each run of ones and counts them: 0b00110110 & ~0b01101100 =
    // 0b00010010, which is two strokes.
    auto strokes = [](uint32_t mask) { return std::popcount(mask & ~(mask << 1)); };
    // The plain lines must cross both of their edges the same way, so one mask per weight serves
    // every box character.
    EXPECT_EQ(single_h[0], single_h[1]) << font.name;
    EXPECT_EQ(double_h[0], double_h[1]) << font.name;
    EXPECT_EQ(single_v[2], single_v[3]) << font.name;
    EXPECT_EQ(double_v[2], double_v[3]) << font.name;
    EXPECT_EQ(strokes(single_h[0]), 1) << font.name;
    EXPECT_EQ(strokes(double_h[0]), 2) << font.name;
    EXPECT_EQ(strokes(single_v[2]), 1) << font.name;
    EXPECT_EQ(strokes(double_v[2]), 2) << font.name;
    const uint32_t horizontal[3] = {0, single_h[0], double_h[0]};
    const uint32_t vertical[3] = {0, single_v[2], double_v[2]};
    for (const auto& box : kBoxes) {
      std::array<uint32_t, 4> edge = edges(box.code);
      for (int side = 0; side < 4; ++side) {
        int weight = box.arms[side] - '0';
        // Sides 0 and 1 are compared with the horizontal masks and sides 2 and 3 with the vertical
        // ones, indexed by the arm's weight digit.
        EXPECT_EQ(edge[side], side < 2 ? horizontal[weight] : vertical[weight])
            << font.name << " 0x" << std::hex << int(box.code) << " side " << side;
      }
    }
  }
}

TEST_F(VideoTest, TextColoursGoThroughTheAttributeMappingAndTheDac) {
  pc::SetCursorShape(0x20, 0);
  // Full blocks show their foreground, spaces their background.
  struct Case {
    // The backgrounds show that only three bits count: 0xE0 reaches entry 20 like foreground 6,
    // and 0x90 reaches 1 like 0x17.
    uint8_t character, attribute, dac;
  } cases[] = {{0xDB, 0x07, 7}, {0xDB, 0x06, 20}, {0xDB, 0x0F, 63}, {0xDB, 0x08, 56},
               {' ', 0x17, 1},  {' ', 0xE0, 20},  {' ', 0x90, 1}};
  // Entry i gets grey level i, so the red byte of a pixel tells which DAC entry it came from.
  for (int i = 0; i < 64; ++i) {
    pc::OutPort(0x3C8, uint8_t(i));
    for (int k = 0; k < 3; ++k) pc::OutPort(0x3C9, uint8_t(i));  // entry i: grey level i
  }
  int column = 0;
  for (const Case& c : cases) {
    // Each text cell is a character byte followed by an attribute byte, with one case per column.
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
  // A null byte comes out as a space.
  EXPECT_EQ(pc::Cp437ToUtf8(std::string(1, '\0')), " ");
}

}  // namespace
