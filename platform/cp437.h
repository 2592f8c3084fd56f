// Code page 437, the PC's character set: the one table of what each byte
// shows, used by the screen, the snaps and the pack tool.
#pragma once

#include <cstdint>
#include <string>

namespace pc {

// The character the adapter's font shows for a byte, as a Unicode code
// point: control codes are their symbols, byte 0 is blank.
uint16_t Cp437ToUnicode(uint8_t byte);
// Code page 437 text as UTF-8, character for character.
std::string Cp437ToUtf8(const std::string& bytes);
// One code point as UTF-8.
void AppendUtf8(std::string& text, char32_t c);

}  // namespace pc
