// Where the sound devices' output goes, and the home-made port DACs:
//   Sound Blaster DSP: platform/sound_blaster.h.
//   PC speaker: timer channel 2 behind the gate on port 0x61, platform/timer.h.
//   An 8-bit DAC on one port, or a 10-bit DAC on a parallel port's data port
//     P with strobes (8, then 2) on its control port P + 2.
#pragma once

#include <cstdint>

namespace pc {

enum class SoundKind : uint8_t { SoundBlaster, Speaker, Dac8, Dac10 };

// Every value a device turns into sound, in order, with its virtual time.
// Sound Blaster and 8-bit DAC: the data byte; PC speaker: the count written
// to channel 2 while the gate is open; 10-bit DAC: the 10-bit value.
using SoundSink = void (*)(SoundKind kind, uint16_t value, uint64_t tick);
void SetSoundSink(SoundSink sink);

// Which port DACs this machine has (none at power-on); at most one of each.
void InstallDac8(uint16_t port);
void InstallDac10(uint16_t data_port);  // control port is data_port + 2

}  // namespace pc
