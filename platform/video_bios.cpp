// The video BIOS (interrupt 10h) as far as the program calls it: set mode
// (service 00h: 3 is 80x25 colour text at B800, 13h is 320x200 in 256
// colours at A000), cursor shape (01h; bit 5 of the start line hides it),
// cursor position (02h, page 0 only) and write character (0Ah); and the mouse driver's
// reset (interrupt 33h), which finds no mouse driver installed.
#include "platform/internal.h"
#include "platform/memory.h"
#include "platform/video.h"

namespace pc {

namespace {
uint8_t g_mode = 3;
uint8_t g_cursorStart = 6, g_cursorEnd = 7;
uint8_t g_cursorRow = 0, g_cursorColumn = 0;

constexpr int kGraphicsColumns = kGraphicsWidth / kGlyphWidth, kGraphicsRows = 25;  // 8x8 cells

void ClearTextPage() {
  for (int cell = 0; cell < kTextColumns * kTextRows; ++cell) {
    PokeByte(kTextSegment, uint16_t(cell * 2), 0x20);
    PokeByte(kTextSegment, uint16_t(cell * 2 + 1), 0x07);
  }
}

void DrawGlyph(int column, int row, uint8_t character, uint8_t colour) {
  const uint8_t* glyph = detail::kFont8x8[character];
  for (int y = 0; y < 8; ++y) {
    uint16_t offset = uint16_t((row * 8 + y) * kScreenRowBytes + column * 8);
    for (int x = 0; x < 8; ++x) {
      // Only set bits are drawn: the cell's other pixels keep what they show.
      if (glyph[y] & (0x80 >> x)) PokeByte(kVideoSegment, uint16_t(offset + x), colour);
    }
  }
}
}  // namespace

void SetVideoMode(uint8_t mode) {
  mode &= 0x7F;                // bit 7 asks to keep the screen; we always clear it
  if (mode != 0x13) mode = 3;  // the only other mode this adapter is used in
  g_mode = mode;
  g_cursorRow = 0;
  g_cursorColumn = 0;
  PokeByte(0x40, 0x49, mode);
  if (mode == 0x13) {
    FillBytes(kVideoSegment, 0, 0, kGraphicsBytes);
    detail::LoadGraphicsPalette();
  } else {
    ClearTextPage();
    detail::LoadTextPalette();
    g_cursorStart = 6;
    g_cursorEnd = 7;
  }
}

uint8_t VideoMode() { return g_mode; }

void SetCursorShape(uint8_t start_line, uint8_t end_line) {
  g_cursorStart = start_line;
  g_cursorEnd = end_line;
}

void SetCursorPosition(uint8_t row, uint8_t column) {
  g_cursorRow = row;
  g_cursorColumn = column;
}

void WriteCharacter(uint8_t character, uint8_t colour, uint16_t count) {
  int columns = g_mode == 0x13 ? kGraphicsColumns : kTextColumns;
  int rows = g_mode == 0x13 ? kGraphicsRows : kTextRows;
  int cell = g_cursorRow * columns + g_cursorColumn;
  // Copies go to the following cells, row after row; those beyond the last
  // cell of the screen are dropped. The cursor stays where it is.
  for (int i = 0; i < count && cell < columns * rows; ++i, ++cell) {
    if (g_mode == 0x13) {
      DrawGlyph(cell % columns, cell / columns, character, colour);
    } else {
      PokeByte(kTextSegment, uint16_t(cell * 2), character);
    }
  }
}

void MouseReset() {}

namespace detail {

void CursorPosition(int* row, int* column) {
  *row = g_cursorRow;
  *column = g_cursorColumn;
}

void CursorShape(uint8_t* start, uint8_t* end) {
  *start = g_cursorStart;
  *end = g_cursorEnd;
}

// Power-on: text mode with a DOS prompt on the screen, the one that started us.
void ResetVideoBios() {
  SetVideoMode(3);
  const char* prompt = "C:\\QUILLROW>quillrow";
  for (int column = 0; prompt[column] != 0; ++column)
    PokeByte(kTextSegment, uint16_t(column * 2), uint8_t(prompt[column]));
  SetCursorPosition(1, 0);
}

}  // namespace detail
}  // namespace pc
