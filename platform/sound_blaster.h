// The Sound Blaster's digital sound processor at base port 0x220, in direct
// output mode:
//   0x226 reset: 1 then 0 puts the DSP in its start state.
//   0x22C write: a command, or the data byte of the command before it;
//         read: bit 7 is the busy flag.
// Commands: 0xD1 speaker on, 0x10 direct 8-bit output (then one data byte,
// 128 being silence), 0xD3 speaker off.
#pragma once

#include <cstdint>

namespace pc {

inline constexpr uint16_t kDspResetPort = 0x226;
inline constexpr uint16_t kDspPort = 0x22C;
inline constexpr uint8_t kDspBusy = 0x80;
inline constexpr uint8_t kDspDirectOutput = 0x10;
inline constexpr uint8_t kDspSpeakerOn = 0xD1;
inline constexpr uint8_t kDspSpeakerOff = 0xD3;

// The DSP's speaker switch (0xD1 on, 0xD3 off); data bytes reach the sound
// sink either way.
bool SoundBlasterSpeakerOn();

}  // namespace pc
