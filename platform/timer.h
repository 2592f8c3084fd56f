// The programmable interval timer, fed at 1193181 Hz, and the speaker gate.
//   0x43 mode port: channel (bits 6-7), access (bits 4-5: 1 low byte only,
//        3 low then high; the program never asks for 2, high byte only),
//        mode (bits 1-3).
//   0x40 channel 0: the system clock, raising interrupt line 0 every
//        `divisor` input ticks (a divisor of 0 stands for 65536).
//   0x42 channel 2: the PC speaker. Each count written while the gate is
//        open is one pulse the speaker plays.
//   0x61 speaker gate: bits 0 and 1 both set open it.
#pragma once

#include <cstdint>

namespace pc {

inline constexpr uint16_t kTimer0Port = 0x40;
inline constexpr uint16_t kTimer2Port = 0x42;
inline constexpr uint16_t kTimerModePort = 0x43;
inline constexpr uint16_t kSpeakerGatePort = 0x61;

// Channel 0's divisor: timer input ticks between two timer interrupts
// (0 stands for 65536). The host paces and converts sound by it.
uint16_t Timer0Divisor();
bool SpeakerGateOpen();

}  // namespace pc
