// The language runtime's console output in text mode: characters written
// straight into the colour text page at the BIOS cursor, in the text
// attribute the console took at start-up from the cell under the cursor.
#include "platform/console.h"

#include "platform/internal.h"
#include "platform/memory.h"
#include "platform/video.h"

namespace pc {

namespace {
constexpr int kColumns = kTextColumns, kRows = kTextRows;
uint8_t g_attribute = 0x07;

void ScrollUp() {
  for (int row = 1; row < kRows; ++row) {
    for (int i = 0; i < kColumns * 2; ++i)
      PokeByte(kTextSegment, uint16_t((row - 1) * kColumns * 2 + i),
               PeekByte(kTextSegment, uint16_t(row * kColumns * 2 + i)));
  }
  for (int column = 0; column < kColumns; ++column) {
    PokeByte(kTextSegment, uint16_t(((kRows - 1) * kColumns + column) * 2), 0x20);
    PokeByte(kTextSegment, uint16_t(((kRows - 1) * kColumns + column) * 2 + 1), g_attribute);
  }
}

// Moves the cursor to the start of the next row, scrolling at the bottom.
void NewLine(int row) {
  if (row + 1 >= kRows) {
    ScrollUp();
    row = kRows - 1;
  } else {
    ++row;
  }
  SetCursorPosition(uint8_t(row), 0);
}
}  // namespace

void ConsoleGotoXY(int column, int row) {
  if (column < 1 || column > kColumns || row < 1 || row > kRows) return;  // ignored, as DOS does
  SetCursorPosition(uint8_t(row - 1), uint8_t(column - 1));
}

void ConsoleWrite(std::string_view text) {
  int row, column;
  detail::CursorPosition(&row, &column);
  if (row >= kRows) row = kRows - 1;
  if (column >= kColumns) column = kColumns - 1;
  for (char c : text) {
    uint16_t cell = uint16_t((row * kColumns + column) * 2);
    PokeByte(kTextSegment, cell, uint8_t(c));
    PokeByte(kTextSegment, uint16_t(cell + 1), g_attribute);
    if (++column == kColumns) {
      NewLine(row);
      detail::CursorPosition(&row, &column);
    } else {
      SetCursorPosition(uint8_t(row), uint8_t(column));
    }
  }
}

void ConsoleWriteLine(std::string_view text) {
  ConsoleWrite(text);
  int row, column;
  detail::CursorPosition(&row, &column);
  NewLine(row);
}

uint8_t ConsoleTextAttribute() { return g_attribute; }

namespace detail {
void ResetConsole() {
  int row, column;
  CursorPosition(&row, &column);
  g_attribute = PeekByte(kTextSegment, uint16_t((row * kColumns + column) * 2 + 1)) & 0x7F;
}
}  // namespace detail

}  // namespace pc
