// Console text output in text mode: strings at a 1-based column and row in
// the text attribute the console took at start-up from the screen cell under
// the cursor (blink bit cleared). Text is code page 437 bytes.
#pragma once

#include <string_view>

namespace pc {

void ConsoleGotoXY(int column, int row);  // both from 1
void ConsoleWrite(std::string_view text);
void ConsoleWriteLine(std::string_view text);  // then cursor to column 1 of the next row
uint8_t ConsoleTextAttribute();

}  // namespace pc
