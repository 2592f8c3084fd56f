// The BIOS keyboard buffer and the console's key functions.
//
// The host types keys as BIOS codes: an ordinary key is its character code;
// an extended key (arrows, function keys) is character 0 with its scan code.
// The console's read-key function yields one byte per call: an extended key
// gives 0, then its scan code at the next call. Typed keys queue in order.
#pragma once

#include <cstdint>

namespace pc {

// Keys that type a character: the character and the key's scan code.
inline constexpr uint8_t kEnter = 13, kScanEnter = 0x1C;
inline constexpr uint8_t kEscape = 27, kScanEscape = 0x01;
inline constexpr uint8_t kBackspace = 8, kScanBackspace = 0x0E;
inline constexpr uint8_t kTab = 9, kScanTab = 0x0F;
inline constexpr uint8_t kScanSpace = 0x39, kScanComma = 0x33;
// Extended keys: character 0 and these scan codes.
inline constexpr uint8_t kScanUp = 72, kScanDown = 80, kScanLeft = 75, kScanRight = 77,
                         kScanHome = 71, kScanEnd = 79, kScanPageUp = 73, kScanPageDown = 81,
                         kScanInsert = 82, kScanDelete = 83, kScanF1 = 59;  // F1..F10: 59..68

void TypeKey(uint8_t character, uint8_t scan_code);  // from the host
bool KeyPressed();  // a key byte waits; does not consume it or wait
bool KeysQueued();  // the same, for the host: not taken as the program polling
// Waits for a key (the clock runs on, retrace by retrace) and returns one
// byte as described above.
uint8_t ReadKey();
// True while ReadKey waits, or after the program last found no key in a
// key-pressed test: a headless host's cue that the program waits for a key.
bool WaitingForKey();

}  // namespace pc
